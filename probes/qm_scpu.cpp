/*
 * Turns the load of one processor, read from a shared heart at each refresh, into the idle share
 * that the gauge base class works with. SetHeart has to come before the first refresh; until then
 * a refresh only leaves a trace.
 */
#include "qm_scpu.h"

#include "qm_cpu.h"
#include "qm_heart.h"
#include "qm_impulse.h"
#include "qm_trace.h"

namespace sorvane {

_scpu::_scpu(_sentinel* owner) : _gspeeder(owner)
{
    Options.Add(SPEEDER_OWN_PAGE);
    Options.Remove(SPEEDER_METERS);
    Unsupported.Add(SPEEDER_METERS);
    Name = QStringLiteral("cpu");
    Total = 100;
}

_scpu::~_scpu() = default;

void _scpu::SetHeart(_heart* heart, int processor)
{
    heart_ = heart;
    processor_ = processor;
}

void _scpu::SetDefaults()
{
    _gspeeder::SetDefaults();
    IconMuseum = 0;
    KERNEL_SetColorLimit(3, TColor(65280));  // green: the oscillograph draws in the stasis colour
    _impulse* gauge = Gauge();
    gauge->SetStyle(IMPULSE_OSCILLO);
    gauge->SetBackColor(clBlack);
    gauge->SetGridColor(clGray);
    gauge->SetGridSpan(5);
    gauge->SetArt(gauge->Art().Add(IMPULSE_GRID).Add(IMPULSE_GRID_DOTS));
    NBX -= 10;
}

void _scpu::RefreshPulse(uint32_t elapsed)
{
    if (!heart_) {
        Trace(40, u"_scpu.RefreshPulse: \"%s\": no heart", Name);
        return;
    }
    // Free has to be new before the base class refreshes: a pulse of 30 gives Free 70 of Total
    // 100.
    Free = 100 - heart_->GetPulse(processor_);
    _gspeeder::RefreshPulse(elapsed);
}

} // namespace sorvane
