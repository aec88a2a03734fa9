// The Alert and Log sentinels: they hold the speeders that own the alerts
// and the logs, and the engine looks alerts and logs up through them (as
// AlertKeeper and LogKeeper, so it needs no header of this family).
#pragma once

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
    QString HelpAnchor() const override { return QStringLiteral("_logsentinel"); }
    LogSink* FindLog(uint32_t id, int& index) const override;
};

} // namespace sorvane
