// The Alert and Log sentinels: they hold the speeders that own the alerts
// and the logs, and the engine looks alerts and logs up through them (as
// AlertKeeper and LogKeeper, so it needs no header of this family). Every
// stored speeder of either kind is re-created as its alert (log) speeder.
// The Log sentinel lists its speeders' logs in a log multiplexer that the
// alert editor offers for its log action (as the engine's log multiplexer
// while the sentinel exists). Both make, rename and delete their speeders
// on one designer page (sorv_keeper_page.cpp).
#pragma once

#include "qm_log.h"
#include "sorv_engine.h"
#include "sorv_keeper_page.h"
#include "sorv_sentinels.h"

#include <QPointer>

namespace sorvane {

// What the Alert and Log sentinels share: their designer page and hooks.
class _keepersentinel : public _sentinel {
public:
    KeeperPage* Page() const { return page_; }
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;
    void OnDesignerUpdateSpeeder(_speeder* speeder) override;
    void OnDesignerDeleteSpeeder(_speeder* speeder) override;

protected:
    // baseName: the page's name for a new speeder ("alert" gives alert1…).
    _keepersentinel(QWidget* owner, const QString& baseName) : _sentinel(owner), baseName_(baseName) {}
    // The designer fills its list of this sentinel's alerts (logs) again.
    virtual void ListsChanged() = 0;

private:
    QString baseName_;
    QPointer<KeeperPage> page_;
};

class _alertsentinel : public _keepersentinel, public AlertKeeper {
public:
    static constexpr const char* KindName = "Alert Sentinel";
    explicit _alertsentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_alertsentinel"); }
    // The first speeder whose alert has the identifier; index -1 and null
    // when none has.
    AlertSink* FindAlert(uint32_t id, int& index) const override;

protected:
    void ListsChanged() override;
};

class _logsentinel : public _keepersentinel, public LogKeeper {
public:
    static constexpr const char* KindName = "Log Sentinel";
    explicit _logsentinel(QWidget* owner);
    ~_logsentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_logsentinel"); }
    LogSink* FindLog(uint32_t id, int& index) const override;
    // A log speeder's log joins the multiplexer.
    bool OnAddSpeeder(_speeder* speeder) override;
    void OnDesignerDeleteSpeeder(_speeder* speeder) override;
    _logmux& LogMux() { return mux_; }

protected:
    void ListsChanged() override;

private:
    _logmux mux_{false};
};

} // namespace sorvane
