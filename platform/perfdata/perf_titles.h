// Title indexes of the performance objects and counters, and the compiled-in
// title lists that name them.
//
// A name has an even index and its help text the next odd one. Indexes that
// other components rely on keep their long-standing numbers; counters that
// exist only on Linux use even numbers from 20000.
#pragma once

#include <cstdint>
#include <string_view>

namespace sorvane {

enum PerfTitle : uint32_t {
    // objects
    TITLE_SYSTEM = 2,
    TITLE_MEMORY = 4,
    TITLE_PROCESS = 230,
    TITLE_PHYSICAL_DISK = 234,
    TITLE_LOGICAL_DISK = 236,
    TITLE_PROCESSOR = 238,
    TITLE_OBJECTS = 260,
    TITLE_NETWORK_INTERFACE = 510,
    TITLE_PAGING_FILE = 700,

    // counters with fixed numbers
    TITLE_PROCESSOR_TIME = 6,
    TITLE_WORKING_SET_PEAK = 178,
    TITLE_WORKING_SET = 180,
    TITLE_PROCESSES = 248,
    TITLE_THREADS = 250,
    TITLE_SEMAPHORES = 254,
    TITLE_MUTEXES = 256,
    TITLE_SECTIONS = 258,
    TITLE_BYTES_RECEIVED = 264,
    TITLE_BYTES_SENT = 506,
    TITLE_CURRENT_BANDWIDTH = 520,
    TITLE_SYSTEM_UP_TIME = 674,
    TITLE_THREAD_COUNT = 680,
    TITLE_ID_PROCESS = 784,
    TITLE_HANDLE_COUNT = 952,

    // Linux counters
    TITLE_USER_TIME = 20000,
    TITLE_PRIVILEGED_TIME = 20002,
    TITLE_INTERRUPT_TIME = 20004,
    TITLE_IDLE_TIME = 20006,
    TITLE_IO_WAIT_TIME = 20008,
    TITLE_STEAL_TIME = 20010,

    TITLE_CONTEXT_SWITCHES = 20020,
    TITLE_INTERRUPTS = 20022,
    TITLE_PROCESSES_CREATED = 20024,
    TITLE_PROCESSOR_QUEUE_LENGTH = 20026,
    TITLE_BLOCKED_PROCESSES = 20028,
    TITLE_LOAD_AVERAGE_1 = 20030,
    TITLE_LOAD_AVERAGE_5 = 20032,
    TITLE_LOAD_AVERAGE_15 = 20034,

    TITLE_AVAILABLE_BYTES = 20040,
    TITLE_TOTAL_BYTES = 20042,
    TITLE_FREE_BYTES = 20044,
    TITLE_CACHE_BYTES = 20046,
    TITLE_BUFFER_BYTES = 20048,
    TITLE_COMMITTED_BYTES = 20050,
    TITLE_COMMIT_LIMIT = 20052,
    TITLE_COMMITTED_IN_USE = 20054,
    TITLE_PAGE_FAULTS = 20056,
    TITLE_MAJOR_PAGE_FAULTS = 20058,
    TITLE_PAGES_SWAPPED_IN = 20060,
    TITLE_PAGES_SWAPPED_OUT = 20062,

    TITLE_CREATING_PROCESS_ID = 20070,
    TITLE_VIRTUAL_BYTES = 20072,
    TITLE_PRIORITY_BASE = 20074,
    TITLE_ELAPSED_TIME = 20076,

    TITLE_DISK_TIME = 20080,
    TITLE_DISK_READS = 20082,
    TITLE_DISK_WRITES = 20084,
    TITLE_DISK_READ_BYTES = 20086,
    TITLE_DISK_WRITE_BYTES = 20088,
    TITLE_DISK_QUEUE_LENGTH = 20090,
    TITLE_CURRENT_DISK_QUEUE = 20092,
    TITLE_FREE_SPACE = 20094,
    TITLE_FREE_MEGABYTES = 20096,

    TITLE_BYTES_TOTAL = 20100,
    TITLE_PACKETS = 20102,
    TITLE_PACKETS_RECEIVED = 20104,
    TITLE_PACKETS_SENT = 20106,
    TITLE_PACKETS_RECEIVED_ERRORS = 20108,
    TITLE_PACKETS_OUTBOUND_ERRORS = 20110,
    TITLE_PACKETS_RECEIVED_DISCARDED = 20112,
    TITLE_PACKETS_OUTBOUND_DISCARDED = 20114,

    TITLE_USAGE = 20120,
    TITLE_USAGE_BYTES = 20122,
    TITLE_SIZE_BYTES = 20124,

    TITLE_FILE_HANDLES = 20130,
};

// The help text of a title is one index above its name.
constexpr uint32_t PerfHelpIndex(uint32_t titleIndex) { return titleIndex + 1; }

// The two title lists: "index\0text\0" pairs ending at an empty string.
std::string_view PerfCounterTitles();  // names
std::string_view PerfHelpTitles();     // help texts

} // namespace sorvane
