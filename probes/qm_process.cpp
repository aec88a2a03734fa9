/*
 * Keeps a table of processes, indexed by their position in the performance data, and offers
 * actions on single entries. Refresh drives each round: the reader's callbacks create or reuse
 * entries and store raw values, Purge drops the positions past the new end, and UpdateAll compares
 * new values with old ones and tells the handlers what changed. KERNEL_Sort builds a sorted list
 * on demand, which lasts until the next successful refresh. Changes to a process go through a
 * handle opened by pid and start time, and _processcache shares one monitor among its connections.
 */
#include "qm_process.h"

#include "perf_titles.h"
#include "qm_system.h"
#include "qm_trace.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace sorvane {

namespace {

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Ends one process: SIGTERM was sent; the process's pidfd turns readable
// when it exits, and SIGKILL follows through the same pidfd when it is
// still there after the grace time. Deletes itself when done (the
// application holds it until then).
class ProcessReaper final : public QObject {
public:
    explicit ProcessReaper(ProcessHandle handle)
        : QObject(QCoreApplication::instance()), handle_(std::move(handle)), notifier_(handle_.Descriptor(), QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] {
            notifier_.setEnabled(false);  // an ended process stays readable
            deleteLater();
        });
        // This object is the timer's context, so the callback is dropped if the process ended
        // first and the reaper is already deleted.
        QTimer::singleShot(kTerminateGraceMs, this, [this] {
            if (!handle_.Ended()) {
                Trace(11, u"_process.Terminate: pid=%d did not end: SIGKILL", handle_.Pid());
                Discard(handle_.Signal(SIGKILL) == 0 ? _OK : _ERROR, "a process that ended meanwhile needs no kill");
            }
            deleteLater();
        });
    }

private:
    // Must stay declared before notifier_: the notifier is built from this handle's descriptor,
    // and on destruction it goes first, while the descriptor is still open.
    ProcessHandle handle_;
    QSocketNotifier notifier_;
};

template <class T>
int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// --- an entry ---------------------------------------------------------------------------------

// "Idle" and "_Total" carry no pid.
bool _process::IsPseudo() const { return Pid <= 0; }

void _process::KERNEL_Grab()
{
    // A failed lookup leaves Exe empty and is only traced; the entry stays in use.
    const std::string exe = ProcessExecutable(monitor_->ProcRoot(), int(Pid));
    Exe = QString::fromStdString(exe).left(256);
    if (exe.empty())
        Trace(45, u"_process.KERNEL_Grab: %s: could not get process exe: pid=%d", Name, Pid);
}

// Common first step of the actions below. Entries without a pid are refused, and the start time
// goes along with the pid because a pid alone may by now belong to a later process.
_result _process::Open(ProcessHandle& handle, const char* operation) const
{
    if (IsPseudo() || !monitor_)
        return _ERROR;
    const int error = handle.Open(monitor_->ProcRoot(), int(Pid), StartTime);
    if (error != 0) {
        TraceAssert(false, u"_process.%s: %s (%d): could not open process: %s", operation, Name, Pid, ErrorText(error));
        return _ERROR;
    }
    return _OK;
}

_result _process::SetPriority(int index)
{
    const int nice = NiceOfPriorityClass(index);
    // -1000 lies outside the range of nice values and marks an index without a priority class;
    // nothing is opened in that case.
    if (nice == -1000)
        return _ERROR;
    ProcessHandle handle;
    if (Open(handle, "SetPriority") != _OK)
        return _ERROR;
    if (const int error = handle.SetNice(nice)) {
        TraceAssert(false, u"_process.SetPriority: %s", ErrorText(error));
        return _ERROR;
    }
    return _OK;
}

_result _process::SetAffinity(int cpu)
{
    // Processors count from 1 here and from 0 in the mask: 1 selects processor 0, 4 selects
    // processor 3. -1 stands for all online processors, while 0 and other negative numbers are
    // refused.
    if (cpu == -1)
        return SetAffinity(OnlineCpus());
    if (cpu < 1)
        return _ERROR;
    return SetAffinity(CpuMask::Single(cpu - 1));
}

_result _process::SetAffinity(const CpuMask& cpus)
{
    ProcessHandle handle;
    if (Open(handle, "SetAffinity") != _OK)
        return _ERROR;
    if (const int error = handle.SetAffinity(cpus)) {
        TraceAssert(false, u"_process.SetAffinity: \"%s\"", ErrorText(error));
        return _ERROR;
    }
    return _OK;
}

