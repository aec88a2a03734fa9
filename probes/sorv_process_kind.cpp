// The Process sentinel and its speeder class.
#include "sorv_process_kind.h"

#include "qm_sprocess.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_engine.h"
#include "sorv_registry.h"

#include <unistd.h>

namespace sorvane {

SORVANE_SENTINEL_KIND(8, _processsentinel, 7);
SORVANE_SPEEDER_CLASS(_processsentinel, ANY_CLASS_ID, _sprocess);

// A cache passed in wins over the engine's. Both may be missing, so cache_ can stay null and the
// other methods test it. The Connect made here is paired with the Disconnect in the destructor.
_processsentinel::_processsentinel(QWidget* owner, _processcache* cache) : _sentinel(owner), cache_(cache)
{
    Describe(KindName, kTextProcessesCaption, 42, {SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC});
    if (!cache_)
        if (EngineProcesses* engine = Engine<EngineProcesses>())
            cache_ = engine->ProcessCache();
    if (cache_)
        Discard(cache_->Connect(), "a table that cannot be read shows in every speeder");
}

_processsentinel::~_processsentinel()
{
    // The speeders hold the monitor they were given in OnAddSpeeder, so they have to go before the
    // connection to its cache is given up.
    KillSpeeders();
    if (cache_)
        Discard(cache_->Disconnect(), "the connection was made at creation");
}

_speeder* _processsentinel::SpawnSpeeder(int32_t classId, _result& result)
{
    return SpawnRegisteredSpeeder(this, classId, result);
}

bool _processsentinel::OnAddSpeeder(_speeder* speeder)
{
    // A speeder of another class is accepted as it is. Without a cache a process speeder gets a
    // null monitor.
    if (auto* process = qobject_cast<_sprocess*>(speeder))
        process->SetMonitor(cache_ ? cache_->Monitor() : nullptr);
    return true;
}

_result _processsentinel::KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed)
{
    if (!cache_ || !cache_->Monitor()) {
        TraceAssert(false, u"_processsentinel.KERNEL_RefreshEngine: ProcessCache==NULL");
        return _ERROR;
    }
    // A failed refresh returns before Distribute, so no speeder is handed entries from a table
    // that was not read.
    if (const _result r = cache_->Refresh(); r != _OK)
        return r;
    if (const _result r = Distribute(speeder); r != _OK)
        return r;
    // The base class runs last, when the speeders already hold the data of this tick.
    return _sentinel::KERNEL_RefreshEngine(speeder, elapsed);
}

// Walks the speeders in their order and gives the n-th top speeder of a resource the n-th entry of
// that ranking. With top speeders for resources A, B, A, the table is sorted three times and the
// third speeder gets the second entry of A. Speeders of one resource standing side by side share a
// sort.
_result _processsentinel::Distribute(_speeder* only)
{
    _processmonitor& monitor = *cache_->Monitor();
    monitor.SortOrder = 1;
    // Clears the sort key, so that the first top speeder sorts the fresh table even if the last
    // tick ended on the same resource.
    monitor.KERNEL_Sort(PROCESS_SORT_NONE);
    // Ranks count over every top speeder, also when only one is refreshed,
    // so that the second top speeder of a resource always shows the second.
    int ranks[SENTINEL_PROCESS_RESOURCES.size() + 1] = {};
    for (_speeder* s : Speeders()) {
        auto* speeder = qobject_cast<_sprocess*>(s);
        if (!speeder)
            continue;
        const bool wanted = !only || s == only;
        switch (speeder->Survey) {
        case PROCESS_SURVEY_TOP: {
            const int resource = speeder->Resource;
            if (resource != monitor.SortedKey()) {
                // The pseudo entries never rank; the engine itself is left
                // out by its pid (another program of its name is a process
                // like any other).
                monitor.SetExclusion(QStringLiteral("_Total:Idle"));
                monitor.ExcludedPid = speeder->ExcludeSorvane ? int64_t(::getpid()) : 0;
                monitor.KERNEL_Sort(resource);
            }
            // Slot 0 collects resource numbers outside the known range, which keeps the index
            // inside the array.
            int& rank = ranks[resource >= 1 && resource <= int(SENTINEL_PROCESS_RESOURCES.size()) ? resource : 0];
            // There can be more top speeders than ranked processes: with three entries, the fourth
            // speeder finds rank 3 and is given nothing.
            if (rank >= monitor.SortedCount()) {
                Trace(11, u"_processsentinel.Distribute: UHM, I SHOULD NOT COME HERE...");
                break;
            }
            const _process* entry = monitor.KERNEL_GetItemSorted(rank++);
            if (wanted)
                speeder->StoreData(*entry);
            break;
        }
        case PROCESS_SURVEY_NAMED:
            // A named speeder takes no rank, so unlike a top speeder it can be passed over without
            // affecting the others.
            if (!wanted)
                break;
            // An empty name is never looked up; it is reported as not found, like a process that
            // has ended.
            if (const _process* entry = speeder->ProcessName.isEmpty() ? nullptr : monitor.FindProcess(speeder->ProcessName))
                speeder->StoreData(*entry);
            else
                speeder->NotFound();
            break;
        default: Trace(11, u"_processsentinel.Distribute: invalid Survey: %d", speeder->Survey); break;
        }
    }
    return _OK;
}

void _processsentinel::OnDesignerUpdateSpeeder(_speeder*)
{
    TraceAssert(false, u"_processsentinel.OnDesignerUpdateSpeeder: NOT SUPPORTED");
}

} // namespace sorvane
