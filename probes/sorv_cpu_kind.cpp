/*
 * Creates one gauge per processor the heart counts and has the heart measure them. A refresh with
 * a null speeder gathers the processors of the gauges without their own Frequency and updates them
 * together; a refresh for one gauge measures just its processor.
 */
#include "sorv_cpu_kind.h"
#include "qm_texts.h"

#include "qm_format.h"
#include "qm_heart.h"
#include "qm_scpu.h"
#include "sorv_registry.h"

namespace sorvane {

SORVANE_SENTINEL_KIND(1, _cpusentinel, 0);
SORVANE_SPEEDER_CLASS(_cpusentinel, 0, _scpu);

_cpusentinel::_cpusentinel(QWidget* o, PerfDataSource* source) : _sentinel(o), heart_(std::make_unique<_heart>(source))
{
    Describe(KindName, kTextProcessorsCaption, 0, {SENTINEL_SPEEDER_ENGINE});
}

_cpusentinel::~_cpusentinel()
{
    // The speeders refer to the heart: they go first.
    KillSpeeders();
}

void _cpusentinel::PlugSpeeders()
{
    for (int n = 0; n < heart_->Total(); ++n) {
        auto* speeder = new _scpu(this);
        // Processors count from 0 and names from 1, so processor 0 is shown as "cpu 1".
        speeder->Name = Format(u"cpu %d", n + 1);
        speeder->SetHeart(heart_.get(), n);
        if (AddSpeeder(speeder) != _OK)
            delete speeder;
    }
}

_result _cpusentinel::KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed)
{
    Discard(_sentinel::KERNEL_RefreshEngine(speeder, elapsed), "speeders show their own failures");
    if (speeder) {
        auto* cpu = qobject_cast<_scpu*>(speeder);
        return cpu ? heart_->UpdateCPU(elapsed, cpu->Processor()) : _ERROR;
    }
    // Rebuilt on each shared tick, so removed gauges and changed Frequency values are taken into
    // account.
    pulse_.Clear();
    for (_speeder* s : Speeders())
        if (auto* cpu = qobject_cast<_scpu*>(s); cpu && cpu->Frequency == 0)
            pulse_.Add(cpu->Processor());
    heart_->SetCPUVector(pulse_);
    return heart_->Update(elapsed);
}

} // namespace sorvane
