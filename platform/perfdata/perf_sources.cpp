/*
 * Turns the text of kernel statistics files into numbers for the performance counters.
 * FileSource::Refresh reads its file once per serial and passes the text to Parse, or calls Lost
 * when the read fails. Swap areas, disks and network interfaces are kept as lists whose entries
 * live on between parses, so names are converted and devices looked up only when an entry is made.
 * The count of file locks is the exception in control flow: after the first call a thread of its
 * own does the counting, and callers get the latest finished result.
 */
#include "perf_sources.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

namespace sorvane::perf {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Lines of a table after its header line.
int64_t RowsAfterHeader(ProcFile& file)
{
    if (!file.Read())
        return 0;
    LineReader lines(file.Text());
    std::string_view line;
    // Starts at -1 to cancel the header: four filled lines give 3, and an empty file ends at 0
    // through the max below.
    int64_t rows = -1;
    while (lines.Next(line))
        if (!line.empty())
            ++rows;
    return std::max<int64_t>(rows, 0);
}

} // namespace

int64_t HundredNsPerTick()
{
    static const int64_t perTick = [] {
        const long hz = sysconf(_SC_CLK_TCK);
        // The fallback of 100000 matches 100 ticks a second, 10 ms each.
        return hz > 0 ? k100nsPerSecond / hz : 100000;
    }();
    return perTick;
}

bool FileSource::Refresh(uint64_t serial)
{
    // A failure is remembered too: further calls with a served serial return the same ok_ without
    // trying the file again.
    if (gate_.Served(serial))
        return ok_;
    ok_ = file_.Read();
    if (ok_)
        Parse(file_.Text());
    else
        Lost();
    return ok_;
}

// --- CpuStat --------------------------------------------------------------------------

void CpuStat::Parse(std::string_view text)
{
    // Only the count restarts; the entries of cpus_ are reused. After a CPU goes offline the
    // vector may be longer than count_, and the entries beyond it are stale.
    count_ = 0;
    const int64_t scale = HundredNsPerTick();
    LineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        FieldReader fields(line);
        std::string_view key;
        if (!fields.Next(key))
            continue;
        // The bare "cpu" line with the sum of all CPUs is shut out by the length and matches none
        // of the keys below.
        if (StartsWith(key, "cpu") && key.size() > 3) {
            uint64_t number = 0;
            // The upper bound also limits how far a single line can make highWater_ grow.
            if (!ParseU64(key.substr(3), number) || number > 65535)
                continue;
            if (count_ == cpus_.size())
                cpus_.emplace_back();
            // Indexed by CPU number, not by position: with cpu1 offline, cpu0 and cpu2 fill
            // positions 0 and 1 of cpus_ but marks 0 and 2. A CPU that returns thus finds its own
            // marks again.
            if (highWater_.size() <= number)
                highWater_.resize(number + 1);
            CpuTimes& cpu = cpus_[count_++];
            CpuTimes& high = highWater_[number];
            cpu.Number = int(number);
            for (int f = 0; f < CPU_FIELDS; ++f) {
                uint64_t ticks = 0;
                fields.NextU64(ticks);  // older kernels have fewer fields: 0
                // The kernel's iowait (and after hot-plugging idle) can step
                // back; a time that never goes down keeps loads in range.
                high.Time[f] = std::max(high.Time[f], int64_t(ticks) * scale);
                cpu.Time[f] = high.Time[f];
            }
        } else {
            // Only the first number of a line is used; for "intr" that is the total, ahead of the
            // counts per interrupt.
            uint64_t value = 0;
            if (!fields.NextU64(value))
                continue;
            if (key == "ctxt")
                ContextSwitches = value;
            else if (key == "intr")
                Interrupts = value;
            else if (key == "processes")
                Forks = value;
            else if (key == "procs_running")
                Running = value;
            else if (key == "procs_blocked")
                Blocked = value;
        }
    }
}

// --- LoadAvg ----------------------------------------------------------------------------

void LoadAvg::Parse(std::string_view text)
{
    FieldReader fields(text);
    std::string_view field;
    for (uint64_t& load : Milli)
        if (!fields.Next(field) || !ParseMilli(field, load))
            load = 0;
    Tasks = 0;
    if (fields.Next(field)) {
        const std::size_t slash = field.find('/');
        // The field reads running/total, so 2/731 gives 731 tasks.
        if (slash != std::string_view::npos)
            ParseU64(field.substr(slash + 1), Tasks);
    }
}

