/*
 * Shows performance counters the user picks from a tree, all gathered by one monitor. A refresh
 * updates the monitor first and then lets the base step refresh the readouts, for a single
 * readout's meter or for no particular one. Each readout is tied to the monitor when it is made or
 * added, and must be gone before the monitor is destroyed. The designer page serves only for
 * adding: the chosen tree record becomes a meter, then a name, then a speeder.
 */
#include "sorv_nt_kind.h"

#include "qm_monitor_view.h"
#include "qm_snt.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_nt_pages.h"
#include "sorv_registry.h"

namespace sorvane {

SORVANE_SENTINEL_KIND(7, _ntsentinel, 7);

// The same source goes to the monitor and, through source_, to the designer's tree, so the tree
// offers counters from the source the monitor reads.
_ntsentinel::_ntsentinel(QWidget* owner, PerfDataSource* source) : _sentinel(owner), source_(source), monitor_(source)
{
    Describe(KindName, kTextPerformanceCountersCaption, 36, {SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC});
}

// The readouts hand their meters back to the monitor: they go first.
_ntsentinel::~_ntsentinel() { KillSpeeders(); }

_result _ntsentinel::KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed)
{
    auto* counter = qobject_cast<_snt*>(speeder);
    // Only a given speeder without a meter skips the gathering. A null speeder goes on and passes
    // a null meter to the monitor.
    if (speeder && (!counter || !counter->Meter()))
        return _sentinel::KERNEL_RefreshEngine(speeder, elapsed);  // nothing to gather for it
    Discard(monitor_.KERNEL_Update(counter ? counter->Meter() : nullptr, elapsed), "meters without data snooze");
    return _sentinel::KERNEL_RefreshEngine(speeder, elapsed);
}

// The new readout has no meter yet; only the monitor is given to it here.
_speeder* _ntsentinel::SpawnSpeeder(int32_t, _result& result)
{
    result = _OK;
    return new _snt(this, &monitor_);
}

bool _ntsentinel::OnAddSpeeder(_speeder* speeder)
{
    if (!_sentinel::OnAddSpeeder(speeder))
        return false;
    if (auto* counter = qobject_cast<_snt*>(speeder))
        counter->SetMonitor(&monitor_);
    return true;
}

bool _ntsentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder)
{
    if (speeder || !sentinelPage)
        return false;  // an existing readout is edited on its own page
    page_ = new CounterTreePage(sentinelPage, speederPage, source_);
    page_->show();
    return true;
}

_result _ntsentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    speeder = nullptr;
    MonitorNode node;
    // Record fills node from the tree's current item; without a page or a record there is nothing
    // to add.
    if (!page_ || !_monitorview::Record(page_->Tree()->currentItem(), node)) {
        TraceAssert(false, u"_ntsentinel.OnDesignerAddSpeeder: MonitorTREE.Selected.Data==NIL");
        return _ERROR;
    }
    // Tree entries of another style are refused, as only a counter can become a meter.
    if (node.Style != PSTYLE_COUNTER) {
        TraceAssert(false, u"_ntsentinel.OnDesignerAddSpeeder: must be Counter (PSTYLE_COUNTER)");
        return _ERROR;
    }
    auto* counter = new _snt(this, &monitor_);
    // The meter is attached before the readout is added, so one whose counter cannot be attached
    // is deleted without having joined the sentinel.
    if (counter->GlueLoadedMeter(node) != _OK) {
        delete counter;
        return _ERROR;
    }
    // replace() changes node.CounterName itself, so this must stay after GlueLoadedMeter, which
    // takes the node with the original name. "Reads\Writes" gives "Reads/Writes", and an empty
    // name gives "nt".
    counter->Name = GenerateSpeederName(nullptr, node.CounterName.isEmpty() ? QStringLiteral("nt") : node.CounterName.replace(u'\\', u'/'), false);
    if (AddSpeeder(counter) != _OK) {
        delete counter;
        return _ERROR;
    }
    speeder = counter;  // the base step ignites and starts it
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

} // namespace sorvane