// An entry without a pid gives a default-constructed mask; a failed read is not reported to the
// caller.
CpuMask _process::Affinity() const
{
    CpuMask mask;
    if (!IsPseudo())
        Discard(ReadAffinity(int(Pid), mask) ? _OK : _ERROR, "a process that has gone has no processors");
    return mask;
}

_result _process::Terminate()
{
    ProcessHandle handle;
    if (Open(handle, "Terminate") != _OK)
        return _ERROR;
    if (const int error = handle.Signal(SIGTERM)) {
        TraceAssert(false, u"_process.Terminate: \"%s\"", ErrorText(error));
        return _ERROR;
    }
    // The reaper takes over the handle and waits in the event loop, so _OK means that SIGTERM was
    // sent, not that the process has ended. The table entry is not touched here; it follows with a
    // later Refresh.
    new ProcessReaper(std::move(handle));
    return _OK;
}

// --- the monitor ------------------------------------------------------------------------------

_processmonitor::_processmonitor(PerfDataSource* source, std::string procRoot, int osClass)
    : reader_(source, osClass), procRoot_(std::move(procRoot))
{
    if (reader_.Dead()) {
        TraceAssert(false, u"_processmonitor.Create: NOT SUPPORTED on Win95 clone");
        return;
    }
    reader_.SetScope(QString::number(TITLE_PROCESS));
    reader_.SetObjectIDFilter(TITLE_PROCESS);
    reader_.OnInstance = [this](int position) { return OnInstance(position); };
    reader_.OnCounter = [this](int counter, const uint8_t* data) { return OnCounter(counter, data); };
    // Growth past this size only moves the pointers; the entries are separate heap objects, so
    // current_ and the pointers in sorted_ stay valid.
    table_.reserve(1000);
    sorted_.reserve(1000);
}

_processmonitor::~_processmonitor() = default;

_result _processmonitor::Refresh()
{
    if (reader_.Dead()) {
        TraceAssert(false, u"_processmonitor.Refresh: NOT SUPPORTED on Win95 clone");
        return _ERROR;
    }
    busy_ = true;
    ++refreshCount_;
    // The reader's OnInstance calls raise this to the highest position seen; Purge and UpdateAll
    // depend on its starting at -1.
    max_ = -1;
    current_ = nullptr;
    const _result read = reader_.Refresh();
    // After a failed read neither previousTime_ nor any CpuRaw moves on, so the next successful
    // refresh measures processor time over the whole gap.
    if (read == _OK) {
        if (const PerfDataBlock* block = reader_.DataBlock())
            time_ = block->PerfTime100nSec;
        Purge();
        UpdateAll();
        previousTime_ = time_;
    }
    busy_ = false;
    return read;
}

_result _processmonitor::OnInstance(int position)
{
    if (std::size_t(position) >= table_.size())
        table_.resize(std::size_t(position) + 1);
    std::unique_ptr<_process>& entry = table_[std::size_t(position)];
    if (entry) {
        entry->New = false;
    } else {
        entry = std::make_unique<_process>();
        entry->monitor_ = this;
        entry->Position = position;
    }
    // The counters that follow belong to this instance; OnCounter writes them into this entry.
    current_ = entry.get();
    max_ = std::max(max_, position);
    // Copying the name only when it differs keeps the refresh free of
    // allocations.
    if (entry->Name != reader_.InstanceName) {
        entry->Name = reader_.InstanceName;
        // Another name means another process at this position, so UpdateProcess reports every
        // field anew and starts the CPU share at 0.
        entry->Relink = true;
    }
    return _OK;
}

_result _processmonitor::OnCounter(int counter, const uint8_t* data)
{
    if (!current_) {
        TraceAssert(false, u"_processmonitor.OnCounter: Process Entry is NIL");
        return _ERROR;
    }
    int64_t raw = 0;
    // A counter that cannot be read is skipped with _OK; its field keeps the earlier reading.
    if (reader_.GetData(reader_.CurrentCounter, data, raw) != _OK)
        return _OK;
    _process& p = *current_;
    switch (counter) {
    // Processor time, pid and start time go into snap fields first, because UpdateProcess still
    // needs the old values to detect a changed process and to compute the difference.
    case TITLE_PROCESSOR_TIME: p.snapCpuRaw_ = raw; break;
    case TITLE_WORKING_SET_PEAK: p.PeakWorkingSet = raw; break;
    case TITLE_WORKING_SET: p.WorkingSet = raw; break;
    case TITLE_THREAD_COUNT: p.Threads = int(raw); break;
    case TITLE_HANDLE_COUNT: p.Handles = int(raw); break;
    case TITLE_ID_PROCESS: p.snapPid_ = raw; break;
    case TITLE_ELAPSED_TIME: p.snapStart_ = raw; break;
    // The counter holds 20 minus the nice value: 20 gives nice 0, 10 gives nice 10.
    case TITLE_PRIORITY_BASE: p.PriorityClass = PriorityClassOfNice(20 - int(raw)); break;
    default: break;
    }
    return _OK;
}