// --- FileNr ----------------------------------------------------------------------------

void FileNr::Parse(std::string_view text)
{
    FieldReader fields(text);
    if (!fields.NextU64(Allocated))
        Allocated = 0;
}

// --- VmStat -----------------------------------------------------------------------------

void VmStat::Parse(std::string_view text)
{
    LineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        FieldReader fields(line);
        std::string_view key;
        uint64_t value = 0;
        // A key that is absent or has no number leaves the former value in place.
        if (!fields.Next(key) || !fields.NextU64(value))
            continue;
        if (key == "pgfault")
            PageFaults = int64_t(value);
        else if (key == "pgmajfault")
            MajorFaults = int64_t(value);
        else if (key == "pswpin")
            SwapIns = int64_t(value);
        else if (key == "pswpout")
            SwapOuts = int64_t(value);
    }
}

// --- Swaps --------------------------------------------------------------------------------

void Swaps::Parse(std::string_view text)
{
    ParseListing(text, areas_, [this](std::string_view line, std::size_t& next) {
        // path type size used priority (the header line is no number)
        FieldReader fields(line);
        std::string_view path, type;
        uint64_t sizeKb = 0, usedKb = 0;
        if (!fields.Next(path) || !fields.Next(type) || !fields.NextU64(sizeKb) || !fields.NextU64(usedKb))
            return;
        // Matching uses the path as the kernel writes it, with blanks as octal escapes. Unescaping
        // and conversion to UTF-16 are thus left to the second function, which makes a new entry.
        SwapArea& area = EntryFor(
            areas_, next, [&](const SwapArea& a) { return a.Raw == path; },
            [&] { return SwapArea{std::string(path), Utf16(UnescapeOctal(path))}; });
        area.Size = int64_t(sizeKb) * 1024;
        area.Used = int64_t(usedKb) * 1024;
    });
}

// --- LockCount ------------------------------------------------------------------------------

LockCount::~LockCount()
{
    {
        // Set under the mutex: otherwise the thread could test stop_, miss the notification and
        // then sleep on, and join would wait forever.
        const std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (counter_.joinable())
        counter_.join();
}

int64_t LockCount::CountNow()
{
    int64_t count = 0;
    if (file_.Read()) {
        LineReader lines(file_.Text());
        std::string_view line;
        while (lines.Next(line))
            count += line.empty() ? 0 : 1;
    }
    // A file that cannot be read counts as 0 locks.
    return count;
}

// The first call counts in the caller, so there is a real number at once. Later calls only ask the
// thread for a new count and return the latest finished one, which may be from an earlier refresh.
// While the thread exists, it alone uses file_.
int64_t LockCount::Refresh()
{
    if (!counter_.joinable()) {
        latest_ = CountNow();
        try {
            counter_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread to be had: counted here again at the next refresh.
        }
    } else {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            wanted_ = true;
        }
        wake_.notify_one();
    }
    return latest_;
}

void LockCount::Run()
{
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        wake_.wait(hold, [this] { return wanted_ || stop_; });
        if (stop_)
            return;
        // Cleared before counting, so a request that arrives meanwhile leads to another round;
        // several such requests merge into one.
        wanted_ = false;
        // Counting runs unlocked, so Refresh never waits for the file to be read.
        hold.unlock();
        latest_ = CountNow();
        hold.lock();
    }
}

// --- IpcCounts ------------------------------------------------------------------------------

IpcCounts::IpcCounts(const PerfRoots& roots)
    : sem_(roots.proc + "/sysvipc/sem", ProcFile::PAGED), shm_(roots.proc + "/sysvipc/shm", ProcFile::PAGED),
      locks_(roots.proc + "/locks"), devShm_(roots.shm)
{
}

bool IpcCounts::Refresh(uint64_t serial)
{
    if (gate_.Served(serial))
        return true;
    // The System V tables assign the totals first, then the scan adds the POSIX objects. With 3
    // rows in the semaphore table and sem.a, sem.b and x in the directory, Semaphores ends at 5
    // and Sections gains 1.
    Semaphores = RowsAfterHeader(sem_);
    Sections = RowsAfterHeader(shm_);
    Locks = locks_.Refresh();
    devShm_.Scan([this](std::string_view name) {
        if (StartsWith(name, "sem."))
            ++Semaphores;
        else
            ++Sections;
    });
    return true;
}

// --- DiskStats ------------------------------------------------------------------------------

