/*
 * Registers the alert and log sentinels and finds an alert or a log by its identifier among the
 * speeders they hold. The log sentinel also offers its multiplexer to the engine from construction
 * to destruction, and each log speeder added puts its log there.
 */
#include "sorv_alert_kinds.h"
#include "qm_texts.h"

#include "sorv_alert_speeders.h"
#include "sorv_registry.h"

namespace sorvane {

SORVANE_SENTINEL_KIND(9, _alertsentinel, 0);
SORVANE_SENTINEL_KIND(10, _logsentinel, 0);
SORVANE_SPEEDER_CLASS(_alertsentinel, ANY_CLASS_ID, _salert);
SORVANE_SPEEDER_CLASS(_logsentinel, ANY_CLASS_ID, _slog);

_alertsentinel::_alertsentinel(QWidget* o) : _keepersentinel(o, QStringLiteral("alert")) { Describe(KindName, kTextAlertsCaption, 44, {SENTINEL_NO_PULSE, SENTINEL_DYNAMIC}); }

_logsentinel::_logsentinel(QWidget* o) : _keepersentinel(o, QStringLiteral("log"))
{
    Describe(KindName, kTextLogsCaption, 45, {SENTINEL_NO_PULSE, SENTINEL_DYNAMIC});
    SetEngineLogMux(&mux_);
}

_logsentinel::~_logsentinel()
{
    // Withdrawn only if the engine still points at this multiplexer, so one set by somebody else
    // since then stays in place.
    if (EngineLogMux() == &mux_)
        SetEngineLogMux(nullptr);
    // The speeders own the logs the multiplexer lists: they go while it is there.
    KillSpeeders();
}

bool _logsentinel::OnAddSpeeder(_speeder* speeder)
{
    // Other speeders are passed on to the base without touching the multiplexer.
    if (auto* owner = dynamic_cast<_slog*>(speeder))
        Discard(mux_.Add(owner->OwnLog()), "adding always succeeds");
    return _sentinel::OnAddSpeeder(speeder);
}

AlertSink* _alertsentinel::FindAlert(uint32_t id, int& index) const
{
    // A linear search in list order, so with duplicate identifiers the lowest index wins. Speeders
    // that own no alert are skipped but still counted in the index.
    for (int k = 0; k < SpeederCount(); ++k) {
        auto* owner = dynamic_cast<AlertOwner*>(Speeders()[size_t(k)]);
        if (AlertSink* alert = owner ? owner->OwnedAlert() : nullptr; alert && alert->AlertID() == id) {
            index = k;
            return alert;
        }
    }
    index = -1;
    return nullptr;
}

LogSink* _logsentinel::FindLog(uint32_t id, int& index) const
{
    for (int k = 0; k < SpeederCount(); ++k) {
        auto* owner = dynamic_cast<LogOwner*>(Speeders()[size_t(k)]);
        if (LogSink* log = owner ? owner->OwnedLog() : nullptr; log && log->LogID() == id) {
            index = k;
            return log;
        }
    }
    index = -1;
    return nullptr;
}

} // namespace sorvane