void _processmonitor::Purge()
{
    // With previousMax_ 120 and max_ 117, positions 120, 119 and 118 go. Lower positions are
    // reused in place, so a process that ends in the middle shows up as changed entries, not as a
    // deletion there.
    for (int i = previousMax_; i > max_; --i) {
        std::unique_ptr<_process>& entry = table_[std::size_t(i)];
        if (!entry)
            continue;
        // The entry is still intact during this call and destroyed right after it, so a handler
        // must drop its pointer here.
        if (OnProcessDelete)
            OnProcessDelete(entry.get());
        entry.reset();
    }
    previousMax_ = max_;
}

void _processmonitor::UpdateAll()
{
    // Only these two totals are summed entry by entry; those for handles and threads are taken
    // from the "_Total" entry.
    gdiTotal_ = userTotal_ = 0;
    if (OnBeginUpdate)
        OnBeginUpdate();
    changed_ = 0;
    // One idle thread per processor.
    if (max_ >= 0 && table_[0] && table_[0]->Name == u"Idle" && table_[0]->snapPid_ == 0 && table_[0]->Threads > 0)
        processorCount_ = table_[0]->Threads;
    // Runs up to and including max_, so that the "_Total" entry at the end is updated too.
    for (int i = 0; i <= max_; ++i)
        if (table_[std::size_t(i)])
            UpdateProcess(*table_[std::size_t(i)]);
    // Leaves out the last position, "_Total": with max_ 120, 121 entries are updated but the count
    // is 120, positions 0 to 119.
    processCount_ = std::max(max_, 0);
    // The sorted list may point at entries that have just gone.
    sorted_.clear();
    // Makes the next KERNEL_Sort rebuild the list even for the same key. This comes before
    // OnEndUpdate, so a handler can sort there.
    sortedKey_ = PROCESS_SORT_NONE;
    if (OnEndUpdate)
        OnEndUpdate();
    Trace(60, u"_processmonitor.UpdateAll: gdi: %d, usr: %d, handles: %d", gdiTotal_, userTotal_, handlesTotal_);
}

void _processmonitor::UpdateProcess(_process& p)
{
    int flags = 0;
    bool sortValueChanged = false;
    // Another process at this position: a new pid, or the same pid taken
    // again by a process that started later.
    if (p.New || p.snapPid_ != p.Pid || p.snapStart_ != p.StartTime)
        p.Relink = true;
    // Runs before pid, start time and executable are filled in; a handler finds those at the
    // OnProcessChange call further down.
    if (p.New && OnProcessAdd)
        OnProcessAdd(&p);
    if (p.Relink) {
        Trace(45, u"_processmonitor.UpdateProcess(%d): %s: RELINKING...", p.Position, p.Name);
        p.Pid = p.snapPid_;
        p.StartTime = p.snapStart_;
        flags |= PROCESS_CHANGE_NAME | PROCESS_CHANGE_PID;
        if (p.IsPseudo()) {
            p.Exe.clear();
            flags |= PROCESS_CHANGE_GDI | PROCESS_CHANGE_USER;
        } else {
            p.KERNEL_Grab();
            flags |= PROCESS_CHANGE_EXE;
        }
        sortValueChanged = true;
    }

    // The share of the whole machine since the last refresh; a process new
    // at this position has no earlier reading to compare with.
    const int64_t elapsed = time_ - previousTime_;
    // Both differences must be in the same 100 ns unit. With 4 processors, 5,000,000 units used in
    // 10,000,000 elapsed give 0.5 × 100 / 4 = 12.5. A counter that ran backwards or a clock that
    // did not advance gives 0, which also keeps the divisor above zero.
    const double cpu = p.Relink || elapsed <= 0 || p.snapCpuRaw_ < p.CpuRaw
                           ? 0.0
                           : double(p.snapCpuRaw_ - p.CpuRaw) / double(elapsed) * 100.0 / double(std::max(processorCount_, 1));
    // Stored even when the share was forced to 0, so the next refresh has a reading to compare
    // with.
    p.CpuRaw = p.snapCpuRaw_;
    p.PrevCpu = p.Cpu;
    p.Cpu = cpu;
    // Only whole percents count as a change: 12.1 to 12.9 is not reported, 12.9 to 13.0 is.
    if (p.Relink || int(p.Cpu) != int(p.PrevCpu)) {
        flags |= PROCESS_CHANGE_CPU;
        sortValueChanged |= SortKey == PROCESS_SORT_CPU;
    }

    // Sets the flag when the value differs from the last refresh, or always after a relink, and
    // notes whether the active sort key is affected. The previous value moves on in either case.
    const auto report = [&](auto& value, auto& previous, int flag, int key) {
        if (p.Relink || value != previous) {
            flags |= flag;
            sortValueChanged |= SortKey == key;
        }
        previous = value;
    };
    report(p.PriorityClass, p.PrevPriorityClass, PROCESS_CHANGE_PRIORITY, PROCESS_SORT_PRIORITY);
    report(p.WorkingSet, p.PrevWorkingSet, PROCESS_CHANGE_WORKING_SET, PROCESS_SORT_WORKING_SET);
    report(p.PeakWorkingSet, p.PrevPeakWorkingSet, PROCESS_CHANGE_PEAK, PROCESS_SORT_PEAK);
    report(p.Threads, p.PrevThreads, PROCESS_CHANGE_THREADS, PROCESS_SORT_THREADS);
    report(p.Handles, p.PrevHandles, PROCESS_CHANGE_HANDLES, PROCESS_SORT_HANDLES);
    report(p.Gdi, p.PrevGdi, PROCESS_CHANGE_GDI, PROCESS_SORT_GDI);
    report(p.User, p.PrevUser, PROCESS_CHANGE_USER, PROCESS_SORT_USER);
    if (flags && OnProcessChange)
        OnProcessChange(&p, flags);
    // Cleared last, since the CPU share and every report above test Relink, and the handler may
    // still read both marks.
    p.Relink = false;
    p.New = false;

    // Counts this system does not keep (-1) are not summed.
    if (p.Gdi > 0)
        gdiTotal_ += p.Gdi;
    if (p.User > 0)
        userTotal_ += p.User;
    // "Idle" has no pid either, hence the test for the last position.
    if (p.Position == max_ && p.IsPseudo()) {  // "_Total"
        handlesTotal_ = p.Handles;
        threadsTotal_ = p.Threads;
    }
    // Counts an entry once, however many of its values changed.
    if (sortValueChanged)
        ++changed_;
}

