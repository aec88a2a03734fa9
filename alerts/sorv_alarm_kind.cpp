/*
 * Turns the fields of a designer page into alarms. Opening the page fills it from the selected
 * alarm or with a proposal; adding builds a new alarm from the fields, and updating writes them
 * back to an existing one. Both check the name before they make or change an alarm, so a refused
 * name alters nothing. The page is held by a weak pointer, so adding and updating give up when it
 * is gone.
 */
#include "sorv_alarm_kind.h"

#include "qm_alarm.h"
#include "qm_format.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "qm_yell.h"
#include "sorv_alarm_page.h"
#include "sorv_registry.h"

#include <QLineEdit>

namespace sorvane {

SORVANE_SENTINEL_KIND(17, _alarmsentinel, 0);
SORVANE_SPEEDER_CLASS(_alarmsentinel, ANY_CLASS_ID, _salarm);

namespace {
// A new alarm is proposed a hundredth of a day ahead.
constexpr int kProposedAheadSecs = 864;
} // namespace

_alarmsentinel::_alarmsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextAlarmsCaption, 26, {SENTINEL_DYNAMIC}); }

bool _alarmsentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget*, _speeder* speeder)
{
    TraceScope trace(10, u"_alarmsentinel.OnCreateDesigner(%p,%p):", static_cast<const void*>(sentinelPage), static_cast<const void*>(speeder));
    if (!sentinelPage)
        return false;
    page_ = new AlarmSentinelPage(sentinelPage, Clock);
    if (auto* alarm = qobject_cast<_salarm*>(speeder)) {
        page_->NameEdit()->setText(alarm->Name);
        page_->SetAlarmTime(alarm->AlarmTime);
    } else {
        // With two alarms present the name offered is "alarm 3"; it may be in use already after
        // deletions, which the check on adding catches. At 23:50:00 the moment offered is 864 s
        // later, 00:04:24 on the next day.
        page_->NameEdit()->setText(Format(u"%s %d", QStringLiteral("alarm"), SpeederCount() + 1));
        // Date and time from the same moment, so the date follows past midnight.
        page_->SetAlarmTime(Clock().addSecs(kProposedAheadSecs));
    }
    page_->show();
    return true;
}

void _alarmsentinel::ReportTaken(const QString& name) const
{
    EngineTexts* texts = Engine<EngineTexts>();
    // Without the engine's texts the pattern is a bare %s, so the message is the name alone.
    const QString text = Format(texts ? texts->LanguageText(kTextAlarmNameTaken) : QStringLiteral("%s"), name);
    Discard(KERNEL_Yell(nullptr, QStringLiteral("Sorvane"), text, YELL_OK), "a non-modal window answers at once");
}

_result _alarmsentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    // Null until the alarm has been added, so each early return leaves the caller without a
    // speeder.
    speeder = nullptr;
    if (!page_)
        return _ERROR;
    const QString name = page_->NameEdit()->text();
    if (name.isEmpty()) {
        TraceAssert(false, u"_alarmsentinel.OnDesignerAddSpeeder: AlarmEDIT.Text: empty");
        return _ERROR;
    }
    if (!IsValidSpeederName(name)) {
        TraceAssert(false, u"_alarmsentinel.OnDesignerAddSpeeder: invalid name \"%s\"", name);
        return _ERROR;
    }
    _result found = _OK;
    const int taken = FindSpeeder(name, false, found);
    if (taken >= 0) {
        TraceAssert(false, u"_alarmsentinel.OnDesignerAddSpeeder: Speeder[%d] has already name %s", taken, name);
        ReportTaken(name);
        return _ERROR;
    }
    auto* alarm = new _salarm(this);
    alarm->Name = name;
    alarm->AlarmTime = page_->AlarmTime();
    if (AddSpeeder(alarm) != _OK) {
        delete alarm;
        return _ERROR;
    }
    alarm->RestoreAndIgnite(QString());
    speeder = alarm;
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

void _alarmsentinel::OnDesignerUpdateSpeeder(_speeder* speeder)
{
    auto* alarm = qobject_cast<_salarm*>(speeder);
    if (!page_ || !alarm)
        return;
    const QString name = page_->NameEdit()->text();
    if (!IsValidSpeederName(name)) {
        TraceAssert(false, u"_alarmsentinel.OnDesignerUpdateSpeeder: invalid name \"%s\"", name);
        return;
    }
    _result found = _OK;
    const int taken = FindSpeeder(name, false, found);
    // The search also finds the alarm being edited, so a hit on itself is no clash; otherwise
    // changing just the time under the same name would be refused.
    if (taken >= 0 && KERNEL_GetSpeeder(taken) != alarm) {
        TraceAssert(false, u"_alarmsentinel.OnDesignerUpdateSpeeder: Speeder[%d] has already name %s", taken, name);
        ReportTaken(name);
        return;
    }
    // Stop and Rearm enclose the change, so the alarm does not run with its new name and its old
    // moment.
    alarm->Stop();
    alarm->Name = name;
    alarm->AlarmTime = page_->AlarmTime();
    alarm->Rearm();
}

} // namespace sorvane
