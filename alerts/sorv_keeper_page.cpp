// The Alert and Log sentinels' designer page and the hooks it serves.
// Adding takes the box's text as the base of a numbered name (the first new
// alert is alert1); updating renames the selected speeder to the box's text
// (numbered only when another speeder has that name). Other speeders link
// alerts and logs by their identifiers, so a rename keeps every link; the
// designer's alert and log lists show the names and are filled again.
#include "sorv_keeper_page.h"

#include "qm_language.h"
#include "qm_trace.h"
#include "sorv_alert_kinds.h"
#include "sorv_alert_speeders.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>

namespace sorvane {

namespace {

constexpr int kLabelX = 10;
constexpr int kInputX = kLabelX + 80;
constexpr int kRightGap = 10;

// The box holds a name, not captions: the language gives it only its hint.
class NameCombo : public QComboBox, public Translatable {
public:
    using QComboBox::QComboBox;
    void Translate(const QString& value) override { setToolTip(value); }
};

} // namespace

KeeperPage::KeeperPage(QWidget* panel, const QString& name) : QWidget(panel)
{
    setGeometry(panel->rect());
    panel->installEventFilter(this);
    auto* label = new QLabel(QStringLiteral("name:"), this);
    label->setObjectName(QStringLiteral("SpeederNameLABEL"));
    label->adjustSize();
    label->move(kLabelX, 10);
    box_ = new NameCombo(this);
    box_->setObjectName(QStringLiteral("SpeederNameCOMBO"));
    box_->setEditable(true);
    box_->setEditText(name);
    box_->move(kInputX, label->y() - 3);
    Follow();
}

QString KeeperPage::NameText() const { return box_->currentText(); }

bool KeeperPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        Follow();
    }
    return false;
}

void KeeperPage::Follow() { box_->resize(std::max(0, width() - kInputX - kRightGap), box_->sizeHint().height()); }

// --- the hooks

bool _keepersentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder)
{
    Trace(10, u"\"%s\".OnCreateDesigner(%p,%p,%p): <-", Name, static_cast<const void*>(sentinelPage),
          static_cast<const void*>(speederPage), static_cast<const void*>(speeder));
    if (!sentinelPage)
        return false;
    delete page_;
    page_ = new KeeperPage(sentinelPage, speeder ? speeder->Name : baseName_);
    page_->show();
    return true;
}

_result _keepersentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    speeder = nullptr;
    if (!page_)
        return _ERROR;
    const QString name = GenerateSpeederName(nullptr, page_->NameText(), true);
    if (name.isEmpty())
        return _ERROR;  // not a name a speeder can be stored under (traced)
    _result spawned = _ERROR;
    _speeder* made = SpawnSpeeder(0, spawned);
    if (!made)
        return _ERROR;
    made->Name = name;
    if (AddSpeeder(made) != _OK) {
        delete made;
        return _ERROR;
    }
    ListsChanged();
    speeder = made;
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

void _keepersentinel::OnDesignerUpdateSpeeder(_speeder* speeder)
{
    _sentinel::OnDesignerUpdateSpeeder(speeder);
    if (!page_ || !speeder)
        return;
    const QString name = GenerateSpeederName(speeder, page_->NameText(), false);
    if (name.isEmpty() || name == speeder->Name)
        return;
    // A nick that was the old name follows the name.
    if (speeder->Nick == speeder->Name) {
        speeder->Nick = name;
        speeder->RefreshLabels();
    }
    speeder->Name = name;
    page_->NameBox()->setEditText(name);
    ListsChanged();
}

void _keepersentinel::OnDesignerDeleteSpeeder(_speeder* speeder)
{
    if (!speeder)
        ListsChanged();
    _sentinel::OnDesignerDeleteSpeeder(speeder);
}

void _alertsentinel::ListsChanged()
{
    if (auto* designer = Engine<EngineDesigner>())
        designer->DesignerUpdateAlerts();
}

void _logsentinel::ListsChanged()
{
    if (auto* designer = Engine<EngineDesigner>())
        designer->DesignerUpdateLogs();
}

void _logsentinel::OnDesignerDeleteSpeeder(_speeder* speeder)
{
    // The log leaves the multiplexer before its speeder goes.
    if (auto* owner = dynamic_cast<_slog*>(speeder))
        Discard(mux_.Delete(owner->OwnLog()), "a log not in the multiplexer is traced");
    _keepersentinel::OnDesignerDeleteSpeeder(speeder);
}

} // namespace sorvane
