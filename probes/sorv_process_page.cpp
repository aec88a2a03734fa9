// The designer pages of the Process sentinel and of the process speeder.
//
// The sentinel's page: "show the top processes" (a speeder of the ranking)
// or a row of the process list (a speeder of that process by name), and the
// resource the new speeder shows. The list refreshes itself every second
// while the page exists. The speeder's page edits its limit and, in top
// mode, whether the engine itself is left out.
#include "qm_processview.h"
#include "qm_sprocess.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_engine.h"
#include "sorv_process_kind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace sorvane {

namespace {

// Falls back to the given English text, so the page stays readable without the text service.
QString Text(int index, const char* fallback)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(index) : QString::fromUtf8(fallback);
}

QFont SmallFont()
{
    QFont font(QStringLiteral("Small Fonts"));
    font.setPointSize(7);
    return font;
}

} // namespace

// All controls are children of the sentinel's page and are deleted with it. The members that point
// to them are QPointers and turn null at that moment, which OnDesignerAddSpeeder relies on to
// notice that the page is gone.
bool _processsentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget*, _speeder*)
{
    topBox_ = new QCheckBox(Text(kTextShowTopProcesses, "show the top processes"), sentinelPage);
    topBox_->setObjectName(QStringLiteral("TopCHECK"));
    topBox_->move(10, 5);
    topBox_->adjustSize();
    topBox_->show();

    auto* label = new QLabel(Text(kTextResource, "resource:"), sentinelPage);
    label->setObjectName(QStringLiteral("ResourceLABEL"));
    label->move(10, 30);
    label->show();
    resourceList_ = new QComboBox(sentinelPage);
    resourceList_->setObjectName(QStringLiteral("ResourceCOMBO"));
    resourceList_->setFont(SmallFont());
    // The entries are added in table order because OnDesignerAddSpeeder uses the list's index to
    // pick from the same table. Sorting or filtering this list would make it pick the wrong
    // resource.
    for (const _processresource& resource : SENTINEL_PROCESS_RESOURCES)
        resourceList_->addItem(QString::fromLatin1(PROCESS_COLUMNS[std::size_t(resource.Column)].Caption), resource.Resource);
    resourceList_->setCurrentIndex(0);
    // The list starts at 90 and ends 10 pixels before the page's right edge: a page 400 wide gives
    // it 300. On a narrow page it keeps 100 and may run past the edge.
    resourceList_->setGeometry(90, 27, std::max(100, sentinelPage->width() - 100), resourceList_->sizeHint().height());
    resourceList_->show();

    // Without a cache there is no process list and no timer, and OnDesignerAddSpeeder refuses to
    // add, even in top mode.
    if (cache_) {
        view_ = new _processview(sentinelPage, cache_->Source(), cache_->ProcRoot());
        view_->setFont(SmallFont());
        const int top = 55;
        view_->setGeometry(0, top, sentinelPage->width(), std::max(50, sentinelPage->height() - top));
        // Filled once by hand, since the timer fires for the first time only after a full second.
        Discard(view_->Refuel(), "a list that cannot be read stays empty");
        view_->show();
        refuel_ = new QTimer(sentinelPage);
        refuel_->setInterval(1000);
        // The view is the context object of the connection, so Qt drops the connection when the
        // view is deleted and the lambda does not run on a null pointer.
        connect(refuel_, &QTimer::timeout, view_, [view = view_] { Discard(view->Refuel(), "a list that cannot be read stays as it was"); });
        refuel_->start();
    }
    return true;
}

// Only the refreshing is stopped here; the controls and the timer are left to their parent page.
// The timer is missing if the page was built without a cache.
void _processsentinel::OnDestroyDesigner(QWidget*, QWidget*)
{
    if (refuel_)
        refuel_->stop();
}

_result _processsentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    // Cleared first, so that the early error returns leave the caller with null and not with an
    // old pointer.
    speeder = nullptr;
    if (!cache_ || !cache_->Monitor()) {
        TraceAssert(false, u"_processsentinel.OnDesignerAddSpeeder: ProcessCache==NULL");
        return _ERROR;
    }
    if (!view_ || !topBox_ || !resourceList_) {
        TraceAssert(false, u"_processsentinel.OnDesignerAddSpeeder: ProcessVIEW==NULL");
        return _ERROR;
    }
    const bool top = topBox_->isChecked();
    const _process* selected = _processview::EntryOf(view_->currentItem());
    // In Qt an item view can have a current item while nothing is selected, so both are checked.
    // Top mode needs no row.
    if (!top && (!selected || view_->selectedItems().isEmpty())) {
        TraceAssert(false, u"_processsentinel.OnDesignerAddSpeeder: No Process selected");
        return _ERROR;
    }
    // In top mode this is merely a base for the name: Distribute reads ProcessName for named
    // speeders only.
    const QString processName = top ? QStringLiteral("survey") : selected->Name;
    // The name is made before the speeder is allocated, so this error return has nothing to free.
    const QString name = GenerateSpeederName(nullptr, processName, false);
    if (name.isEmpty())
        return _ERROR;
    auto* process = new _sprocess(this);
    process->Name = name;
    process->Survey = top ? PROCESS_SURVEY_TOP : PROCESS_SURVEY_NAMED;
    // A combo box without a choice reports index -1, which is raised to 0, the first resource.
    const _processresource& resource = SENTINEL_PROCESS_RESOURCES[std::size_t(std::max(0, resourceList_->currentIndex()))];
    process->Resource = resource.Resource;
    process->Total = resource.Limit;
    process->ProcessName = processName;
    // The speeder is completely set up before it is added. If adding fails it still belongs to
    // this method and is deleted here, and the caller's pointer stays null.
    if (const _result r = AddSpeeder(process); r != _OK) {
        delete process;
        return r;
    }
    speeder = process;
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

// Puts the limit field on the page, plus the exclusion box for a speeder of the ranking. Both
// connections use the speeder as context, so they end with it even if the page lives on.
bool _sprocess::OnCreateDesigner(QWidget* page)
{
    auto* label = new QLabel(Text(kTextProcessLimit, "limit:"), page);
    label->setObjectName(QStringLiteral("LimitLABEL"));
    label->move(10, 10);
    label->show();
    auto* limit = new QLineEdit(QString::number(Total), page);
    limit->setObjectName(QStringLiteral("LimitEDIT"));
    limit->setGeometry(label->x() + 80, label->y() - 3, 110, limit->sizeHint().height());
    limit->show();
    // textEdited is emitted for typing but not for setText, so only the user changes Total. Spaces
    // around the number are accepted; other text leaves the limit as it was.
    connect(limit, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (!ok) {
            Trace(11, u"_sprocess.KERNEL_OnChangeLimit: invalid Limit float: \"%s\"", text);
            return;
        }
        Total = value;
        RefreshDisplay(true);
    });
    // The mode is read once, when the page is built; a named speeder has no ranking to be left out
    // of.
    if (Survey == PROCESS_SURVEY_TOP) {
        auto* exclude = new QCheckBox(Text(kTextLeaveOutSorvane, "leave out Sorvane"), page);
        exclude->setObjectName(QStringLiteral("ExcludeSorvaneCHECK"));
        exclude->move(10, 35);
        exclude->adjustSize();
        exclude->setChecked(ExcludeSorvane);
        // Only stores the flag. It has its effect in a later Distribute, which reads it when it
        // sorts for this speeder.
        connect(exclude, &QCheckBox::toggled, this, [this](bool on) { ExcludeSorvane = on; });
        exclude->show();
    }
    return true;
}

} // namespace sorvane