// Items are table positions without the closing "_Total". The result can be null for a position
// that holds no entry.
_process* _processmonitor::KERNEL_GetItem(int index) const
{
    if (index < 0 || index >= processCount_) {
        TraceAssert(false, u"_processmonitor.KERNEL_GetItem: invalid Index: %d", index);
        return nullptr;
    }
    return table_[std::size_t(index)].get();
}

// Every successful refresh empties the sorted list, so KERNEL_Sort must run again before items are
// fetched here.
_process* _processmonitor::KERNEL_GetItemSorted(int index) const
{
    if (index < 0 || index >= SortedCount()) {
        TraceAssert(false, u"_processmonitor.KERNEL_GetItemSorted: invalid Index: %d", index);
        return nullptr;
    }
    return sorted_[std::size_t(index)];
}

// Unlike KERNEL_GetItem this reaches the whole table, "_Total" included. The table does not
// shrink, so a purged position passes the range check and returns null.
_process* _processmonitor::KERNEL_GetProcess(int position) const
{
    if (position < 0 || std::size_t(position) >= table_.size()) {
        TraceAssert(false, u"_processmonitor.KERNEL_GetProcess: invalid Position: %d", position);
        return nullptr;
    }
    return table_[std::size_t(position)].get();
}

// Matches the full name with case and returns the lowest position when several processes share it.
// "Idle" can be found this way, "_Total" cannot, as it lies past processCount_.
_process* _processmonitor::FindProcess(const QString& name) const
{
    if (name.isEmpty()) {
        TraceAssert(false, u"_processmonitor.FindProcess: invalid args");
        return nullptr;
    }
    for (int i = 0; i < processCount_; ++i)
        if (_process* p = table_[std::size_t(i)].get(); p && p->Name == name)
            return p;
    Trace(40, u"_processmonitor.FindProcess: \"%s\": NOT FOUND", name);
    return nullptr;
}

// Needs both values to match, so a process that took over an old pid is not mistaken for the
// earlier one; a miss returns null without a trace.
_process* _processmonitor::FindProcess(int64_t pid, int64_t startTime) const
{
    for (int i = 0; i < processCount_; ++i)
        if (_process* p = table_[std::size_t(i)].get(); p && p->Pid == pid && p->StartTime == startTime && !p->IsPseudo())
            return p;
    return nullptr;
}