void DiskStats::Parse(std::string_view text)
{
    ParseListing(text, devices_, [this](std::string_view line, std::size_t& next) {
        // major minor name reads merged sectors ms writes merged sectors ms in-flight io-ms weighted-ms ...
        FieldReader fields(line);
        uint64_t major = 0, minor = 0;
        std::string_view name;
        if (!fields.NextU64(major) || !fields.NextU64(minor) || !fields.Next(name))
            return;
        // Fields that a shorter line lacks stay 0, and the disk is still listed.
        uint64_t v[11] = {};
        for (uint64_t& x : v)
            fields.NextU64(x);
        // Number and name must both agree: a device number given to another disk makes a new
        // entry, so Physical is checked again instead of being inherited.
        DiskDevice& device = EntryFor(
            devices_, next, [&](const DiskDevice& d) { return d.Major == major && d.Minor == minor && d.Raw == name; },
            [&] {
                DiskDevice added;
                added.Major = unsigned(major);
                added.Minor = unsigned(minor);
                added.Raw = std::string(name);
                added.Name = Utf16(name);
                // Real disks have a device behind them; loop, dm, md and RAM disks do not.
                added.Physical = ::access((sysRoot_ + "/block/" + added.Raw + "/device").c_str(), F_OK) == 0;
                return added;
            });
        device.Value[DISK_READS] = int64_t(v[0]);
        device.Value[DISK_READ_SECTORS] = int64_t(v[2]);
        device.Value[DISK_WRITES] = int64_t(v[4]);
        device.Value[DISK_WRITE_SECTORS] = int64_t(v[6]);
        device.Value[DISK_IN_FLIGHT] = int64_t(v[8]);
        device.Value[DISK_IO_MS] = int64_t(v[9]);
        device.Value[DISK_WEIGHTED_MS] = int64_t(v[10]);
    });
}

// Null when no listed device has the number. The pointer leads into devices_, so use it before the
// next refresh changes the list.
const DiskDevice* DiskStats::Find(unsigned major, unsigned minor) const
{
    for (const DiskDevice& d : devices_)
        if (d.Major == major && d.Minor == minor)
            return &d;
    return nullptr;
}

// --- NetDev ------------------------------------------------------------------------------------

void NetDev::Parse(std::string_view text)
{
    ParseListing(text, interfaces_, [this](std::string_view line, std::size_t& next) {
        // "  eth0: rx-bytes packets errs drop fifo frame compressed multicast tx-bytes packets errs drop ..."
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
        FieldReader fields(line.substr(colon + 1));
        uint64_t v[16] = {};
        // Unlike a disk line, an interface line counts only if all sixteen numbers are there.
        bool ok = true;
        for (uint64_t& x : v)
            ok = ok && fields.NextU64(x);
        if (!ok || name.empty())
            return;  // the header lines
        NetInterface& entry = EntryFor(
            interfaces_, next, [&](const NetInterface& n) { return n.Raw == name; },
            [&] {
                NetInterface added;
                added.Raw = std::string(name);
                added.Name = Utf16(name);
                // The file object stays with the entry and is read again at each parse, since the
                // speed can change with the link.
                added.Speed = ProcFile(sysRoot_ + "/class/net/" + added.Raw + "/speed");
                return added;
            });
        entry.Value[NET_RX_BYTES] = int64_t(v[0]);
        entry.Value[NET_RX_PACKETS] = int64_t(v[1]);
        entry.Value[NET_RX_ERRORS] = int64_t(v[2]);
        entry.Value[NET_RX_DROPPED] = int64_t(v[3]);
        // The eight receive fields come first, so sending starts at index 8.
        entry.Value[NET_TX_BYTES] = int64_t(v[8]);
        entry.Value[NET_TX_PACKETS] = int64_t(v[9]);
        entry.Value[NET_TX_ERRORS] = int64_t(v[10]);
        entry.Value[NET_TX_DROPPED] = int64_t(v[11]);
        // Link speed in Mbit/s; -1 or an error while the link is down.
        int64_t mbps = 0;
        if (entry.Speed.Read()) {
            FieldReader speedField(entry.Speed.Text());
            if (!speedField.NextI64(mbps) || mbps < 0)
                mbps = 0;
        }
        // 1000 Mbit/s becomes 1000000000; an unknown speed is reported as 0.
        entry.BitsPerSecond = mbps * 1'000'000;
    });
}

} // namespace sorvane::perf
