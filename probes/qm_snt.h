// The performance counter readout ("nt"): a gauge bound to one meter of the
// NT sentinel's counter monitor. The gauge carries the meter's display, the
// path (object/instance/counter) stands under it, and the bar is the value
// against a user limit.
//
// The meter's identity (counter, object, instance, type, scale, precision,
// suffix, number style) is stored, and the meter is made again from it at
// ignition. A counter whose instance has gone (a process ended, a processor
// went offline) leaves the meter without data: the gauge shows "counter not
// found" and an empty bar, and the readings come back by themselves when the
// instance is there again. A readout whose counter the system does not know
// at all keeps its stored identity, so it is saved unchanged.
#pragma once

#include "qm_lair_table.h"
#include "qm_monitor.h"
#include "qm_monitor_view.h"
#include "sorv_speeders.h"

namespace sorvane {

struct MeterIdentity {
    QString CounterName;
    int ObjectIndex = -1;
    QString InstanceName;
    int CounterIndex = -1;
    uint32_t CounterType = 0;
    double Scale = 1.0;
    int Precision = 2;
    QString Suffix;
    bool Hex = false;
};

class _snt : public _gspeeder {
    Q_OBJECT
public:
    explicit _snt(_sentinel* owner, _monitor* monitor = nullptr);
    ~_snt() override;

    _meter* Meter() const { return meter_; }
    _monitor* Monitor() const { return monitor_; }
    void SetMonitor(_monitor* monitor) { monitor_ = monitor; }
    const QString& Path() const { return path_; }
    MeterIdentity Identity;

    // A meter for a counter from the tree, or (without a node) from the
    // stored identity; _ERROR when one exists already or the monitor refuses.
    _result GlueLoadedMeter(const MonitorNode& node);
    _result GlueLoadedMeter();

    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    void ShowTotal() override;
    void ShowFree() override;
    // "v": the meter's value — a number meter's to the nearest integer, a
    // counter meter's as a floating-point number, a text meter's text, 0
    // for a zero meter.
    _result GetVariable(const QString& name, SpeederValue& value) override;
    void Ignite() override;
    void Start() override;
    void SetDefaults() override;
    int RefreshDisplay(bool force) override;
    bool OnCreateDesigner(QWidget* page) override;
    QString HelpAnchor() const override { return QStringLiteral("_snt"); }

    // The meter's readings into the gauge (its update handler).
    void KERNEL_OnUpdate();

private:
    static const LairTable<_snt>& StoredKeys();
    void AttachMeter();
    void Remember();  // the meter's identity, for saving

    _monitor* monitor_ = nullptr;
    _meter* meter_ = nullptr;
    QString path_;
};

} // namespace sorvane
