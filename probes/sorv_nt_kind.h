// The NT sentinel: any performance counter on a gauge. It owns the counter
// monitor its readouts' meters live in and refreshes it once per tick (or
// only one readout's meter for a readout on its own timer). Readouts are
// made from the counter tree of its designer page or spawned again from the
// settings; none at the first run.
#pragma once

#include "qm_monitor.h"
#include "sorv_sentinels.h"

#include <QPointer>

namespace sorvane {

class CounterTreePage;

class _ntsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "NT Sentinel";
    // source: null for the program's shared performance data.
    explicit _ntsentinel(QWidget* owner, PerfDataSource* source = nullptr);
    ~_ntsentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_ntsentinel"); }

    _monitor& Monitor() { return monitor_; }
    CounterTreePage* Page() const { return page_; }

    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override;
    _speeder* SpawnSpeeder(int32_t classId, _result& result) override;
    bool OnAddSpeeder(_speeder* speeder) override;
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;

private:
    PerfDataSource* source_;
    _monitor monitor_;
    QPointer<CounterTreePage> page_;
};

} // namespace sorvane
