/*
 * Turns Linux kernel statistics into the objects of a performance-data block. Write takes a
 * position, looks up its title index through ObjectIndex and hands over to one writer method,
 * which refreshes its sources, opens the object with a counter table, puts the values and closes
 * it. The source readers are members shared between objects, so the serial in the context has to
 * stay the same for a whole block and change for the next one. Values are put by enum position, so
 * an enum and the table next to it must keep the same order.
 */
#include "perf_collectors.h"

#include "perf_titles.h"

#include <array>

namespace sorvane::perf {

namespace {

// The kernel counts disk sectors in units of 512 bytes whatever the device's real sector size, so
// 8 sectors are 4096 bytes on any disk.
constexpr int64_t kSectorBytes = 512;
// The disk source gives milliseconds, while the 100 ns timer types need 100 ns units: 5 ms become
// 50,000.
constexpr int64_t k100nsPerMs = 10'000;

// --- counters of each object, in block order ------------------------------------

enum { SYS_UP_TIME, SYS_CONTEXT_SWITCHES, SYS_INTERRUPTS, SYS_FORKS, SYS_QUEUE, SYS_BLOCKED, SYS_LOAD1, SYS_LOAD5, SYS_LOAD15 };
// An enumerator above is the index of its row here, and Put uses it to choose the counter. The
// load averages are whole thousandths, as their DEC_1000 type says: a load of 0.25 is stored as
// 250.
constexpr PerfCounterInfo kSystemCounters[] = {
    {TITLE_SYSTEM_UP_TIME, PERF_ELAPSED_TIME},
    {TITLE_CONTEXT_SWITCHES, PERF_COUNTER_BULK_COUNT},
    {TITLE_INTERRUPTS, PERF_COUNTER_BULK_COUNT},
    {TITLE_PROCESSES_CREATED, PERF_COUNTER_BULK_COUNT},
    {TITLE_PROCESSOR_QUEUE_LENGTH, PERF_COUNTER_RAWCOUNT},
    {TITLE_BLOCKED_PROCESSES, PERF_COUNTER_RAWCOUNT},
    {TITLE_LOAD_AVERAGE_1, PERF_COUNTER_LARGE_RAWCOUNT_DEC_1000},
    {TITLE_LOAD_AVERAGE_5, PERF_COUNTER_LARGE_RAWCOUNT_DEC_1000},
    {TITLE_LOAD_AVERAGE_15, PERF_COUNTER_LARGE_RAWCOUNT_DEC_1000},
};

enum {
    MEM_AVAILABLE, MEM_TOTAL, MEM_FREE, MEM_CACHE, MEM_BUFFERS, MEM_COMMITTED, MEM_COMMIT_LIMIT,
    MEM_IN_USE, MEM_IN_USE_BASE, MEM_FAULTS, MEM_MAJOR_FAULTS, MEM_SWAP_INS, MEM_SWAP_OUTS
};
// The two rows titled TITLE_COMMITTED_IN_USE are one percentage: the fraction row is the
// numerator, and the base row right after it is the denominator, which is not shown by itself.
// Readers of this format look for the base directly behind its fraction, so keep the two together.
constexpr PerfCounterInfo kMemoryCounters[] = {
    {TITLE_AVAILABLE_BYTES, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_TOTAL_BYTES, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_FREE_BYTES, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_CACHE_BYTES, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_BUFFER_BYTES, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_COMMITTED_BYTES, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_COMMIT_LIMIT, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_COMMITTED_IN_USE, PERF_LARGE_RAW_FRACTION},
    {TITLE_COMMITTED_IN_USE, PERF_LARGE_RAW_BASE},
    {TITLE_PAGE_FAULTS, PERF_COUNTER_BULK_COUNT},
    {TITLE_MAJOR_PAGE_FAULTS, PERF_COUNTER_BULK_COUNT},
    {TITLE_PAGES_SWAPPED_IN, PERF_COUNTER_BULK_COUNT},
    {TITLE_PAGES_SWAPPED_OUT, PERF_COUNTER_BULK_COUNT},
};

enum {
    PROC_TIME, PROC_USER, PROC_PRIVILEGED, PROC_ID, PROC_PARENT, PROC_THREADS, PROC_HANDLES,
    PROC_WORKING_SET, PROC_PEAK, PROC_VIRTUAL, PROC_PRIORITY, PROC_ELAPSED, PROC_FAULTS, PROC_COUNTERS
};
// Besides the enum, the value array in WriteProcess follows this order too, so a new counter needs
// a change in all three places. The RAWCOUNT rows are four bytes wide, the others eight.
constexpr PerfCounterInfo kProcessCounters[] = {
    {TITLE_PROCESSOR_TIME, PERF_100NSEC_TIMER},
    {TITLE_USER_TIME, PERF_100NSEC_TIMER},
    {TITLE_PRIVILEGED_TIME, PERF_100NSEC_TIMER},
    {TITLE_ID_PROCESS, PERF_COUNTER_RAWCOUNT},
    {TITLE_CREATING_PROCESS_ID, PERF_COUNTER_RAWCOUNT},
    {TITLE_THREAD_COUNT, PERF_COUNTER_RAWCOUNT},
    {TITLE_HANDLE_COUNT, PERF_COUNTER_RAWCOUNT},
    {TITLE_WORKING_SET, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_WORKING_SET_PEAK, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_VIRTUAL_BYTES, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_PRIORITY_BASE, PERF_COUNTER_RAWCOUNT},
    {TITLE_ELAPSED_TIME, PERF_ELAPSED_TIME},
    {TITLE_PAGE_FAULTS, PERF_COUNTER_BULK_COUNT},
};
// Catches a row or an enumerator added on one side only. Two rows in swapped order still compile
// and would show values under the wrong title.
static_assert(std::size(kProcessCounters) == PROC_COUNTERS);

enum { DISK_TIME, DISK_READS_RATE, DISK_WRITES_RATE, DISK_READ_BYTES, DISK_WRITE_BYTES, DISK_QUEUE, DISK_CURRENT_QUEUE };
// Disk time and queue length are running totals that a reader turns into a figure from two
// samples. If the weighted time grows by 2000 ms during 1000 ms, the average queue length is 2.
// The current queue is a plain momentary count.
constexpr PerfCounterInfo kPhysicalDiskCounters[] = {
    {TITLE_DISK_TIME, PERF_100NSEC_TIMER},
    {TITLE_DISK_READS, PERF_COUNTER_BULK_COUNT},
    {TITLE_DISK_WRITES, PERF_COUNTER_BULK_COUNT},
    {TITLE_DISK_READ_BYTES, PERF_COUNTER_BULK_COUNT},
    {TITLE_DISK_WRITE_BYTES, PERF_COUNTER_BULK_COUNT},
    {TITLE_DISK_QUEUE_LENGTH, PERF_COUNTER_100NS_QUEUELEN_TYPE},
    {TITLE_CURRENT_DISK_QUEUE, PERF_COUNTER_RAWCOUNT},
};

enum { DRIVE_FREE, DRIVE_FREE_BASE, DRIVE_FREE_MB, DRIVE_READ_BYTES, DRIVE_WRITE_BYTES };
// Free space is a fraction and base pair like the committed memory above, with free bytes over
// total bytes. The megabyte counter is four bytes wide, which is enough for 2^32 - 1 megabytes.
constexpr PerfCounterInfo kLogicalDiskCounters[] = {
    {TITLE_FREE_SPACE, PERF_LARGE_RAW_FRACTION},
    {TITLE_FREE_SPACE, PERF_LARGE_RAW_BASE},
    {TITLE_FREE_MEGABYTES, PERF_COUNTER_RAWCOUNT},
    {TITLE_DISK_READ_BYTES, PERF_COUNTER_BULK_COUNT},
    {TITLE_DISK_WRITE_BYTES, PERF_COUNTER_BULK_COUNT},
};

enum { CPU_BUSY, CPU_USER_TIME, CPU_PRIVILEGED_TIME, CPU_INTERRUPT_TIME, CPU_IDLE_TIME, CPU_IO_WAIT_TIME, CPU_STEAL_TIME, CPU_COUNTERS };
// The first row has the inverse type, so its value is the time the processor did not work, and the
// reader shows 100 percent minus its share. The other rows hold the time they are named for.
constexpr PerfCounterInfo kProcessorCounters[] = {
    {TITLE_PROCESSOR_TIME, PERF_100NSEC_TIMER_INV},
    {TITLE_USER_TIME, PERF_100NSEC_TIMER},
    {TITLE_PRIVILEGED_TIME, PERF_100NSEC_TIMER},
    {TITLE_INTERRUPT_TIME, PERF_100NSEC_TIMER},
    {TITLE_IDLE_TIME, PERF_100NSEC_TIMER},
    {TITLE_IO_WAIT_TIME, PERF_100NSEC_TIMER},
    {TITLE_STEAL_TIME, PERF_100NSEC_TIMER},
};
static_assert(std::size(kProcessorCounters) == CPU_COUNTERS);

// File handles last: the object is written without it where the kernel does
// not tell.
enum { OBJ_PROCESSES, OBJ_THREADS, OBJ_SEMAPHORES, OBJ_MUTEXES, OBJ_SECTIONS, OBJ_FILE_HANDLES, OBJ_COUNTERS };
// The order matters beyond the enum: WriteObjects passes either the whole table or its first five
// rows, so a counter added behind the file handles would disappear together with them.
constexpr PerfCounterInfo kObjectsCounters[] = {
    {TITLE_PROCESSES, PERF_COUNTER_RAWCOUNT},
    {TITLE_THREADS, PERF_COUNTER_RAWCOUNT},
    {TITLE_SEMAPHORES, PERF_COUNTER_RAWCOUNT},
    {TITLE_MUTEXES, PERF_COUNTER_RAWCOUNT},
    {TITLE_SECTIONS, PERF_COUNTER_RAWCOUNT},
    {TITLE_FILE_HANDLES, PERF_COUNTER_LARGE_RAWCOUNT},
};
static_assert(std::size(kObjectsCounters) == OBJ_COUNTERS);

enum {
    NIC_RECEIVED, NIC_SENT, NIC_TOTAL, NIC_PACKETS_RECEIVED, NIC_PACKETS_SENT, NIC_PACKETS, NIC_BANDWIDTH,
    NIC_RECEIVE_ERRORS, NIC_SEND_ERRORS, NIC_RECEIVE_DROPS, NIC_SEND_DROPS
};
// Bytes and packets are shown as rates per second, while errors and discards are raw totals that
// are shown as they stand.
constexpr PerfCounterInfo kNetworkCounters[] = {
    {TITLE_BYTES_RECEIVED, PERF_COUNTER_BULK_COUNT},
    {TITLE_BYTES_SENT, PERF_COUNTER_BULK_COUNT},
    {TITLE_BYTES_TOTAL, PERF_COUNTER_BULK_COUNT},
    {TITLE_PACKETS_RECEIVED, PERF_COUNTER_BULK_COUNT},
    {TITLE_PACKETS_SENT, PERF_COUNTER_BULK_COUNT},
    {TITLE_PACKETS, PERF_COUNTER_BULK_COUNT},
    {TITLE_CURRENT_BANDWIDTH, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_PACKETS_RECEIVED_ERRORS, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_PACKETS_OUTBOUND_ERRORS, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_PACKETS_RECEIVED_DISCARDED, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_PACKETS_OUTBOUND_DISCARDED, PERF_COUNTER_LARGE_RAWCOUNT},
};

enum { SWAP_USAGE, SWAP_USAGE_BASE, SWAP_USED, SWAP_SIZE };
constexpr PerfCounterInfo kPagingFileCounters[] = {
    {TITLE_USAGE, PERF_LARGE_RAW_FRACTION},
    {TITLE_USAGE, PERF_LARGE_RAW_BASE},
    {TITLE_USAGE_BYTES, PERF_COUNTER_LARGE_RAWCOUNT},
    {TITLE_SIZE_BYTES, PERF_COUNTER_LARGE_RAWCOUNT},
};

constexpr std::u16string_view kTotal = u"_Total";

// A processor number as an instance name, without allocating.
std::u16string_view NumberName(int number, std::array<char16_t, 12>& text)
{
    // Digits are filled in from the end of the buffer: 42 puts '2' at index 11 and '4' at index
    // 10, and the view returned starts at 10 with length 2. The loop body runs before the test, so
    // 0 gives "0". The number must not be negative. The view has no terminating null and holds
    // only until the buffer is written again.
    std::size_t at = text.size();
    do {
        text[--at] = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number > 0 && at > 0);
    return {text.data() + at, text.size() - at};
}

} // namespace

// Hands the same roots to the sources, so that they read one tree, live or fixture. DriveWatch has
// its own roots type and gets only the proc and sys folders.
Collectors::Collectors(const PerfRoots& roots)
    : cpu_(roots), load_(roots), memory_(roots), vmstat_(roots), swaps_(roots), ipc_(roots), fileNr_(roots), processes_(roots),
      disks_(roots), network_(roots),
      drives_(DriveRoots{roots.proc, roots.sys})
{
}

uint32_t Collectors::ObjectIndex(std::size_t position)
{
    // Position in this list is the position in the block. A new object needs an entry here, a
    // larger kObjects and a case in Write. A position past the end gives 0, which Write answers by
    // writing nothing.
    static constexpr uint32_t kIndexes[kObjects] = {
        TITLE_SYSTEM, TITLE_MEMORY, TITLE_PROCESS, TITLE_PHYSICAL_DISK, TITLE_LOGICAL_DISK,
        TITLE_PROCESSOR, TITLE_OBJECTS, TITLE_NETWORK_INTERFACE, TITLE_PAGING_FILE,
    };
    return position < kObjects ? kIndexes[position] : 0;
}

void Collectors::Write(std::size_t position, PerfBlockWriter& writer, const BlockContext& context)
{
    // Switches on the title index and not on the position, so the order of the block is kept in
    // ObjectIndex alone.
    switch (ObjectIndex(position)) {
    case TITLE_SYSTEM:
        return WriteSystem(writer, context);
    case TITLE_MEMORY:
        return WriteMemory(writer, context);
    case TITLE_PROCESS:
        return WriteProcess(writer, context);
    case TITLE_PHYSICAL_DISK:
        return WritePhysicalDisk(writer, context);
    case TITLE_LOGICAL_DISK:
        return WriteLogicalDisk(writer, context);
    case TITLE_PROCESSOR:
        return WriteProcessor(writer, context);
    case TITLE_OBJECTS:
        return WriteObjects(writer, context);
    case TITLE_NETWORK_INTERFACE:
        return WriteNetworkInterface(writer, context);
    case TITLE_PAGING_FILE:
        return WritePagingFile(writer, context);
    default:
        return;
    }
}

void Collectors::WriteSystem(PerfBlockWriter& w, const BlockContext& c)
{
    // Returning before BeginObject leaves the writer untouched, so a failed source gives no
    // half-written object. The other writer methods that give up early do it at the same point.
    if (!cpu_.Refresh(c.Serial))
        return;
    // The result is not checked: the object is still written when only the load averages cannot be
    // read.
    load_.Refresh(c.Serial);
    w.BeginObject(TITLE_SYSTEM, kSystemCounters, false, c.Time100ns, k100nsPerSecond);
    // An elapsed-time counter holds a starting moment, and the reader subtracts it from the
    // object's time. With Time100ns at 600,000,000 a value of 0 reads as 60 seconds.
    w.Put(SYS_UP_TIME, 0);  // the moment of boot in the object's time
    w.Put(SYS_CONTEXT_SWITCHES, int64_t(cpu_.ContextSwitches));
    w.Put(SYS_INTERRUPTS, int64_t(cpu_.Interrupts));
    w.Put(SYS_FORKS, int64_t(cpu_.Forks));
    w.Put(SYS_QUEUE, int64_t(cpu_.Running));
    w.Put(SYS_BLOCKED, int64_t(cpu_.Blocked));
    w.Put(SYS_LOAD1, int64_t(load_.Milli[0]));
    w.Put(SYS_LOAD5, int64_t(load_.Milli[1]));
    w.Put(SYS_LOAD15, int64_t(load_.Milli[2]));
    w.EndObject();
}

void Collectors::WriteMemory(PerfBlockWriter& w, const BlockContext& c)
{
    if (!memory_.Refresh(c.Serial))
        return;
    vmstat_.Refresh(c.Serial);
    w.BeginObject(TITLE_MEMORY, kMemoryCounters, false, c.Time100ns, k100nsPerSecond);
    w.Put(MEM_AVAILABLE, memory_.Available);
    w.Put(MEM_TOTAL, memory_.Total);
    w.Put(MEM_FREE, memory_.Free);
    w.Put(MEM_CACHE, memory_.Cached);
    w.Put(MEM_BUFFERS, memory_.Buffers);
    w.Put(MEM_COMMITTED, memory_.Committed);
    w.Put(MEM_COMMIT_LIMIT, memory_.CommitLimit);
    // The committed bytes and the limit are put a second time as numerator and denominator of the
    // percentage: 3 GiB of 12 GiB reads as 25 percent.
    w.Put(MEM_IN_USE, memory_.Committed);
    w.Put(MEM_IN_USE_BASE, memory_.CommitLimit);
    w.Put(MEM_FAULTS, vmstat_.PageFaults);
    w.Put(MEM_MAJOR_FAULTS, vmstat_.MajorFaults);
    w.Put(MEM_SWAP_INS, vmstat_.SwapIns);
    w.Put(MEM_SWAP_OUTS, vmstat_.SwapOuts);
    w.EndObject();
}

void Collectors::WriteProcess(PerfBlockWriter& w, const BlockContext& c)
{
    if (!processes_.Refresh(c.Serial))
        return;
    // Needed only for the "Idle" instance. The result is not checked, so a failure here does not
    // hold back the processes.
    cpu_.Refresh(c.Serial);
    w.BeginObject(TITLE_PROCESS, kProcessCounters, true, c.Time100ns, k100nsPerSecond);
    std::array<int64_t, PROC_COUNTERS> total{};

    // "Idle": the processors' idle time, one thread per processor.
    int64_t idle = 0;
    // Waiting for I/O counts as idle, just as in the inverse counter of WriteProcessor, so both
    // objects agree on what busy means.
    for (const CpuTimes& cpu : cpu_.Cpus())
        idle += cpu.Time[CPU_IDLE] + cpu.Time[CPU_IOWAIT];
    w.AddInstance(u"Idle");
    w.Put(PROC_TIME, idle);
    w.Put(PROC_THREADS, int64_t(cpu_.Cpus().size()));
    // The idle time goes into the total as well, so "_Total" covers idle and busy time of all
    // processors together and its processor time can read well above 100 percent.
    total[PROC_TIME] = idle;
    total[PROC_THREADS] = int64_t(cpu_.Cpus().size());

    for (const ProcessSlot& p : processes_.Slots()) {
        // The entries must stand in the order of the PROC_ enum, since the loop below puts them by
        // index. The priority turns the nice value around, so that a larger number means a higher
        // priority: nice -5 gives 25 and nice 19 gives 1. The start ticks become a moment in 100
        // ns since boot: at 100 ticks per second, 250 ticks are 25,000,000, or 2.5 seconds.
        const std::array<int64_t, PROC_COUNTERS> v = {
            p.UserTime + p.SystemTime, p.UserTime,     p.SystemTime,   p.Pid,        p.Ppid,
            p.Threads,                 p.Handles,      p.ResidentBytes, p.PeakBytes, p.VirtualBytes,
            20 - p.Nice,               int64_t(p.StartTicks) * HundredNsPerTick(), p.Faults,
        };
        w.AddInstance(p.Name);
        for (int i = 0; i < PROC_COUNTERS; ++i)
            w.Put(std::size_t(i), v[i]);
        // Only counters that can be added are summed. The process id, the parent id, the priority
        // and the start time are left out and stay 0 in "_Total".
        for (int i : {PROC_TIME, PROC_USER, PROC_PRIVILEGED, PROC_THREADS, PROC_HANDLES, PROC_WORKING_SET, PROC_PEAK,
                      PROC_VIRTUAL, PROC_FAULTS})
            total[i] += v[i];
    }
    w.AddInstance(kTotal);
    for (int i = 0; i < PROC_COUNTERS; ++i)
        w.Put(std::size_t(i), total[i]);
    w.EndObject();
}

void Collectors::WritePhysicalDisk(PerfBlockWriter& w, const BlockContext& c)
{
    if (!disks_.Refresh(c.Serial))
        return;
    w.BeginObject(TITLE_PHYSICAL_DISK, kPhysicalDiskCounters, true, c.Time100ns, k100nsPerSecond);
    std::array<int64_t, DISK_FIELDS> total{};
    int64_t disks = 0;
    // Two kinds of index meet here: Put takes the counter positions of this file, while v is
    // indexed by the fields of the disk source. The busy time is a separate argument because
    // "_Total" works it out differently from a single disk.
    const auto put = [&w](const std::array<int64_t, DISK_FIELDS>& v, int64_t busy) {
        w.Put(DISK_TIME, busy);
        w.Put(DISK_READS_RATE, v[DISK_READS]);
        w.Put(DISK_WRITES_RATE, v[DISK_WRITES]);
        w.Put(DISK_READ_BYTES, v[DISK_READ_SECTORS] * kSectorBytes);
        w.Put(DISK_WRITE_BYTES, v[DISK_WRITE_SECTORS] * kSectorBytes);
        w.Put(DISK_QUEUE, v[DISK_WEIGHTED_MS] * k100nsPerMs);
        w.Put(DISK_CURRENT_QUEUE, v[DISK_IN_FLIGHT]);
    };
    for (const DiskDevice& d : disks_.Devices()) {
        // Devices not marked physical are left out of the instances and of the total.
        if (!d.Physical)
            continue;
        w.AddInstance(d.Name);
        put(d.Value, d.Value[DISK_IO_MS] * k100nsPerMs);
        for (int i = 0; i < DISK_FIELDS; ++i)
            total[i] += d.Value[i];
        ++disks;
    }
    w.AddInstance(kTotal);
    // Two disks with 300 ms and 500 ms of I/O time give 800 * 10,000 / 2 = 4,000,000, or 400 ms.
    // The other values, the queues among them, stay sums. Without disks the busy time is 0, which
    // also avoids a division by zero.
    put(total, disks ? total[DISK_IO_MS] * k100nsPerMs / disks : 0);  // busy time is the mean
    w.EndObject();
}

void Collectors::RefreshDrives(uint64_t serial)
{
    // Does the work once per serial, as the other sources do for themselves.
    if (drivesGate_.Served(serial))
        return;
    // The list and its UTF-16 names are rebuilt only when Refresh returns true; otherwise the
    // earlier list stays in use. Remote drives are not taken over, so the loop below does not ask
    // for their space.
    if (drives_.Refresh()) {
        localDrives_.clear();
        for (const Drive& d : drives_.Drives())
            if (d.Type != DRIVE_REMOTE)
                localDrives_.push_back(LocalDrive{d.MountPoint, Utf16(d.MountPoint), d.Major, d.Minor});
    }
    // Runs for every new serial even if the list stayed the same, because free space changes
    // without any change in the mounts. A failed query clears Ok, and WriteLogicalDisk then skips
    // the drive until a later query succeeds.
    for (LocalDrive& d : localDrives_) {
        const DriveSpace space = GetDriveSpace(d.MountPoint);
        d.Ok = space.Ok;
        d.Free = int64_t(space.Free);
        d.Total = int64_t(space.Total);
    }
}

void Collectors::WriteLogicalDisk(PerfBlockWriter& w, const BlockContext& c)
{
    RefreshDrives(c.Serial);
    // The result is not checked, since the free space does not depend on the disk statistics.
    disks_.Refresh(c.Serial);
    w.BeginObject(TITLE_LOGICAL_DISK, kLogicalDiskCounters, true, c.Time100ns, k100nsPerSecond);
    int64_t free = 0, size = 0, read = 0, written = 0;
    const auto put = [&w](int64_t f, int64_t s, int64_t r, int64_t wr) {
        w.Put(DRIVE_FREE, f);
        w.Put(DRIVE_FREE_BASE, s);
        // Shifting by 20 divides by 1,048,576 and rounds down: 1 GiB of free bytes gives 1024.
        w.Put(DRIVE_FREE_MB, f >> 20);
        w.Put(DRIVE_READ_BYTES, r);
        w.Put(DRIVE_WRITE_BYTES, wr);
    };
    for (const LocalDrive& d : localDrives_) {
        if (!d.Ok)
            continue;
        // A drive is matched to its statistics by device number. One without an entry is still
        // listed, with 0 bytes read and written.
        const DiskDevice* device = disks_.Find(d.Major, d.Minor);
        const int64_t r = device ? device->Value[DISK_READ_SECTORS] * kSectorBytes : 0;
        const int64_t wr = device ? device->Value[DISK_WRITE_SECTORS] * kSectorBytes : 0;
        w.AddInstance(d.Name);
        put(d.Free, d.Total, r, wr);
        free += d.Free;
        size += d.Total;
        read += r;
        written += wr;
    }
    w.AddInstance(kTotal);
    put(free, size, read, written);
    w.EndObject();
}

void Collectors::WriteProcessor(PerfBlockWriter& w, const BlockContext& c)
{
    if (!cpu_.Refresh(c.Serial))
        return;
    w.BeginObject(TITLE_PROCESSOR, kProcessorCounters, true, c.Time100ns, k100nsPerSecond);
    std::array<int64_t, CPU_COUNTERS> total{};
    std::array<char16_t, 12> name;
    for (const CpuTimes& cpu : cpu_.Cpus()) {
        const auto& t = cpu.Time;
        // Must follow the CPU_ counter enum. The first value is the time not worked, as its
        // inverse type needs. Nice time counts as user time, and hard and soft interrupts are
        // added together.
        const std::array<int64_t, CPU_COUNTERS> v = {
            t[CPU_IDLE] + t[CPU_IOWAIT], t[CPU_USER] + t[CPU_NICE], t[CPU_SYSTEM], t[CPU_IRQ] + t[CPU_SOFTIRQ],
            t[CPU_IDLE],                 t[CPU_IOWAIT],             t[CPU_STEAL],
        };
        // The name buffer is reused for each processor, so the view passed here is good only until
        // the next pass.
        w.AddInstance(NumberName(cpu.Number, name));
        for (int i = 0; i < CPU_COUNTERS; ++i) {
            w.Put(std::size_t(i), v[i]);
            total[i] += v[i];
        }
    }
    // The mean of the processors, so that "_Total" reads like one of them.
    const int64_t count = int64_t(cpu_.Cpus().size());
    w.AddInstance(kTotal);
    // Four processors with 400 units in total give 100. The division drops the remainder, and an
    // empty processor list gives 0.
    for (int i = 0; i < CPU_COUNTERS; ++i)
        w.Put(std::size_t(i), count ? total[i] / count : 0);
    w.EndObject();
}

void Collectors::WriteObjects(PerfBlockWriter& w, const BlockContext& c)
{
    // The count from Found is taken after this scan. WriteProcess calls Refresh on the same table
    // because it needs the details of each process.
    if (!processes_.Scan(c.Serial))
        return;
    load_.Refresh(c.Serial);
    ipc_.Refresh(c.Serial);
    const bool handles = fileNr_.Refresh(c.Serial);
    // OBJ_FILE_HANDLES is both the index of the last counter and the number of counters before it,
    // so it serves as the shorter length. The Put below has the same condition, because without
    // handles that counter is not defined in the object.
    w.BeginObject(TITLE_OBJECTS, std::span(kObjectsCounters).first(handles ? OBJ_COUNTERS : OBJ_FILE_HANDLES), false,
                  c.Time100ns, k100nsPerSecond);
    w.Put(OBJ_PROCESSES, int64_t(processes_.Found()));
    w.Put(OBJ_THREADS, int64_t(load_.Tasks));
    w.Put(OBJ_SEMAPHORES, ipc_.Semaphores);
    w.Put(OBJ_MUTEXES, ipc_.Locks);
    w.Put(OBJ_SECTIONS, ipc_.Sections);
    if (handles)
        w.Put(OBJ_FILE_HANDLES, int64_t(fileNr_.Allocated));
    w.EndObject();
}

void Collectors::WriteNetworkInterface(PerfBlockWriter& w, const BlockContext& c)
{
    if (!network_.Refresh(c.Serial))
        return;
    w.BeginObject(TITLE_NETWORK_INTERFACE, kNetworkCounters, true, c.Time100ns, k100nsPerSecond);
    // There is no "_Total" instance here. Both directions are added per interface, so 700 bytes
    // received and 300 sent give a total of 1000.
    for (const NetInterface& n : network_.Interfaces()) {
        const auto& v = n.Value;
        w.AddInstance(n.Name);
        w.Put(NIC_RECEIVED, v[NET_RX_BYTES]);
        w.Put(NIC_SENT, v[NET_TX_BYTES]);
        w.Put(NIC_TOTAL, v[NET_RX_BYTES] + v[NET_TX_BYTES]);
        w.Put(NIC_PACKETS_RECEIVED, v[NET_RX_PACKETS]);
        w.Put(NIC_PACKETS_SENT, v[NET_TX_PACKETS]);
        w.Put(NIC_PACKETS, v[NET_RX_PACKETS] + v[NET_TX_PACKETS]);
        w.Put(NIC_BANDWIDTH, n.BitsPerSecond);
        w.Put(NIC_RECEIVE_ERRORS, v[NET_RX_ERRORS]);
        w.Put(NIC_SEND_ERRORS, v[NET_TX_ERRORS]);
        w.Put(NIC_RECEIVE_DROPS, v[NET_RX_DROPPED]);
        w.Put(NIC_SEND_DROPS, v[NET_TX_DROPPED]);
    }
    w.EndObject();
}

void Collectors::WritePagingFile(PerfBlockWriter& w, const BlockContext& c)
{
    if (!swaps_.Refresh(c.Serial))
        return;
    w.BeginObject(TITLE_PAGING_FILE, kPagingFileCounters, true, c.Time100ns, k100nsPerSecond);
    int64_t used = 0, size = 0;
    // Used and size are put twice: first as the pair for the percentage, then as plain byte
    // counts. Without any swap area, only "_Total" is written, with zeros.
    const auto put = [&w](int64_t u, int64_t s) {
        w.Put(SWAP_USAGE, u);
        w.Put(SWAP_USAGE_BASE, s);
        w.Put(SWAP_USED, u);
        w.Put(SWAP_SIZE, s);
    };
    for (const SwapArea& area : swaps_.Areas()) {
        w.AddInstance(area.Name);
        put(area.Used, area.Size);
        used += area.Used;
        size += area.Size;
    }
    w.AddInstance(kTotal);
    put(used, size);
    w.EndObject();
}

} // namespace sorvane::perf
