// The File System sentinel: see sorv_fs_kind.h.
#include "sorv_fs_kind.h"

#include "qm_fsinfo.h"
#include "qm_system.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_registry.h"

#include <QFileInfo>

namespace sorvane {

_fssentinel::_fssentinel(QWidget* owner) : _sentinel(owner)
{
    Describe(KindName, kTextFilesAndFoldersCaption, 30, {SENTINEL_DYNAMIC});
}

// Class 1 is a file gauge and class 2 a folder gauge. Any other id is traced and gives null with
// _ERROR.
_speeder* _fssentinel::SpawnSpeeder(int32_t classId, _result& result)
{
    result = _OK;
    if (classId == 1)
        return new _sfile(this);
    if (classId == 2)
        return new _sdir(this);
    TraceAssert(false, u"_fssentinel.SpawnSpeeder: Unknown ClassID: %d", classId);
    result = _ERROR;
    return nullptr;
}

void _fssentinel::PlugSpeeders()
{
    EngineState* state = Engine<EngineState>();
    // On later runs nothing is plugged here, so the two starting gauges are not added again.
    if (!state || !state->FirstRun())
        return;
    // The file: one that every Linux system has, with room to grow by half.
    auto* file = new _sfile(this);
    file->Name = QStringLiteral("os-release");
    file->Path = QStringLiteral("/etc/os-release");
    if (AddSpeeder(file) != _OK) {
        delete file;
    } else if (QFileInfo info(file->Path); info.exists()) {
        // A file of 400 bytes gets a Total of 600; if it doesn't exist, Total keeps its default.
        file->Total = double(info.size()) * 1.5;
    }
    auto* dir = new _sdir(this);
    QString temp = TempFolder();
    // Without this, "/tmp/" would give an empty name below; trimmed to "/tmp" it gives "tmp". The
    // size check keeps a lone "/" as a valid path.
    while (temp.size() > 1 && temp.endsWith(u'/'))
        temp.chop(1);
    dir->Path = temp;
    dir->Name = temp.mid(temp.lastIndexOf(u'/') + 1);
    if (AddSpeeder(dir) != _OK)
        delete dir;
}

SORVANE_SENTINEL_KIND(12, _fssentinel, 0);

} // namespace sorvane
