/*
 * Identifies, reads and changes running processes through /proc, pidfds and scheduler calls. A
 * caller passes a pid and its start time, as ProcessStartTime gives it, to ProcessHandle::Open,
 * and once that succeeds can signal, poll or change the process. SetNice and SetAffinity both run
 * through ForEachThread, which applies one system call to each listed task. CpuMask carries
 * processor sets between the kernel's list text, the affinity calls and callers. The handle's
 * actions return errno values directly, so callers need not look at errno.
 */
#include "process_control.h"

#include "kernel_facts.h"
#include "procfs.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <string_view>
#include <utility>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sorvane {

namespace {

// The pidfd calls, through the system call numbers (the C library of some
// systems this builds on has no wrappers).
int PidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0u)); }
int PidfdSendSignal(int fd, int signal) { return int(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0u)); }

std::string PidPath(const std::string& procRoot, int pid, const char* leaf)
{
    return procRoot + '/' + std::to_string(pid) + '/' + leaf;
}

// At 100 ticks a second one tick is 10,000,000 / 100 = 100,000 units, which is also the fallback.
// The value is worked out once, on the first call.
int64_t HundredNsPerClockTick()
{
    static const int64_t perTick = [] {
        const long hz = sysconf(_SC_CLK_TCK);
        return hz > 0 ? 10'000'000 / hz : 100'000;
    }();
    return perTick;
}

} // namespace

// --- priority classes ----------------------------------------------------------------------

int PriorityClassOfNice(int nice)
{
    // The order of the tests matters, since -20 also satisfies the next one: -20 is realtime, -19
    // to -5 high, -4 to 4 normal and 5 upwards idle.
    if (nice <= -20)
        return PRIORITY_CLASS_REALTIME;
    if (nice <= -5)
        return PRIORITY_CLASS_HIGH;
    if (nice >= 5)
        return PRIORITY_CLASS_IDLE;
    return PRIORITY_CLASS_NORMAL;
}

// --- processor sets --------------------------------------------------------------------------

CpuMask CpuMask::Single(int cpu)
{
    CpuMask mask;
    mask.Set(cpu);
    return mask;
}

CpuMask CpuMask::First(int count)
{
    CpuMask mask;
    for (int cpu = 0; cpu < count; ++cpu)
        mask.Set(cpu);
    return mask;
}

// Takes one comma item per turn: "0-3,6" sets 0 to 3, then 6, where last stays equal to first.
// After a false return the mask may hold the items before the bad one, so its contents must not be
// used.
bool CpuMask::ParseList(const std::string& text, CpuMask& mask)
{
    mask = {};
    std::string_view rest = text;
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' '))
        rest.remove_suffix(1);
    if (rest.empty())
        return false;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t dash = item.find('-');
        uint64_t first = 0, last = 0;
        if (!ParseU64(item.substr(0, dash), first))
            return false;
        last = first;
        if (dash != std::string_view::npos && !ParseU64(item.substr(dash + 1), last))
            return false;
        // The limit bounds both the loop below and the words allocated, whatever number the text
        // holds.
        if (last < first || last >= (1u << 20))
            return false;
        for (uint64_t cpu = first; cpu <= last; ++cpu)
            mask.Set(int(cpu));
    }
    return true;
}

void CpuMask::Set(int cpu)
{
    if (cpu < 0)
        return;
    // Processor 70 is bit 6 of word 1; the vector grows with zero words to reach it.
    const std::size_t word = std::size_t(cpu) / 64;
    if (words_.size() <= word)
        words_.resize(word + 1);
    words_[word] |= uint64_t(1) << (cpu % 64);
}

bool CpuMask::Has(int cpu) const
{
    const std::size_t word = std::size_t(cpu) / 64;
    return cpu >= 0 && word < words_.size() && (words_[word] >> (cpu % 64)) & 1;
}

int CpuMask::Count() const
{
    int count = 0;
    for (uint64_t w : words_)
        count += std::popcount(w);
    return count;
}

int CpuMask::Lowest() const
{
    for (std::size_t i = 0; i < words_.size(); ++i)
        if (words_[i])
            return int(i * 64) + std::countr_zero(words_[i]);
    return -1;
}

void CpuMask::Trim()
{
    while (!words_.empty() && words_.back() == 0)
        words_.pop_back();
}

// Compares trimmed copies, so zero words at the end do not make equal sets differ and neither
// operand changes.
bool CpuMask::operator==(const CpuMask& other) const
{
    CpuMask a = *this, b = other;
    a.Trim();
    b.Trim();
    return a.words_ == b.words_;
}

// --- reading ----------------------------------------------------------------------------------

int64_t ProcessStartTime(const std::string& procRoot, int pid)
{
    std::string text;
    if (pid <= 0 || !ReadWholeFile(PidPath(procRoot, pid, "stat"), text))
        return 0;
    // After "(comm)": state is field 3, the start time field 22.
    const std::size_t close = text.rfind(')');
    // The bracket is searched from the end because the program name may itself hold brackets and
    // blanks.
    if (close == std::string::npos)
        return 0;
    FieldReader fields(std::string_view(text).substr(close + 1));
    // Passes fields 3 to 21, so the next number read is field 22.
    fields.Skip(19);
    uint64_t start = 0;
    return fields.NextU64(start) ? int64_t(start) * HundredNsPerClockTick() : 0;
}