void _processmonitor::SetExclusion(const QString& list)
{
    if (list == exclusion_)
        return;
    exclusion_ = list;
    excluded_.clear();
    // Empty parts vanish, so "a::b" gives "a" and "b"; names are not trimmed.
    for (const QString& name : list.split(u':', Qt::SkipEmptyParts))
        excluded_.push_back(name);
    // The present sorted list stays until the next KERNEL_Sort, which this forces to rebuild.
    sortedKey_ = PROCESS_SORT_NONE;
}

int _processmonitor::KERNEL_ENGINE_ProcessCompare(const _process& a, const _process& b, int key)
{
    switch (key) {
    case PROCESS_SORT_PID: return Compare(a.Pid, b.Pid);
    case PROCESS_SORT_CPU: return Compare(a.Cpu, b.Cpu);
    case PROCESS_SORT_PRIORITY: return Compare(a.PriorityClass, b.PriorityClass);
    case PROCESS_SORT_WORKING_SET: return Compare(a.WorkingSet, b.WorkingSet);
    case PROCESS_SORT_PEAK: return Compare(a.PeakWorkingSet, b.PeakWorkingSet);
    case PROCESS_SORT_THREADS: return Compare(a.Threads, b.Threads);
    case PROCESS_SORT_HANDLES: return Compare(a.Handles, b.Handles);
    case PROCESS_SORT_GDI: return Compare(a.Gdi, b.Gdi);
    case PROCESS_SORT_USER: return Compare(a.User, b.User);
    case PROCESS_SORT_EXE: return a.Exe.compare(b.Exe, Qt::CaseSensitive);
    case PROCESS_SORT_NAME: return a.Name.compare(b.Name, Qt::CaseInsensitive);
    // An unknown key makes all entries equal, which leaves KERNEL_Sort with plain position order.
    default:
        Trace(40, u"_processmonitor.KERNEL_ENGINE_ProcessCompare: Sorter: %d unsupported", key);
        return 0;
    }
}

void _processmonitor::KERNEL_Sort(int key)
{
    // Forgets the key but keeps the list. Since the check below compares only the key, this is how
    // a caller forces a rebuild after changing SortOrder or ExcludedPid.
    if (key == PROCESS_SORT_NONE) {
        sortedKey_ = PROCESS_SORT_NONE;
        return;
    }
    if (key == sortedKey_)
        return;
    sorted_.clear();
    for (int i = 0; i < processCount_; ++i) {
        _process* p = table_[std::size_t(i)].get();
        // An ExcludedPid of 0 excludes nobody.
        if (!p || (ExcludedPid != 0 && p->Pid == ExcludedPid && !p->IsPseudo()))
            continue;
        if (std::find(excluded_.begin(), excluded_.end(), p->Name) == excluded_.end())
            sorted_.push_back(p);
    }
    // Equal values keep the order of positions, so ranks do not flicker.
    const int sign = SortOrder == 1 ? -1 : 1;
    // The sign turns only the key comparison: two entries at 0 percent on positions 3 and 7 come
    // out as 3, 7 in both directions. Positions are unique, so no two entries compare equal.
    std::sort(sorted_.begin(), sorted_.end(), [key, sign](const _process* a, const _process* b) {
        const int c = KERNEL_ENGINE_ProcessCompare(*a, *b, key) * sign;
        return c != 0 ? c < 0 : a->Position < b->Position;
    });
    sortedKey_ = key;
}

// --- the cache --------------------------------------------------------------------------------

_processcache::_processcache(PerfDataSource* source, std::string procRoot) : source_(source), procRoot_(std::move(procRoot)) {}

_processcache::~_processcache() = default;

_result _processcache::Connect()
{
    // The first connection creates the monitor. The count rises even when _ERROR is returned
    // below, so each Connect needs its Disconnect.
    if (connections_++ == 0) {
        monitor_ = std::make_unique<_processmonitor>(source_, procRoot_);
        monitor_->SortKey = PROCESS_SORT_NONE;
    }
    return monitor_->Dead() ? _ERROR : _OK;
}

_result _processcache::Disconnect()
{
    if (connections_ <= 0) {
        TraceAssert(false, u"_processcache.Disconnect: no connection was made");
        return _ERROR;
    }
    // The last connection destroys the monitor with all its entries; pointers to them end here.
    if (--connections_ == 0)
        monitor_.reset();
    return _OK;
}

_result _processcache::Refresh()
{
    if (!monitor_)
        return _ERROR;
    // A negative bracket_ lets each call read. At 0 the first call raises it to 1 and reads, and
    // later calls return _OK with the data already held, so several users share one reading.
    if (bracket_ >= 1)
        return _OK;
    if (bracket_ >= 0)
        ++bracket_;
    return monitor_->Refresh();
}

} // namespace sorvane
