/*
 * Ties each speeder's label to the object it owns: the constructor hands that object a callback,
 * and every run or write it reports puts the new number on the label. Ignite shows the number once
 * up front, and an alert speeder then connects its log action to the log whose identifier the
 * action carries. Settings go straight to the owned object.
 */
#include "sorv_alert_speeders.h"

#include "qm_alert.h"
#include "qm_alertedit.h"
#include "qm_logedit.h"
#include "qm_log.h"
#include "qm_trace.h"

namespace sorvane {

namespace {
// What both speeders give up and gain over a text speeder.
void MakeStaticOwner(_speeder& s)
{
    const _speederart feeds{SPEEDER_ALERTED, SPEEDER_LOGGED, SPEEDER_METERS};
    s.Options = s.Options.Without(feeds);
    s.Options.Add(SPEEDER_STATIC).Add(SPEEDER_OWN_PAGE);
    s.Unsupported.Add(feeds);
}

void ShowNumber(_tspeeder& s, int n)
{
    s.TextLabel()->setText(QString::number(n));
    // Draws now; setText alone would wait for the event loop.
    s.TextLabel()->repaint();
}
} // namespace

// --- _salert

_salert::_salert(_sentinel* owner) : _tspeeder(owner), alert_(new _alert(this))
{
    MakeStaticOwner(*this);
    alert_->OnExecuted = [this](_alert*) { ShowCount(); };
}

AlertSink* _salert::OwnedAlert() const { return alert_; }

void _salert::SetDefaults()
{
    // The base goes first, because NBX and VerH are moved relative to the values it leaves.
    _tspeeder::SetDefaults();
    IconMuseum = 44;
    NBX += 30;
    VerH -= 4;
}

void _salert::ShowCount() { ShowNumber(*this, alert_->Count); }

void _salert::Ignite()
{
    _tspeeder::Ignite();
    ShowCount();
    EngineAlerts* engine = Engine<EngineAlerts>();
    if (!engine || !engine->HasLogSentinel()) {
        Trace(10, u"_salert.Ignite: SentinelLog is unlinked");
        return;
    }
    auto* action = alert_->Exec<_alertlog>(ALERT_LOG);
    // An identifier of 0 means there is no log to look up, so this ends without an error trace.
    if (action->LogId == 0)
        return;
    // The cast gives null for a null answer as well as for an object of another class, so one
    // check covers both.
    auto* log = qobject_cast<_log*>(engine->FindLog(action->LogId));
    if (!log) {
        TraceError(u"_salert.Ignite: could not find Logger for ID=%d", int(action->LogId));
        return;
    }
    action->SetLogEngine(log);
}

void _salert::SaveOwnOptions(const QString&, _lair& settings) { alert_->SaveOptions(settings); }
void _salert::LoadOwnOptions(const QString&, _lair& settings) { alert_->LoadOptions(settings); }

// --- _slog

_slog::_slog(_sentinel* owner) : _tspeeder(owner), log_(new _log(this))
{
    MakeStaticOwner(*this);
    log_->OnLogged = [this](_log*) { ShowEntries(); };
}

LogSink* _slog::OwnedLog() const { return log_; }

void _slog::SetDefaults()
{
    _tspeeder::SetDefaults();
    IconMuseum = 45;
    NBX += 30;
    VerH -= 4;
}

void _slog::ShowEntries() { ShowNumber(*this, log_->Entries); }

void _slog::Ignite()
{
    _tspeeder::Ignite();
    ShowEntries();
}

void _slog::SaveOwnOptions(const QString&, _lair& settings) { log_->SaveOptions(settings); }
void _slog::LoadOwnOptions(const QString&, _lair& settings) { log_->LoadOptions(settings); }

} // namespace sorvane