std::string ProcessExecutable(const std::string& procRoot, int pid)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(PidPath(procRoot, pid, "exe").c_str(), target, sizeof target);
    if (n <= 0 || std::size_t(n) >= sizeof target)
        return {};
    std::string path(target, std::size_t(n));
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return path;
}

bool ReadAffinity(int pid, CpuMask& mask)
{
    mask = {};
    // The set grows fourfold from 1024 up to 1,048,576 processors for as long as the kernel
    // answers EINVAL.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            return false;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const int result = ::sched_getaffinity(pid, size, set);
        // Saved at once, since CPU_FREE may change errno.
        const int error = errno;
        if (result == 0)
            for (int cpu = 0; cpu < cpus; ++cpu)
                if (CPU_ISSET_S(cpu, size, set))
                    mask.Set(cpu);
        CPU_FREE(set);
        if (result == 0)
            return true;
        if (error != EINVAL)  // EINVAL: the kernel's set is larger
            return false;
    }
    return false;
}

CpuMask OnlineCpus()
{
    std::string text;
    CpuMask mask;
    if (ReadWholeFile("/sys/devices/system/cpu/online", text) && CpuMask::ParseList(text, mask))
        return mask;
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // The fallback takes the online processors as numbered from 0 without gaps, and gives at least
    // processor 0.
    return CpuMask::First(count > 0 ? int(count) : 1);
}

// --- the handle --------------------------------------------------------------------------------

ProcessHandle::~ProcessHandle() { Close(); }

// Ownership of the descriptor moves: the source is left with -1, so its destructor closes nothing.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : procRoot_(std::move(other.procRoot_)), fd_(std::exchange(other.fd_, -1)), pid_(other.pid_)
{
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        procRoot_ = std::move(other.procRoot_);
        fd_ = std::exchange(other.fd_, -1);
        pid_ = other.pid_;
    }
    return *this;
}

void ProcessHandle::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int ProcessHandle::Open(const std::string& procRoot, int pid, int64_t startTime)
{
    // The old process is let go first, so after any failure the handle is closed.
    Close();
    // 0 is ProcessStartTime's answer for a process it cannot read, so it must not count as a
    // match.
    if (pid <= 0 || startTime <= 0)
        return EINVAL;
    // Opened before the start time is read; the other way round, the pid could change hands
    // between the check and the open.
    const int fd = PidfdOpen(pid);
    if (fd < 0)
        return errno;
    // The pidfd holds whichever process has the pid now; it is the one meant
    // only if it started when that one did.
    if (ProcessStartTime(procRoot, pid) != startTime) {
        ::close(fd);
        return ESRCH;
    }
    procRoot_ = procRoot;
    fd_ = fd;
    pid_ = pid;
    return 0;
}

int ProcessHandle::Signal(int signal) const
{
    if (fd_ < 0)
        return EBADF;
    return PidfdSendSignal(fd_, signal) == 0 ? 0 : errno;
}

bool ProcessHandle::Ended() const
{
    if (fd_ < 0)
        return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Keeps the first error but goes on with the remaining threads. act runs twice on a thread that
// lives through both passes, so repeating it must do no harm.
template <class Act>
int ProcessHandle::ForEachThread(Act&& act) const
{
    if (fd_ < 0)
        return EBADF;
    if (Ended())
        return ESRCH;
    // Two passes: a thread started during the first inherits from a thread
    // not yet changed and is caught by the second.
    int failure = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<int> tids = TasksOf(procRoot_, pid_);
        if (tids.empty())
            return failure ? failure : ESRCH;
        for (int tid : tids) {
            const int error = act(pid_t(tid));
            if (error != 0 && error != ESRCH && failure == 0)
                failure = error;  // a thread that ended meanwhile is no failure
        }
    }
    return failure;
}

int ProcessHandle::SetNice(int nice) const
{
    return ForEachThread([nice](pid_t tid) { return ::setpriority(PRIO_PROCESS, id_t(tid), nice) == 0 ? 0 : errno; });
}

int ProcessHandle::SetAffinity(const CpuMask& cpus) const
{
    if (cpus.Empty())
        return EINVAL;
    // Counted in whole words: a mask whose highest processor is 70 has two words, so the set has
    // room for 128.
    const int highest = int(cpus.Words().size() * 64);
    cpu_set_t* set = CPU_ALLOC(highest);
    if (!set)
        return ENOMEM;
    const std::size_t size = CPU_ALLOC_SIZE(highest);
    CPU_ZERO_S(size, set);
    for (int cpu = 0; cpu < highest; ++cpu)
        if (cpus.Has(cpu))
            CPU_SET_S(cpu, size, set);
    const int result = ForEachThread([&](pid_t tid) { return ::sched_setaffinity(tid, size, set) == 0 ? 0 : errno; });
    CPU_FREE(set);
    return result;
}

} // namespace sorvane
