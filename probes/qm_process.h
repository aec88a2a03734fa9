// The process table: `_processmonitor` reads the Process object of the
// performance data into one `_process` entry per instance position, and
// `_processcache` shares one monitor between the engine's users so that the
// table is read once per engine tick however many of them ask.
//
// Entries are kept by instance position, which the provider keeps stable for
// a process's whole life; an entry whose position shows another process (a
// new pid, or the same pid with another start time) is relinked: its program
// file is read again and every column reported as changed. A process is
// identified by (pid, start time) everywhere an action reaches it, so an
// action never hits a later process that took the same pid.
//
// Processor shares are of the whole machine: a process keeping one of two
// processors busy shows 50 percent. The number of processors is the thread
// count of the "Idle" instance (one idle thread per processor).
//
// Linux keeps no GUI object counts: GDI and USER stay -1 and never enter
// the totals. Priority classes come from the nice value the Process object
// carries; affinity is read only when asked for. Nothing here reads files of
// a process on a refresh, so a hung process cannot hold up the window
// thread; the refresh allocates only when processes appear.
#pragma once

#include "process_control.h"
#include "qm_core.h"
#include "qm_pulse.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane {

// The columns of the process table: caption and width in pixels.
struct _pcolumntemplate {
    const char* Caption;
    int Width;
};
inline constexpr std::array<_pcolumntemplate, 11> PROCESS_COLUMNS = {{
    {"app", 100}, {"pid", 45}, {"cpu,%", 45}, {"priority", 45}, {"mem", 60}, {"peak mem", 70},
    {"threads", 45}, {"handles", 45}, {"gdi", 45}, {"usr", 45}, {"exe", 300},
}};

// The values a process speeder shows: resource id, default limit, column.
struct _processresource {
    int Resource;
    double Limit;
    int Column;
};
inline constexpr std::array<_processresource, 8> SENTINEL_PROCESS_RESOURCES = {{
    {1, 100, 2}, {2, 128, 3}, {3, 10'000'000, 4}, {4, 10'000'000, 5},
    {5, 10, 6}, {6, 500, 7}, {7, 500, 8}, {8, 500, 9},
}};

// Change flags of OnProcessChange.
enum _processchange : int {
    PROCESS_CHANGE_PID = 0x1,
    PROCESS_CHANGE_CPU = 0x2,
    PROCESS_CHANGE_PRIORITY = 0x4,
    PROCESS_CHANGE_WORKING_SET = 0x8,
    PROCESS_CHANGE_PEAK = 0x10,
    PROCESS_CHANGE_THREADS = 0x20,
    PROCESS_CHANGE_HANDLES = 0x40,
    PROCESS_CHANGE_GDI = 0x80,
    PROCESS_CHANGE_USER = 0x100,
    PROCESS_CHANGE_EXE = 0x200,
    PROCESS_CHANGE_NAME = 0x400,
};

// Sort keys; 11: the sorted list is stale.
enum _processsortkey : int {
    PROCESS_SORT_PID = 0,
    PROCESS_SORT_CPU,
    PROCESS_SORT_PRIORITY,
    PROCESS_SORT_WORKING_SET,
    PROCESS_SORT_PEAK,
    PROCESS_SORT_THREADS,
    PROCESS_SORT_HANDLES,
    PROCESS_SORT_GDI,
    PROCESS_SORT_USER,
    PROCESS_SORT_EXE,
    PROCESS_SORT_NAME,
    PROCESS_SORT_NONE,
};

class _processmonitor;

// One entry of the table.
class _process {
public:
    bool Relink = true;
    bool New = true;
    int64_t Pid = 0;
    int64_t StartTime = 0;  // 100 ns since boot; with Pid the process's identity
    int PriorityClass = 0, PrevPriorityClass = 0;
    int Threads = 0, PrevThreads = 0;
    int Handles = 0, PrevHandles = 0;
    double Cpu = 0, PrevCpu = 0;
    int64_t CpuRaw = 0;
    int64_t WorkingSet = 0, PrevWorkingSet = 0;
    int64_t PeakWorkingSet = 0, PrevPeakWorkingSet = 0;
    int Gdi = -1, PrevGdi = -1;
    int User = -1, PrevUser = -1;
    QString Exe;
    QString Name;
    int Position = 0;

    // "Idle" and "_Total" stand for no process.
    bool IsPseudo() const;
    // Reads the program file again.
    void KERNEL_Grab();
    // Priority class by index: 0 real-time, 1 high, 2 normal, 3 idle.
    _result SetPriority(int index);
    // -1: every processor of the system; n ≥ 1: processor n − 1 only.
    _result SetAffinity(int cpu);
    _result SetAffinity(const CpuMask& cpus);
    // The processors the process may run on (empty when it has gone).
    CpuMask Affinity() const;
    // Asks the process to end (SIGTERM) and ends it for good (SIGKILL) when
    // it is still there after kTerminateGraceMs; waits on no one.
    _result Terminate();

private:
    friend class _processmonitor;
    _result Open(ProcessHandle& handle, const char* operation) const;

