// _sprocess: a gauge of one value of one process: of a named process, or of
// the n-th of a ranking ("top" mode: the first top speeder of a resource
// shows the largest process, the second the next one).
//
// The Process sentinel hands every speeder its entry of the shared table on
// each tick (StoreData) or tells it that its process is not running. The
// speeder remembers the identity (pid and start time) of the process it
// shows, so its "terminate" entry ends exactly that process and never
// another one of the same name or a later one with the same pid.
#pragma once

#include "qm_lair_table.h"
#include "qm_process.h"
#include "sorv_speeders.h"

namespace sorvane {

enum _processsurvey : int { PROCESS_SURVEY_TOP = 0, PROCESS_SURVEY_NAMED = 1 };

class _sprocess : public _gspeeder {
    Q_OBJECT
public:
    explicit _sprocess(_sentinel* owner);

    // The shared table (not owned).
    void SetMonitor(_processmonitor* monitor) { monitor_ = monitor; }
    _processmonitor* Monitor() const { return monitor_; }

    QString ProcessName;
    int Survey = PROCESS_SURVEY_NAMED;
    int Resource = 0;
    bool ExcludeSorvane = true;
    bool Waiting() const { return waiting_; }
    // The process shown last (pid 0: none).
    int64_t ShownPid() const { return shownPid_; }
    int64_t ShownStartTime() const { return shownStart_; }

    // Shows the entry's value of the resource.
    void StoreData(const _process& entry);
    // The named process is not running.
    void NotFound();
    // Ends the process shown last, if it still runs.
    _result KERNEL_OnTerminate();

    void SetDefaults() override;
    void ShowTotal() override;
    void ShowFree() override;
    void RefreshPulse(uint32_t elapsed) override;
    _result GetVariable(const QString& name, SpeederValue& value) override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    void OnCreatePopupMenu(QMenu* menu) override;
    QString HelpAnchor() const override { return QStringLiteral("_sprocess"); }

    static const LairTable<_sprocess>& StoredKeys();

private:
    _processmonitor* monitor_ = nullptr;
    bool waiting_ = true;
    int64_t shownPid_ = 0;
    int64_t shownStart_ = 0;
};

// The value of a resource (1 … 8) of an entry; false for another resource.
bool ProcessResourceValue(const _process& entry, int resource, double& value);

} // namespace sorvane
