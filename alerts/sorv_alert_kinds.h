// The Alert and Log sentinels: they hold the speeders that own the alerts
// and the logs, and the engine looks alerts and logs up through them (as
// AlertKeeper and LogKeeper, so it needs no header of this family). Every
// stored speeder of either kind is re-created as its alert (log) speeder.
// The Log sentinel lists its speeders' logs in a log multiplexer that the
// alert editor offers for its log action (as the engine's log multiplexer
// while the sentinel exists).
#pragma once

#include "qm_log.h"
#include "sorv_engine.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _alertsentinel : public _sentinel, public AlertKeeper {
public:
    static constexpr const char* KindName = "Alert Sentinel";
    explicit _alertsentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_alertsentinel"); }
    // The first speeder whose alert has the identifier; index -1 and null
    // when none has.
    AlertSink* FindAlert(uint32_t id, int& index) const override;
};

class _logsentinel : public _sentinel, public LogKeeper {
public:
    static constexpr const char* KindName = "Log Sentinel";
    explicit _logsentinel(QWidget* owner);
    ~_logsentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_logsentinel"); }
    LogSink* FindLog(uint32_t id, int& index) const override;
    // A log speeder's log joins the multiplexer.
    bool OnAddSpeeder(_speeder* speeder) override;
    _logmux& LogMux() { return mux_; }

private:
    _logmux mux_{false};
};

} // namespace sorvane
