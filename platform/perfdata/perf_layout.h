// The binary performance-data block: a data block header, then object types,
// each with its counter definitions and either one counter block or a list
// of instances, each instance followed by its counter block.
//
// The structures are our own and byte-exact: every record is packed (so a
// reader may point at any offset without alignment faults) and every offset is
// pinned below. Lengths are in bytes and relative to the record they belong
// to; all numbers are little-endian. Writers keep every record at an offset
// that is a multiple of 8; readers must not rely on that.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvane {

#pragma pack(push, 1)

// Calendar time in UTC, as whole fields.
struct PerfSystemTime {
    uint16_t Year;
    uint16_t Month;
    uint16_t DayOfWeek;
    uint16_t Day;
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
    uint16_t Milliseconds;
};

struct PerfDataBlock {
    char16_t Signature[4];        // u"PERF"
    uint32_t LittleEndian;        // 1
    uint32_t Version;
    uint32_t Revision;
    uint32_t TotalByteLength;     // the whole block
    uint32_t HeaderLength;        // this header and the system name: the first object starts here
    uint32_t NumObjectTypes;
    int32_t DefaultObject;
    PerfSystemTime SystemTime;
    uint32_t Reserved;            // keeps the times 8-aligned
    int64_t PerfTime;             // in PerfFreq units
    int64_t PerfFreq;             // counts per second
    int64_t PerfTime100nSec;      // in 100 ns units
    uint32_t SystemNameLength;    // bytes, with the terminating null
    uint32_t SystemNameOffset;    // from the start of the block
};

struct PerfObjectType {
    uint32_t TotalByteLength;     // the object with its definitions, instances and counter blocks
    uint32_t DefinitionLength;    // this record and the counter definitions
    uint32_t HeaderLength;        // this record: the first counter definition starts here
    uint32_t ObjectNameTitleIndex;
    uint32_t ObjectNameTitle;     // unused, 0
    uint32_t ObjectHelpTitleIndex;
    uint32_t ObjectHelpTitle;     // unused, 0
    uint32_t DetailLevel;
    uint32_t NumCounters;
    int32_t DefaultCounter;
    int32_t NumInstances;         // PERF_NO_INSTANCES for an object without instances
    uint32_t CodePage;            // 0: instance names are UTF-16
    int64_t PerfTime;             // the object's own time, in PerfFreq units
    int64_t PerfFreq;
};

struct PerfCounterDefinition {
    uint32_t ByteLength;          // this record
    uint32_t CounterNameTitleIndex;
    uint32_t CounterNameTitle;    // unused, 0
    uint32_t CounterHelpTitleIndex;
    uint32_t CounterHelpTitle;    // unused, 0
    int32_t DefaultScale;         // power of ten applied for display
    uint32_t DetailLevel;
    uint32_t CounterType;
    uint32_t CounterSize;         // bytes of the value
    uint32_t CounterOffset;       // from the start of the counter block
};

struct PerfInstanceDefinition {
    uint32_t ByteLength;          // this record and its name, padded: the counter block starts here
    uint32_t ParentObjectTitleIndex;
    uint32_t ParentObjectInstance;
    int32_t UniqueID;             // PERF_NO_UNIQUE_ID
    uint32_t NameOffset;          // from the start of this record
    uint32_t NameLength;          // bytes of the UTF-16 name with its terminating null
};

struct PerfCounterBlock {
    uint32_t ByteLength;          // this record and the values that follow
};

#pragma pack(pop)

static_assert(sizeof(PerfSystemTime) == 16);
static_assert(offsetof(PerfDataBlock, LittleEndian) == 8);
static_assert(offsetof(PerfDataBlock, TotalByteLength) == 20);
static_assert(offsetof(PerfDataBlock, HeaderLength) == 24);
static_assert(offsetof(PerfDataBlock, NumObjectTypes) == 28);
static_assert(offsetof(PerfDataBlock, DefaultObject) == 32);
static_assert(offsetof(PerfDataBlock, SystemTime) == 36);
static_assert(offsetof(PerfDataBlock, PerfTime) == 56);
static_assert(offsetof(PerfDataBlock, PerfFreq) == 64);
static_assert(offsetof(PerfDataBlock, PerfTime100nSec) == 72);
static_assert(offsetof(PerfDataBlock, SystemNameLength) == 80);
static_assert(offsetof(PerfDataBlock, SystemNameOffset) == 84);
static_assert(sizeof(PerfDataBlock) == 88);