    const _processmonitor* monitor_ = nullptr;
    // Read from the snapshot, taken over in the update.
    int64_t snapPid_ = 0, snapStart_ = 0, snapCpuRaw_ = 0;
};

inline constexpr int kTerminateGraceMs = 3000;

class _processmonitor {
public:
    // source: null for the program's shared performance data; procRoot is
    // where program files are read and processes are checked before actions.
    explicit _processmonitor(PerfDataSource* source = nullptr, std::string procRoot = "/proc", int osClass = GetOsClass());
    ~_processmonitor();
    _processmonitor(const _processmonitor&) = delete;
    _processmonitor& operator=(const _processmonitor&) = delete;

    bool Dead() const { return reader_.Dead(); }
    const std::string& ProcRoot() const { return procRoot_; }
    _result Refresh();

    bool Busy() const { return busy_; }
    int RefreshCount() const { return refreshCount_; }
    // Entries below the count: "Idle" and every process ("_Total" follows).
    int ProcessCount() const { return processCount_; }
    int SortedCount() const { return int(sorted_.size()); }
    int ProcessorCount() const { return processorCount_; }
    int Changed() const { return changed_; }
    int64_t GdiTotal() const { return gdiTotal_; }
    int64_t UserTotal() const { return userTotal_; }
    int64_t HandlesTotal() const { return handlesTotal_; }
    int64_t ThreadsTotal() const { return threadsTotal_; }

    _process* KERNEL_GetItem(int index) const;
    _process* KERNEL_GetItemSorted(int index) const;
    _process* KERNEL_GetProcess(int position) const;
    // The first entry of the name, by position; null when there is none.
    _process* FindProcess(const QString& name) const;
    // The entry of exactly this process; null when it has gone.
    _process* FindProcess(int64_t pid, int64_t startTime) const;

    // 1: descending.
    int SortOrder = 1;
    // The key whose changes count into Changed().
    int SortKey = PROCESS_SORT_NAME;
    // Names left out of the sorted list, separated by ":".
    void SetExclusion(const QString& list);
    // A pid left out of the sorted list (0: none).
    int64_t ExcludedPid = 0;
    int SortedKey() const { return sortedKey_; }
    void KERNEL_Sort(int key);
    // <0, 0, >0 as a sorts before, with, after b by the key, before the order.
    static int KERNEL_ENGINE_ProcessCompare(const _process& a, const _process& b, int key);

    std::function<void()> OnBeginUpdate;
    std::function<void()> OnEndUpdate;
    std::function<void(_process*)> OnProcessAdd;
    std::function<void(_process*)> OnProcessDelete;
    std::function<void(_process*, int flags)> OnProcessChange;

private:
    _result OnInstance(int position);
    _result OnCounter(int counter, const uint8_t* data);
    void Purge();
    void UpdateAll();
    void UpdateProcess(_process& p);

    _pulse reader_;
    std::string procRoot_;
    bool busy_ = false;
    int refreshCount_ = 0;
    std::vector<std::unique_ptr<_process>> table_;
    std::vector<_process*> sorted_;
    _process* current_ = nullptr;
    int max_ = -1, previousMax_ = -1;
    int processCount_ = 0;
    int processorCount_ = 1;
    int changed_ = 0;
    int64_t gdiTotal_ = 0, userTotal_ = 0, handlesTotal_ = 0, threadsTotal_ = 0;
    int64_t previousTime_ = 0, time_ = 0;
    int sortedKey_ = PROCESS_SORT_NONE;
    QString exclusion_;
    std::vector<QString> excluded_;
};

// The table shared by the engine's users.
class _processcache {
public:
    explicit _processcache(PerfDataSource* source = nullptr, std::string procRoot = "/proc");
    ~_processcache();

    // The first connection makes the monitor (sort key 11), the last one
    // frees it.
    _result Connect();
    _result Disconnect();
    int Connections() const { return connections_; }
    _processmonitor* Monitor() const { return monitor_.get(); }
    // Where the table is read from, for a private monitor over the same data.
    PerfDataSource* Source() const { return source_; }
    const std::string& ProcRoot() const { return procRoot_; }

    // The engine brackets each tick: inside a bracket only the first
    // Refresh reads, the others reuse its table.
    void BeginRefresh() { bracket_ = 0; }
    void EndRefresh() { bracket_ = -1; }
    _result Refresh();

private:
    PerfDataSource* source_;
    std::string procRoot_;
    int connections_ = 0;
    int bracket_ = -1;
    std::unique_ptr<_processmonitor> monitor_;
};

// The engine's shared process table, for the sentinels and speeders.
class EngineProcesses {
public:
    virtual ~EngineProcesses() = default;
    virtual _processcache* ProcessCache() = 0;
};

} // namespace sorvane
