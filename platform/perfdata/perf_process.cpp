/*
 * Keeps a table of the running processes, one slot each, and brings it up to date from the proc
 * directory. A refresh lists the pids, joins them with the slots already held, re-reads the stat
 * text of the known processes, then drops the ended ones and appends the new. Name, peak memory
 * and descriptor count cost extra reads, so they are taken for a new slot and later only when
 * something calls for them. Files are opened relative to one descriptor of the proc directory,
 * which the first successful scan supplies.
 */
#include "perf_sources.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace sorvane::perf {

namespace {

constexpr long kProcSuperMagic = 0x9fa0;
// A process's descriptors are counted when it first shows up and then on
// every this many readings, staggered by pid: counts change slowly, and a
// count on every reading would cost as much as the rest of the process.
constexpr uint64_t kHandleCountPeriod = 8;

struct RelativePath {
    char text[48];
    RelativePath(int pid, const char* leaf) { std::snprintf(text, sizeof text, "%d/%s", pid, leaf); }
};

ssize_t ReadAt(int dirFd, const RelativePath& path, char* buffer, std::size_t size)
{
    const int fd = ::openat(dirFd, path.text, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n;
}

std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

ProcessTable::ProcessTable(const PerfRoots& roots) : procRoot_(roots.proc), dir_(roots.proc)
{
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0)
        pageSize_ = page;
    rlimit limit{};
    // Half the limit may go to kept stat files, the rest stays free for the program: 1024 allows
    // 512.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        fdBudget_ = limit.rlim_cur == RLIM_INFINITY ? 65536 : std::size_t(limit.rlim_cur / 2);
}

ProcessTable::~ProcessTable()
{
    for (ProcessSlot& slot : slots_)
        CloseSlot(slot);
}

bool ProcessTable::Scan(uint64_t serial)
{
    if (scanGate_.Served(serial))
        return scanOk_;
    pids_.clear();
    scanOk_ = dir_.Scan([this](std::string_view name) {
        uint64_t pid = 0;
        if (ParseU64(name, pid) && pid > 0 && pid < uint64_t(INT_MAX))
            pids_.push_back(int(pid));
    });
    if (!std::is_sorted(pids_.begin(), pids_.end()))
        std::sort(pids_.begin(), pids_.end());
    if (scanOk_ && procFd_ < 0) {
        procFd_ = dir_.Descriptor();
        struct statfs fs {};
        struct stat own {};
        // On newer kernels the size of a process's fd directory is its number of open descriptors,
        // on older ones it is 0. This process has at least procFd_ open, so a size above 0 proves
        // the former. An ordinary file system also reports sizes, hence the check of the type.
        fdSizeCounts_ = ::fstatfs(procFd_, &fs) == 0 && fs.f_type == kProcSuperMagic &&
                        ::fstatat(procFd_, "self/fd", &own, 0) == 0 && own.st_size > 0;
    }
    return scanOk_;
}

bool ProcessTable::Refresh(uint64_t serial)
{
    // A failed scan leaves the slots as they were; joining with a partial list would drop living
    // processes.
    if (!Scan(serial))
        return false;
    if (readGate_.Served(serial))
        return true;
    ++reads_;

    // Join the scan with the known processes, both by pid.
    byPid_.clear();
    for (std::size_t i = 0; i < slots_.size(); ++i)
        byPid_.emplace_back(slots_[i].Pid, i);
    std::sort(byPid_.begin(), byPid_.end());
    fresh_.clear();
    std::size_t a = 0, b = 0;
    // Both lists ascend, so one pass sorts every pid into new, gone or known. With pids 5 9 12 and
    // slots for 5 7 12: 5 matches, 7 is marked gone, 9 is fresh, 12 matches.
    while (a < pids_.size() || b < byPid_.size()) {
        if (b == byPid_.size() || (a < pids_.size() && pids_[a] < byPid_[b].first)) {
            fresh_.push_back(pids_[a++]);
        } else if (a == pids_.size() || byPid_[b].first < pids_[a]) {
            slots_[byPid_[b++].second].Gone = true;
        } else {
            ProcessSlot& slot = slots_[byPid_[b].second];
            // ReadStat overwrites the slot, so start time and comm are set aside for the
            // comparison.
            const uint64_t start = slot.StartTicks;
            char comm[sizeof slot.Comm];
            std::memcpy(comm, slot.Comm, sizeof comm);
            if (!ReadStat(slot) || slot.StartTicks != start) {
                // Ended, and perhaps its pid already belongs to a new process.
                slot.Gone = true;
                // Tried as a new process; if it has simply ended, OpenSlot cannot read its stat
                // and adds nothing.
                fresh_.push_back(pids_[a]);
            } else {
                if (slot.NameProvisional || std::strcmp(comm, slot.Comm) != 0)
                    TakeName(slot);  // a new program (exec) or a name still to take
                // The status file is read only when resident memory passes the known peak. The
                // larger value counts, since ReadPeak gives 0 on failure and the two files are
                // read at different moments.
                if (slot.ResidentBytes > slot.PeakBytes)
                    slot.PeakBytes = std::max(ReadPeak(slot.Pid), slot.ResidentBytes);
                // Pid 13 is counted when reads_ is 3, 11, 19; pid 14 one reading earlier, at 2,
                // 10, 18.
                if ((uint64_t(slot.Pid) + reads_) % kHandleCountPeriod == 0)
                    slot.Handles = CountHandles(slot.Pid);
            }
            ++a;
            ++b;
        }
    }

    // A departed process's slot is taken by the last one.
    for (std::size_t i = 0; i < slots_.size();) {
        if (!slots_[i].Gone) {
            ++i;
            continue;
        }
        // Closed before the last slot is moved over it, or the descriptor would leak. The index
        // stays put, because the slot moved in may be gone too.
        CloseSlot(slots_[i]);
        if (i + 1 != slots_.size())
            slots_[i] = std::move(slots_.back());
        slots_.pop_back();
    }
    // Last, so that closed slots have returned their descriptors to the budget and slots_ does not
    // grow while the join holds a reference into it.
    for (int pid : fresh_)
        OpenSlot(pid);
    return true;
}

void ProcessTable::OpenSlot(int pid)
{
    ProcessSlot slot;
    slot.Pid = pid;
    // Beyond the budget, or when the open fails, ReadStat opens the file by path at each reading.
    if (keptFds_ < fdBudget_) {
        slot.StatFd = ::openat(procFd_, RelativePath(pid, "stat").text, O_RDONLY | O_CLOEXEC);
        if (slot.StatFd >= 0)
            ++keptFds_;
    }
    if (!ReadStat(slot)) {
        CloseSlot(slot);
        return;
    }
    // Needs the State and Comm that ReadStat has just filled in.
    TakeName(slot);
    slot.PeakBytes = std::max(ReadPeak(pid), slot.ResidentBytes);
    slot.Handles = CountHandles(pid);
    slots_.push_back(std::move(slot));
}

void ProcessTable::CloseSlot(ProcessSlot& slot)
{
    if (slot.StatFd >= 0) {
        ::close(slot.StatFd);
        --keptFds_;
    }
    slot.StatFd = -1;
}

// A kept descriptor stays bound to its process: once that has ended the read fails, even if the
// pid is in use again. Read by path, a new process can answer, which Refresh detects by the start
// time.
bool ProcessTable::ReadStat(ProcessSlot& slot)
{
    char buffer[1024];
    ssize_t n;
    if (slot.StatFd >= 0) {
        do {
            n = ::pread(slot.StatFd, buffer, sizeof buffer, 0);
        } while (n < 0 && errno == EINTR);
    } else {
        n = ReadAt(procFd_, RelativePath(slot.Pid, "stat"), buffer, sizeof buffer);
    }
    return n > 0 && ParseStat({buffer, std::size_t(n)}, slot);
}

bool ProcessTable::ParseStat(std::string_view text, ProcessSlot& slot) const
{
    // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    // utime stime cutime cstime priority nice threads itrealvalue starttime vsize rss ...
    const std::size_t open = text.find('(');
    // The comm may itself hold blanks and parentheses, so the last closing one ends it: 7 (a) b) S
    // 1 has the comm "a) b".
    const std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    const std::string_view comm = text.substr(open + 1, close - open - 1);
    FieldReader fields(text.substr(close + 1));
    std::string_view state;
    int64_t ppid = 0, nice = 0, threads = 0;
    uint64_t minflt = 0, majflt = 0, utime = 0, stime = 0, start = 0, vsize = 0, rss = 0;
    if (!fields.Next(state) || !fields.NextI64(ppid))
        return false;
    // Passes over pgrp to flags. Every skip must stay in step with the field list above.
    fields.Skip(5);
    if (!fields.NextU64(minflt))
        return false;
    fields.Skip(1);
    if (!fields.NextU64(majflt))
        return false;
    fields.Skip(1);
    if (!fields.NextU64(utime) || !fields.NextU64(stime))
        return false;
    fields.Skip(3);
    if (!fields.NextI64(nice) || !fields.NextI64(threads))
        return false;
    fields.Skip(1);
    if (!fields.NextU64(start) || !fields.NextU64(vsize) || !fields.NextU64(rss))
        return false;

    // The slot is written only from here on, so a malformed text leaves its former values whole.
    const std::size_t commLength = std::min(comm.size(), sizeof slot.Comm - 1);
    std::memcpy(slot.Comm, comm.data(), commLength);
    slot.Comm[commLength] = 0;
    slot.State = state.empty() ? '?' : state[0];
    slot.Ppid = int(ppid);
    slot.Nice = int(nice);
    slot.Threads = int(threads);
    slot.Faults = int64_t(minflt + majflt);
    // At 100 ticks a second a tick is 100000 units of 100 ns, so 250 ticks become 25000000, or 2.5
    // s.
    slot.UserTime = int64_t(utime) * HundredNsPerTick();
    slot.SystemTime = int64_t(stime) * HundredNsPerTick();
    slot.StartTicks = start;
    slot.VirtualBytes = int64_t(vsize);
    slot.ResidentBytes = int64_t(rss) * pageSize_;
    return true;
}

void ProcessTable::TakeName(ProcessSlot& slot)
{
    slot.NameProvisional = false;
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(procFd_, RelativePath(slot.Pid, "exe").text, target, sizeof target);
    // readlinkat cuts silently, so a result that fills the buffer may be incomplete and is not
    // used.
    if (n > 0 && std::size_t(n) < sizeof target) {
        std::string_view path(target, std::size_t(n));
        constexpr std::string_view deleted = " (deleted)";
        if (path.size() > deleted.size() && path.substr(path.size() - deleted.size()) == deleted)
            path.remove_suffix(deleted.size());
        if (!BaseName(path).empty()) {
            slot.Name = Utf16(BaseName(path));
            return;
        }
    }
    // Reading argv[0] takes the process's memory lock; a process in
    // uninterruptible sleep may hold it for long, so ask again later.
    if (slot.State == 'D') {
        // Makes Refresh call TakeName again at the next reading; until then the slot bears its
        // comm.
        slot.NameProvisional = true;
    } else {
        char cmdline[512];
        const ssize_t m = ReadAt(procFd_, RelativePath(slot.Pid, "cmdline"), cmdline, sizeof cmdline);
        if (m > 0) {
            const std::string_view args(cmdline, std::size_t(m));
            const std::string_view argv0 = BaseName(args.substr(0, args.find('\0')));
            if (!argv0.empty()) {
                slot.Name = Utf16(argv0);
                return;
            }
        }
    }
    slot.Name = Utf16(slot.Comm);
}

int64_t ProcessTable::ReadPeak(int pid) const
{
    char status[4096];
    const ssize_t n = ReadAt(procFd_, RelativePath(pid, "status"), status, sizeof status);
    if (n <= 0)
        return 0;
    LineReader lines({status, std::size_t(n)});
    std::string_view line;
    while (lines.Next(line)) {
        if (line.substr(0, 6) != "VmHWM:")
            continue;
        FieldReader fields(line.substr(6));
        uint64_t kb = 0;
        return fields.NextU64(kb) ? int64_t(kb) * 1024 : 0;
    }
    // Kernel threads have no such line; the callers then fall back on the resident size.
    return 0;
}

int64_t ProcessTable::CountHandles(int pid) const
{
    const RelativePath path(pid, "fd");
    if (fdSizeCounts_) {
        struct stat st {};
        return ::fstatat(procFd_, path.text, &st, 0) == 0 ? int64_t(st.st_size) : 0;
    }
    const int fd = ::openat(procFd_, path.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int64_t count = 0;
    alignas(dirent64) char buffer[4096];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        // 0 is the end of the directory, a negative value an error; either way the entries counted
        // so far are returned.
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ++count;
            at += entry->d_reclen;
        }
    }
    ::close(fd);
    return count;
}

} // namespace sorvane::perf