static_assert(offsetof(PerfObjectType, DefinitionLength) == 4);
static_assert(offsetof(PerfObjectType, HeaderLength) == 8);
static_assert(offsetof(PerfObjectType, ObjectNameTitleIndex) == 12);
static_assert(offsetof(PerfObjectType, ObjectHelpTitleIndex) == 20);
static_assert(offsetof(PerfObjectType, DetailLevel) == 28);
static_assert(offsetof(PerfObjectType, NumCounters) == 32);
static_assert(offsetof(PerfObjectType, DefaultCounter) == 36);
static_assert(offsetof(PerfObjectType, NumInstances) == 40);
static_assert(offsetof(PerfObjectType, CodePage) == 44);
static_assert(offsetof(PerfObjectType, PerfTime) == 48);
static_assert(offsetof(PerfObjectType, PerfFreq) == 56);
static_assert(sizeof(PerfObjectType) == 64);

static_assert(offsetof(PerfCounterDefinition, CounterNameTitleIndex) == 4);
static_assert(offsetof(PerfCounterDefinition, CounterHelpTitleIndex) == 12);
static_assert(offsetof(PerfCounterDefinition, DefaultScale) == 20);
static_assert(offsetof(PerfCounterDefinition, DetailLevel) == 24);
static_assert(offsetof(PerfCounterDefinition, CounterType) == 28);
static_assert(offsetof(PerfCounterDefinition, CounterSize) == 32);
static_assert(offsetof(PerfCounterDefinition, CounterOffset) == 36);
static_assert(sizeof(PerfCounterDefinition) == 40);

static_assert(offsetof(PerfInstanceDefinition, ParentObjectTitleIndex) == 4);
static_assert(offsetof(PerfInstanceDefinition, ParentObjectInstance) == 8);
static_assert(offsetof(PerfInstanceDefinition, UniqueID) == 12);
static_assert(offsetof(PerfInstanceDefinition, NameOffset) == 16);
static_assert(offsetof(PerfInstanceDefinition, NameLength) == 20);
static_assert(sizeof(PerfInstanceDefinition) == 24);

static_assert(sizeof(PerfCounterBlock) == 4);

inline constexpr int32_t PERF_NO_INSTANCES = -1;
inline constexpr int32_t PERF_NO_UNIQUE_ID = -1;
inline constexpr uint32_t PERF_DETAIL_NOVICE = 100;

// --- counter type words ---------------------------------------------------------
//
// A counter's type is a set of bit groups: size, type, subtype, time base,
// modifiers and display.

inline constexpr uint32_t PERF_SIZE_MASK = 0x00000300;
inline constexpr uint32_t PERF_SIZE_DWORD = 0x00000000;
inline constexpr uint32_t PERF_SIZE_LARGE = 0x00000100;
inline constexpr uint32_t PERF_SIZE_ZERO = 0x00000200;
inline constexpr uint32_t PERF_SIZE_VARIABLE_LEN = 0x00000300;

inline constexpr uint32_t PERF_TYPE_MASK = 0x00000C00;
inline constexpr uint32_t PERF_TYPE_NUMBER = 0x00000000;
inline constexpr uint32_t PERF_TYPE_COUNTER = 0x00000400;
inline constexpr uint32_t PERF_TYPE_TEXT = 0x00000800;
inline constexpr uint32_t PERF_TYPE_ZERO = 0x00000C00;

inline constexpr uint32_t PERF_NUMBER_MASK = 0x00030000;
inline constexpr uint32_t PERF_NUMBER_HEX = 0x00000000;
inline constexpr uint32_t PERF_NUMBER_DECIMAL = 0x00010000;
inline constexpr uint32_t PERF_NUMBER_DEC_1000 = 0x00020000;

inline constexpr uint32_t PERF_COUNTER_MASK = 0x00070000;
inline constexpr uint32_t PERF_COUNTER_VALUE = 0x00000000;
inline constexpr uint32_t PERF_COUNTER_RATE = 0x00010000;
inline constexpr uint32_t PERF_COUNTER_FRACTION = 0x00020000;
inline constexpr uint32_t PERF_COUNTER_BASE = 0x00030000;
inline constexpr uint32_t PERF_COUNTER_ELAPSED = 0x00040000;
inline constexpr uint32_t PERF_COUNTER_QUEUELEN = 0x00050000;
inline constexpr uint32_t PERF_COUNTER_HISTOGRAM = 0x00060000;
inline constexpr uint32_t PERF_COUNTER_PRECISION = 0x00070000;

inline constexpr uint32_t PERF_TEXT_MASK = 0x00010000;
inline constexpr uint32_t PERF_TEXT_UNICODE = 0x00000000;
inline constexpr uint32_t PERF_TEXT_ASCII = 0x00010000;

inline constexpr uint32_t PERF_TIMER_MASK = 0x00300000;
inline constexpr uint32_t PERF_TIMER_TICK = 0x00000000;
inline constexpr uint32_t PERF_TIMER_100NS = 0x00100000;
inline constexpr uint32_t PERF_OBJECT_TIMER = 0x00200000;

inline constexpr uint32_t PERF_DELTA_COUNTER = 0x00400000;
inline constexpr uint32_t PERF_DELTA_BASE = 0x00800000;
inline constexpr uint32_t PERF_INVERSE_COUNTER = 0x01000000;
inline constexpr uint32_t PERF_MULTI_COUNTER = 0x02000000;

