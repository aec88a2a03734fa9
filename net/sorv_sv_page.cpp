// The product sentinel's designer page: which of its speeders to add.
#include "qm_sversion.h"
#include "qm_system_text.h"
#include "qm_trace.h"
#include "sorv_page_rows.h"
#include "sorv_sv_kind.h"

namespace sorvane {

namespace {
struct Entry {
    int text;
    const char* baseName;
};
// The order matters: the position here is both the combo box's index and the number MakeEntry
// takes, so a new entry needs its case there too.
const Entry kEntries[] = {{kTextUpdateCheck, "update"}, {kTextAutosaveEntry, "cron"}};
} // namespace

bool _svsentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget*, _speeder*)
{
    QLabel* label = PageLabel(sentinelPage, 10, kTextSpeederKind);
    kinds_ = PageInput(sentinelPage, label, new QComboBox);
    kinds_->setObjectName(QStringLiteral("SpeederCOMBO"));
    EngineTexts* texts = Engine<EngineTexts>();
    for (const Entry& e : kEntries)
        kinds_->addItem(texts ? texts->LanguageText(e.text) : QString());
    kinds_->setCurrentIndex(0);
    return true;
}

// The entry is the class number less one: entry 0 is class 1 of SpawnSpeeder, which is why the
// trace prints entry + 1.
_speeder* _svsentinel::MakeEntry(int entry)
{
    if (entry == 0)
        return new _sversion(this);
    if (entry == 1)
        return new _ssave(this);
    TraceAssert(false, u"_svsentinel.OnDesignerAddSpeeder: unknown ClassID: %d", entry + 1);
    return nullptr;
}

_result _svsentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    speeder = nullptr;
    // -1 stands both for a combo box that is gone and for one with nothing chosen; either ends in
    // the error below.
    const int entry = kinds_ ? kinds_->currentIndex() : -1;
    if (entry < 0 || entry >= int(std::size(kEntries))) {
        TraceAssert(false, u"_svsentinel.OnDesignerAddSpeeder: indvalid index: %d", entry);
        return _ERROR;
    }
    const QString name = GenerateSpeederName(nullptr, QString::fromLatin1(kEntries[entry].baseName), false);
    _speeder* made = MakeEntry(entry);
    if (!made)
        return _ERROR;
    made->Name = name;
    // A speeder that AddSpeeder turns down is still this method's to delete, and the caller's
    // pointer stays null.
    if (AddSpeeder(made) != _OK) {
        delete made;
        return _ERROR;
    }
    made->RefreshNow(false);
    speeder = made;
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

} // namespace sorvane
