// The File System sentinel: file and folder speeders.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _fssentinel : public _sentinel {
public:
    static constexpr const char* KindName = "File System Sentinel";
    explicit _fssentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextFilesAndFoldersCaption, 30, {SENTINEL_DYNAMIC}); }
    QString HelpAnchor() const override { return QStringLiteral("_fssentinel"); }
};
SORVANE_SENTINEL_KIND(12, _fssentinel, 0);

} // namespace sorvane