inline constexpr uint32_t PERF_DISPLAY_MASK = 0x30000000;
inline constexpr uint32_t PERF_DISPLAY_NO_SUFFIX = 0x00000000;
inline constexpr uint32_t PERF_DISPLAY_PER_SEC = 0x10000000;
inline constexpr uint32_t PERF_DISPLAY_PERCENT = 0x20000000;
inline constexpr uint32_t PERF_DISPLAY_SECONDS = 0x30000000;
inline constexpr uint32_t PERF_DISPLAY_NOSHOW = 0x40000000;

// The composed types the provider and the tests use.
inline constexpr uint32_t PERF_COUNTER_RAWCOUNT_HEX = PERF_SIZE_DWORD | PERF_TYPE_NUMBER | PERF_NUMBER_HEX;
inline constexpr uint32_t PERF_COUNTER_RAWCOUNT = PERF_SIZE_DWORD | PERF_TYPE_NUMBER | PERF_NUMBER_DECIMAL;
inline constexpr uint32_t PERF_COUNTER_LARGE_RAWCOUNT = PERF_SIZE_LARGE | PERF_TYPE_NUMBER | PERF_NUMBER_DECIMAL;
inline constexpr uint32_t PERF_COUNTER_LARGE_RAWCOUNT_DEC_1000 = PERF_SIZE_LARGE | PERF_TYPE_NUMBER | PERF_NUMBER_DEC_1000;
inline constexpr uint32_t PERF_COUNTER_COUNTER =
    PERF_SIZE_DWORD | PERF_TYPE_COUNTER | PERF_COUNTER_RATE | PERF_TIMER_TICK | PERF_DELTA_COUNTER | PERF_DISPLAY_PER_SEC;
inline constexpr uint32_t PERF_COUNTER_BULK_COUNT =
    PERF_SIZE_LARGE | PERF_TYPE_COUNTER | PERF_COUNTER_RATE | PERF_TIMER_TICK | PERF_DELTA_COUNTER | PERF_DISPLAY_PER_SEC;
inline constexpr uint32_t PERF_100NSEC_TIMER =
    PERF_SIZE_LARGE | PERF_TYPE_COUNTER | PERF_COUNTER_RATE | PERF_TIMER_100NS | PERF_DELTA_COUNTER | PERF_DISPLAY_PERCENT;
inline constexpr uint32_t PERF_100NSEC_TIMER_INV = PERF_100NSEC_TIMER | PERF_INVERSE_COUNTER;
inline constexpr uint32_t PERF_COUNTER_100NS_QUEUELEN_TYPE =
    PERF_SIZE_LARGE | PERF_TYPE_COUNTER | PERF_COUNTER_QUEUELEN | PERF_TIMER_100NS | PERF_DELTA_COUNTER | PERF_DISPLAY_NO_SUFFIX;
inline constexpr uint32_t PERF_ELAPSED_TIME =
    PERF_SIZE_LARGE | PERF_TYPE_COUNTER | PERF_COUNTER_ELAPSED | PERF_OBJECT_TIMER | PERF_DISPLAY_SECONDS;
inline constexpr uint32_t PERF_LARGE_RAW_FRACTION = PERF_SIZE_LARGE | PERF_TYPE_COUNTER | PERF_COUNTER_FRACTION | PERF_DISPLAY_PERCENT;
inline constexpr uint32_t PERF_LARGE_RAW_BASE = PERF_SIZE_LARGE | PERF_TYPE_COUNTER | PERF_COUNTER_BASE | PERF_DISPLAY_NOSHOW;
inline constexpr uint32_t PERF_COUNTER_TEXT = PERF_SIZE_VARIABLE_LEN | PERF_TYPE_TEXT | PERF_TEXT_UNICODE;
inline constexpr uint32_t PERF_COUNTER_NODATA = PERF_SIZE_ZERO | PERF_DISPLAY_NOSHOW;

static_assert(PERF_COUNTER_COUNTER == 0x10410400);
static_assert(PERF_100NSEC_TIMER_INV == 0x21510500);
static_assert(PERF_ELAPSED_TIME == 0x30240500);
static_assert(PERF_LARGE_RAW_BASE == 0x40030500);

// Bytes a counter of this type occupies in a counter block; a variable-length
// counter occupies its definition's CounterSize.
constexpr uint32_t PerfValueSize(uint32_t counterType, uint32_t variableSize = 0)
{
    switch (counterType & PERF_SIZE_MASK) {
    case PERF_SIZE_DWORD:
        return 4;
    case PERF_SIZE_LARGE:
        return 8;
    case PERF_SIZE_ZERO:
        return 0;
    default:
        return variableSize;
    }
}

} // namespace sorvane
