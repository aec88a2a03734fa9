#include "perf_sources.h"

#include <algorithm>
#include <unistd.h>

namespace sorvane::perf {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "Key:   123 kB" → 123 × 1024.
bool MeminfoValue(std::string_view line, std::string_view key, int64_t& bytes)
{
    if (!StartsWith(line, key) || line.size() <= key.size() || line[key.size()] != ':')
        return false;
    FieldReader fields(line.substr(key.size() + 1));
    uint64_t kb = 0;
    if (!fields.NextU64(kb))
        return false;
    bytes = int64_t(kb) * 1024;
    return true;
}

// Lines of a table after its header line.
int64_t RowsAfterHeader(ProcFile& file)
{
    if (!file.Read())
        return 0;
    LineReader lines(file.Text());
    std::string_view line;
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
        return hz > 0 ? k100nsPerSecond / hz : 100000;
    }();
    return perTick;
}

// --- CpuStat --------------------------------------------------------------------------

bool CpuStat::Refresh(uint64_t serial)
{
    if (gate_.Served(serial))
        return ok_;
    ok_ = file_.Read();
    if (!ok_)
        return false;
    count_ = 0;
    const int64_t scale = HundredNsPerTick();
    LineReader lines(file_.Text());
    std::string_view line;
    while (lines.Next(line)) {
        FieldReader fields(line);
        std::string_view key;
        if (!fields.Next(key))
            continue;
        if (StartsWith(key, "cpu") && key.size() > 3) {
            uint64_t number = 0;
            if (!ParseU64(key.substr(3), number) || number > 65535)
                continue;
            if (count_ == cpus_.size())
                cpus_.emplace_back();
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
    return true;
}

// --- LoadAvg ----------------------------------------------------------------------------

bool LoadAvg::Refresh(uint64_t serial)
{
    if (gate_.Served(serial))
        return ok_;
    ok_ = file_.Read();
    if (!ok_)
        return false;
    FieldReader fields(file_.Text());
    std::string_view field;
    for (uint64_t& load : Milli)
        if (!fields.Next(field) || !ParseMilli(field, load))
            load = 0;
    Tasks = 0;
    if (fields.Next(field)) {
        const std::size_t slash = field.find('/');
        if (slash != std::string_view::npos)
            ParseU64(field.substr(slash + 1), Tasks);
    }
    return true;
}

// --- MemInfo ----------------------------------------------------------------------------

bool MemInfo::Refresh(uint64_t serial)
{
    if (gate_.Served(serial))
        return ok_;
    ok_ = meminfo_.Read();
    if (ok_) {
        LineReader lines(meminfo_.Text());
        std::string_view line;
        while (lines.Next(line)) {
            MeminfoValue(line, "MemTotal", Total) || MeminfoValue(line, "MemFree", Free) ||
                MeminfoValue(line, "MemAvailable", Available) || MeminfoValue(line, "Buffers", Buffers) ||
                MeminfoValue(line, "Cached", Cached) || MeminfoValue(line, "CommitLimit", CommitLimit) ||
                MeminfoValue(line, "Committed_AS", Committed);
        }
    }
    if (vmstat_.Read()) {
        LineReader lines(vmstat_.Text());
        std::string_view line;
        while (lines.Next(line)) {
            FieldReader fields(line);
            std::string_view key;
            uint64_t value = 0;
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
    return ok_;
}

// --- Swaps --------------------------------------------------------------------------------

bool Swaps::Refresh(uint64_t serial)
{
    if (gate_.Served(serial))
        return ok_;
    ok_ = file_.Read();
    if (!ok_) {
        areas_.clear();
        return false;
    }
    LineReader lines(file_.Text());
    std::string_view line;
    lines.Next(line);  // header
    while (lines.Next(line)) {
        FieldReader fields(line);
        std::string_view path, type;
        uint64_t sizeKb = 0, usedKb = 0;
        if (!fields.Next(path) || !fields.Next(type) || !fields.NextU64(sizeKb) || !fields.NextU64(usedKb))
            continue;
        auto area = std::find_if(areas_.begin(), areas_.end(), [&](const SwapArea& a) { return a.Raw == path; });
        if (area == areas_.end()) {
            areas_.push_back(SwapArea{std::string(path), Utf16(UnescapeOctal(path))});
            area = areas_.end() - 1;
        }
        area->Size = int64_t(sizeKb) * 1024;
        area->Used = int64_t(usedKb) * 1024;
        area->Seen = true;
    }
    DropUnseen(areas_);
    return true;
}

// --- IpcCounts ------------------------------------------------------------------------------

IpcCounts::IpcCounts(const PerfRoots& roots)
    : sem_(roots.proc + "/sysvipc/sem", ProcFile::PAGED), shm_(roots.proc + "/sysvipc/shm", ProcFile::PAGED),
      locks_(roots.proc + "/locks", ProcFile::PAGED), devShm_(roots.shm)
{
}

bool IpcCounts::Refresh(uint64_t serial)
{
    if (gate_.Served(serial))
        return true;
    Semaphores = RowsAfterHeader(sem_);
    Sections = RowsAfterHeader(shm_);
    Locks = 0;
    if (locks_.Read()) {
        LineReader lines(locks_.Text());
        std::string_view line;
        while (lines.Next(line))
            Locks += line.empty() ? 0 : 1;
    }
    devShm_.Scan([this](std::string_view name) {
        if (StartsWith(name, "sem."))
            ++Semaphores;
        else
            ++Sections;
    });
    return true;
}

// --- DiskStats ------------------------------------------------------------------------------

bool DiskStats::Refresh(uint64_t serial)
{
    if (gate_.Served(serial))
        return ok_;
    ok_ = file_.Read();
    if (!ok_) {
        devices_.clear();
        return false;
    }
    LineReader lines(file_.Text());
    std::string_view line;
    std::size_t next = 0;
    while (lines.Next(line)) {
        // major minor name reads merged sectors ms writes merged sectors ms in-flight io-ms weighted-ms ...
        FieldReader fields(line);
        uint64_t major = 0, minor = 0;
        std::string_view name;
        if (!fields.NextU64(major) || !fields.NextU64(minor) || !fields.Next(name))
            continue;
        uint64_t v[11] = {};
        for (uint64_t& x : v)
            fields.NextU64(x);
        const auto same = [&](const DiskDevice& d) { return d.Major == major && d.Minor == minor && d.Raw == name; };
        // Lines come in the same order every time: try the next entry first.
        auto device = next < devices_.size() && same(devices_[next]) ? devices_.begin() + std::ptrdiff_t(next)
                                                                      : std::find_if(devices_.begin(), devices_.end(), same);
        if (device == devices_.end()) {
            DiskDevice added;
            added.Major = unsigned(major);
            added.Minor = unsigned(minor);
            added.Raw = std::string(name);
            added.Name = Utf16(name);
            // Real disks have a device behind them; loop, dm, md and RAM disks do not.
            added.Physical = ::access((sysRoot_ + "/block/" + added.Raw + "/device").c_str(), F_OK) == 0;
            devices_.push_back(std::move(added));
            device = devices_.end() - 1;
        }
        device->Value[DISK_READS] = int64_t(v[0]);
        device->Value[DISK_READ_SECTORS] = int64_t(v[2]);
        device->Value[DISK_WRITES] = int64_t(v[4]);
        device->Value[DISK_WRITE_SECTORS] = int64_t(v[6]);
        device->Value[DISK_IN_FLIGHT] = int64_t(v[8]);
        device->Value[DISK_IO_MS] = int64_t(v[9]);
        device->Value[DISK_WEIGHTED_MS] = int64_t(v[10]);
        device->Seen = true;
        next = std::size_t(device - devices_.begin()) + 1;
    }
    DropUnseen(devices_);
    return true;
}

const DiskDevice* DiskStats::Find(unsigned major, unsigned minor) const
{
    for (const DiskDevice& d : devices_)
        if (d.Major == major && d.Minor == minor)
            return &d;
    return nullptr;
}

// --- NetDev ------------------------------------------------------------------------------------

bool NetDev::Refresh(uint64_t serial)
{
    if (gate_.Served(serial))
        return ok_;
    ok_ = file_.Read();
    if (!ok_) {
        interfaces_.clear();
        return false;
    }
    LineReader lines(file_.Text());
    std::string_view line;
    std::size_t next = 0;
    while (lines.Next(line)) {
        // "  eth0: rx-bytes packets errs drop fifo frame compressed multicast tx-bytes packets errs drop ..."
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
        FieldReader fields(line.substr(colon + 1));
        uint64_t v[16] = {};
        bool ok = true;
        for (uint64_t& x : v)
            ok = ok && fields.NextU64(x);
        if (!ok || name.empty())
            continue;  // the header lines
        const auto same = [&](const NetInterface& n) { return n.Raw == name; };
        auto entry = next < interfaces_.size() && same(interfaces_[next]) ? interfaces_.begin() + std::ptrdiff_t(next)
                                                                          : std::find_if(interfaces_.begin(), interfaces_.end(), same);
        if (entry == interfaces_.end()) {
            NetInterface added;
            added.Raw = std::string(name);
            added.Name = Utf16(name);
            added.Speed = ProcFile(sysRoot_ + "/class/net/" + added.Raw + "/speed");
            interfaces_.push_back(std::move(added));
            entry = interfaces_.end() - 1;
        }
        entry->Value[NET_RX_BYTES] = int64_t(v[0]);
        entry->Value[NET_RX_PACKETS] = int64_t(v[1]);
        entry->Value[NET_RX_ERRORS] = int64_t(v[2]);
        entry->Value[NET_RX_DROPPED] = int64_t(v[3]);
        entry->Value[NET_TX_BYTES] = int64_t(v[8]);
        entry->Value[NET_TX_PACKETS] = int64_t(v[9]);
        entry->Value[NET_TX_ERRORS] = int64_t(v[10]);
        entry->Value[NET_TX_DROPPED] = int64_t(v[11]);
        // Link speed in Mbit/s; -1 or an error while the link is down.
        int64_t mbps = 0;
        if (entry->Speed.Read()) {
            FieldReader speedField(entry->Speed.Text());
            if (!speedField.NextI64(mbps) || mbps < 0)
                mbps = 0;
        }
        entry->BitsPerSecond = mbps * 1'000'000;
        entry->Seen = true;
        next = std::size_t(entry - interfaces_.begin()) + 1;
    }
    DropUnseen(interfaces_);
    return true;
}

} // namespace sorvane::perf
