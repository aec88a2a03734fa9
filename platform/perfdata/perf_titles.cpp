/*
 * Builds the two title lists at compile time from one table, so a name and its help text cannot
 * get out of step. The table is first checked for odd, repeated or unnamed entries; then one pass
 * adds up the exact length of a list and a second fills an array of that length. Both passes must
 * count digits, text and terminators alike. The two public functions only hand out views of the
 * finished arrays, so a call allocates nothing and needs no lock.
 */
#include "perf_titles.h"

#include <array>
#include <cstddef>

namespace sorvane {

namespace {

// One row of the table. The texts are views of string literals, which live as long as the program.
struct TitleEntry {
    // The name's index; the help index is not stored but derived with PerfHelpIndex.
    uint32_t index;
    std::string_view name;
    std::string_view help;
};

// Both lists follow the order of these rows, which is not fully ascending: 20130 stands before
// 20000. A reader of the lists must not assume sorted indexes. A new title needs its enum value
// and a row here; array sizes adjust themselves.
constexpr TitleEntry kTitles[] = {
    {TITLE_SYSTEM, "System", "Counters of the system as a whole: up time, scheduling, load."},
    {TITLE_MEMORY, "Memory", "Physical and committed memory, caches and paging."},
    {TITLE_PROCESSOR_TIME, "% Processor Time",
     "Share of the time the processor was busy: everything but idle and waiting for I/O."},
    {TITLE_WORKING_SET_PEAK, "Working Set Peak", "Largest resident memory of the process, in bytes."},
    {TITLE_WORKING_SET, "Working Set", "Resident memory of the process, in bytes."},
    {TITLE_PROCESS, "Process", "One instance per running process, \"Idle\" first and \"_Total\" last."},
    {TITLE_PHYSICAL_DISK, "PhysicalDisk", "One instance per disk device, \"_Total\" last."},
    {TITLE_LOGICAL_DISK, "LogicalDisk", "One instance per local drive (mount point), \"_Total\" last."},
    {TITLE_PROCESSOR, "Processor", "One instance per online processor, \"_Total\" (their mean) last."},
    {TITLE_PROCESSES, "Processes", "Number of processes."},
    {TITLE_THREADS, "Threads", "Number of threads of all processes."},
    {TITLE_SEMAPHORES, "Semaphores", "System V semaphore sets and POSIX named semaphores."},
    {TITLE_MUTEXES, "Mutexes", "File locks held in the system."},
    {TITLE_SECTIONS, "Sections", "System V shared memory segments and POSIX shared memory objects."},
    {TITLE_OBJECTS, "Objects", "Counts of kernel objects."},
    {TITLE_BYTES_RECEIVED, "Bytes Received/sec", "Rate of bytes received on the interface."},
    {TITLE_BYTES_SENT, "Bytes Sent/sec", "Rate of bytes sent on the interface."},
    {TITLE_NETWORK_INTERFACE, "Network Interface", "One instance per network interface."},
    {TITLE_CURRENT_BANDWIDTH, "Current Bandwidth", "Link speed of the interface in bits per second; 0 when unknown."},
    {TITLE_SYSTEM_UP_TIME, "System Up Time", "Time since the system started, in seconds."},
    {TITLE_THREAD_COUNT, "Thread Count", "Number of threads of the process."},
    {TITLE_PAGING_FILE, "Paging File", "One instance per swap area, \"_Total\" last."},
    {TITLE_ID_PROCESS, "ID Process", "Process identifier."},
    {TITLE_HANDLE_COUNT, "Handle Count", "Number of open file descriptors."},
    {TITLE_FILE_HANDLES, "File Handles", "Open files of the whole system: the file handles the kernel has allocated."},

    {TITLE_USER_TIME, "% User Time", "Share of the time spent in user mode (niced time included)."},
    {TITLE_PRIVILEGED_TIME, "% Privileged Time", "Share of the time spent in kernel mode."},
    {TITLE_INTERRUPT_TIME, "% Interrupt Time", "Share of the time spent serving interrupts and soft interrupts."},
    {TITLE_IDLE_TIME, "% Idle Time", "Share of the time the processor was idle."},
    {TITLE_IO_WAIT_TIME, "% IO Wait Time", "Share of the time the processor was idle while I/O was outstanding."},
    {TITLE_STEAL_TIME, "% Steal Time", "Share of the time the hypervisor gave this processor to others."},

    {TITLE_CONTEXT_SWITCHES, "Context Switches/sec", "Rate of context switches."},
    {TITLE_INTERRUPTS, "Interrupts/sec", "Rate of hardware interrupts."},
    {TITLE_PROCESSES_CREATED, "Processes Created/sec", "Rate of new processes and threads."},
    {TITLE_PROCESSOR_QUEUE_LENGTH, "Processor Queue Length", "Number of runnable threads."},
    {TITLE_BLOCKED_PROCESSES, "Blocked Processes", "Number of threads blocked waiting for I/O."},
    {TITLE_LOAD_AVERAGE_1, "Load Average 1 min", "Mean number of runnable and waiting threads over one minute."},
    {TITLE_LOAD_AVERAGE_5, "Load Average 5 min", "Mean number of runnable and waiting threads over five minutes."},
    {TITLE_LOAD_AVERAGE_15, "Load Average 15 min", "Mean number of runnable and waiting threads over fifteen minutes."},

    {TITLE_AVAILABLE_BYTES, "Available Bytes", "Memory available for new work without swapping, in bytes."},
    {TITLE_TOTAL_BYTES, "Total Bytes", "Physical memory, in bytes."},
    {TITLE_FREE_BYTES, "Free Bytes", "Unused physical memory, in bytes."},
    {TITLE_CACHE_BYTES, "Cache Bytes", "Memory of the page cache, in bytes."},
    {TITLE_BUFFER_BYTES, "Buffer Bytes", "Memory of block device buffers, in bytes."},
    {TITLE_COMMITTED_BYTES, "Committed Bytes", "Memory promised to all processes, in bytes."},
    {TITLE_COMMIT_LIMIT, "Commit Limit", "Memory that can be promised under strict overcommit, in bytes."},
    {TITLE_COMMITTED_IN_USE, "% Committed Bytes In Use", "Committed bytes as a share of the commit limit."},
    {TITLE_PAGE_FAULTS, "Page Faults/sec", "Rate of page faults."},
    {TITLE_MAJOR_PAGE_FAULTS, "Major Page Faults/sec", "Rate of page faults that had to read from disk."},
    {TITLE_PAGES_SWAPPED_IN, "Pages Swapped In/sec", "Rate of pages read from swap."},
    {TITLE_PAGES_SWAPPED_OUT, "Pages Swapped Out/sec", "Rate of pages written to swap."},

    {TITLE_CREATING_PROCESS_ID, "Creating Process ID", "Identifier of the parent process."},
    {TITLE_VIRTUAL_BYTES, "Virtual Bytes", "Size of the address space of the process, in bytes."},
    {TITLE_PRIORITY_BASE, "Priority Base", "Nice value of the process (-20 to 19)."},
    {TITLE_ELAPSED_TIME, "Elapsed Time", "Time since the process started, in seconds."},

    {TITLE_DISK_TIME, "% Disk Time", "Share of the time the disk was busy."},
    {TITLE_DISK_READS, "Disk Reads/sec", "Rate of completed reads."},
    {TITLE_DISK_WRITES, "Disk Writes/sec", "Rate of completed writes."},
    {TITLE_DISK_READ_BYTES, "Disk Read Bytes/sec", "Rate of bytes read."},
    {TITLE_DISK_WRITE_BYTES, "Disk Write Bytes/sec", "Rate of bytes written."},
    {TITLE_DISK_QUEUE_LENGTH, "Avg. Disk Queue Length", "Mean number of requests in flight."},
    {TITLE_CURRENT_DISK_QUEUE, "Current Disk Queue Length", "Number of requests in flight now."},
    {TITLE_FREE_SPACE, "% Free Space", "Space available to users as a share of the drive's size."},
    {TITLE_FREE_MEGABYTES, "Free Megabytes", "Space available to users, in MiB."},

    {TITLE_BYTES_TOTAL, "Bytes Total/sec", "Rate of bytes sent and received."},
    {TITLE_PACKETS, "Packets/sec", "Rate of packets sent and received."},
    {TITLE_PACKETS_RECEIVED, "Packets Received/sec", "Rate of packets received."},
    {TITLE_PACKETS_SENT, "Packets Sent/sec", "Rate of packets sent."},
    {TITLE_PACKETS_RECEIVED_ERRORS, "Packets Received Errors", "Received packets with errors since the interface came up."},
    {TITLE_PACKETS_OUTBOUND_ERRORS, "Packets Outbound Errors", "Packets that could not be sent because of errors."},
    {TITLE_PACKETS_RECEIVED_DISCARDED, "Packets Received Discarded", "Received packets that were dropped."},
    {TITLE_PACKETS_OUTBOUND_DISCARDED, "Packets Outbound Discarded", "Outgoing packets that were dropped."},

    {TITLE_USAGE, "% Usage", "Used share of the swap area."},
    {TITLE_USAGE_BYTES, "Usage Bytes", "Used space of the swap area, in bytes."},
    {TITLE_SIZE_BYTES, "Size Bytes", "Size of the swap area, in bytes."},
};

// Compares each row with the ones before it, so every pair is tested once. The quadratic cost
// falls on the compiler alone.
constexpr bool TitlesWellFormed()
{
    for (std::size_t i = 0; i < std::size(kTitles); ++i) {
        // An odd index could collide with the help index of another title: 231 already belongs to
        // the help of 230. An empty name would put an empty string in the middle of the names,
        // where a reader takes it for the end of the list.
        if (kTitles[i].index % 2 != 0 || kTitles[i].name.empty())
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kTitles[i].index == kTitles[j].index)
                return false;
    }
    return true;
}
static_assert(TitlesWellFormed(), "title indexes must be even and unique");

// Decimal digits of n, without a sign or leading zeros. Zero skips the loop and counts as one
// digit; 20130 is divided four times and gives 5.
constexpr std::size_t Digits(uint32_t n)
{
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Length in chars of one list, terminators included. It has to mirror the steps of BuildList: too
// small a result would make the fill run past the array, which fails to compile, and too large a
// one would leave extra zeros at the end.
constexpr std::size_t ListSize(bool help)
{
    std::size_t size = 1;  // the closing empty string
    for (const TitleEntry& e : kTitles) {
        const uint32_t index = help ? PerfHelpIndex(e.index) : e.index;
        // Each of the two strings brings its own terminator. The name entry for 230 takes 3 + 1 +
        // 7 + 1 = 12 chars: "230", zero, "Process", zero.
        size += Digits(index) + 1 + (help ? e.help : e.name).size() + 1;
    }
    return size;
}

// Help is a template parameter because the array's size must be a constant expression, which a
// function parameter could not supply.
template <bool Help>
constexpr auto BuildList()
{
    // Zero-filled from the start: the code below writes no terminators, it steps over places that
    // are already zero.
    std::array<char, ListSize(Help)> list{};
    std::size_t at = 0;
    for (const TitleEntry& e : kTitles) {
        const uint32_t index = Help ? PerfHelpIndex(e.index) : e.index;
        const std::size_t digits = Digits(index);
        // Digits come out lowest first, so they are stored from right to left. For 230 at position
        // 0, '0' goes to 2, '3' to 1 and '2' to 0.
        for (std::size_t d = 0, n = index; d < digits; ++d, n /= 10)
            list[at + digits - 1 - d] = char('0' + n % 10);
        // Passes the digits and the zero after them.
        at += digits + 1;
        for (char c : Help ? e.help : e.name)
            list[at++] = c;
        // Leaves the zero that ends the text. After the last row, at points to the final char,
        // whose zero is the closing empty string.
        ++at;
    }
    return list;
}

// Being constexpr, the lists are ready before any dynamic initialization runs, so static
// constructors elsewhere may read them.
constexpr auto kNameList = BuildList<false>();
constexpr auto kHelpList = BuildList<true>();

} // namespace

// The view spans the whole list with its inner zeros and the closing one. Pass its size along:
// taken as a plain C string, the data would end after the first index, "2".
std::string_view PerfCounterTitles() { return {kNameList.data(), kNameList.size()}; }
// Same layout and row order as the names, with odd indexes: the first pair is "3" and the help
// text of System.
std::string_view PerfHelpTitles() { return {kHelpList.data(), kHelpList.size()}; }

} // namespace sorvane
