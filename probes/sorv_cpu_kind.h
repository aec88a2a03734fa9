// The CPU sentinel: one load gauge per processor, fed by the sentinel's
// _heart. The panel's tick measures the processors whose speeders follow the
// engine's pulse; a speeder with its own Frequency has its own processor
// measured.
#pragma once

#include "qm_heart.h"
#include "sorv_sentinels.h"

#include <memory>

namespace sorvane {

class _cpusentinel : public _sentinel {
public:
    static constexpr const char* KindName = "CPU Sentinel";

    // source: null for the program's shared performance data.
    explicit _cpusentinel(QWidget* owner, PerfDataSource* source = nullptr);
    ~_cpusentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_cpusentinel"); }

    _heart* Heart() const { return heart_.get(); }
    void PlugSpeeders() override;
    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override;

private:
    std::unique_ptr<_heart> heart_;
    _cpuvector pulse_;  // the processors of the tick's speeders, kept between ticks
};

} // namespace sorvane
