// _pulse: gathering with growth, walking with filters and cancels, reading
// values, the title tables, and refusing malformed blocks.
#include "perf_test_util.h"
#include "perf_titles.h"
#include "qm_pulse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace sorvane {
namespace {

using test::BlockSource;

// Processor with "0", "1", "2", "_Total" (counters 6 LARGE, 20000 DWORD),
// then System without instances (counters 674, 20020).
void WriteSample(BlockSource& source)
{
    // Two objects cover both layouts, one with instances and one without. Values are chosen to
    // identify themselves: 1002 is the first counter of instance 2, 2002 its second. The tests
    // compare against these exact numbers and this order.
    PerfBlockWriter w = source.Writer();
    w.BeginBlock(PerfTimes{100, 10, 1000}, u"host");
    const PerfCounterInfo processor[] = {{TITLE_PROCESSOR_TIME, PERF_100NSEC_TIMER_INV}, {TITLE_USER_TIME, PERF_COUNTER_RAWCOUNT}};
    w.BeginObject(TITLE_PROCESSOR, processor, true);
    int64_t n = 0;
    for (const char16_t* name : {u"0", u"1", u"2", u"_Total"}) {
        w.AddInstance(name);
        w.Put(0, 1000 + n);
        w.Put(1, 2000 + n);
        ++n;
    }
    w.EndObject();
    const PerfCounterInfo system[] = {{TITLE_SYSTEM_UP_TIME, PERF_ELAPSED_TIME}, {TITLE_CONTEXT_SWITCHES, PERF_COUNTER_BULK_COUNT}};
    w.BeginObject(TITLE_SYSTEM, system, false);
    w.Put(0, 3000);
    w.Put(1, 4000);
    w.EndObject();
    ASSERT_TRUE(w.EndBlock());
    source.Take(w);
}

// Everything a walk delivers, as text: "O238", "I0:0", "C6=1000" ...
struct Trail {
    // The handlers capture this object and the reader by reference, so a Trail must stay where it
    // is and outlive the walks of its reader. The answers can be changed after construction
    // because the handlers read the members at each call.
    explicit Trail(_pulse& reader)
    {
        reader.OnObject = [this](int id) {
            Events.push_back("O" + std::to_string(id));
            return ObjectAnswer;
        };
        // The event is recorded before the answer is given, so a cancelled instance still appears
        // in the trail.
        reader.OnInstance = [this, &reader](int i) {
            Events.push_back("I" + std::to_string(i) + ":" + reader.InstanceName.toStdString());
            return i == CancelInstance ? _CANCEL : _OK;
        };
        // Only the ID and a data pointer are passed in. Decoding needs the type, which comes from
        // CurrentCounter and is current during the callback.
        reader.OnCounter = [this, &reader](int id, const uint8_t* data) {
            int64_t v = 0;
            Discard(reader.GetData(reader.CurrentCounter, data, v), "checked through its effect below");
            Events.push_back("C" + std::to_string(id) + "=" + std::to_string(v));
            return CancelCounters ? _CANCEL : _OK;
        };
    }
    std::vector<std::string> Events;
    _result ObjectAnswer = _OK;
    int CancelInstance = -1;
    bool CancelCounters = false;
};

using Events = std::vector<std::string>;

TEST(Pulse, DeadReaderRefusesEverything)
{
    BlockSource source;
    WriteSample(source);
    // The second argument of 6 makes the reader dead, where the other tests leave it at its
    // default.
    _pulse reader(&source, 6);
    Trail trail(reader);
    reader.SetScope("Global");
    EXPECT_TRUE(reader.Dead());
    EXPECT_EQ(reader.Gather(), _ERROR);
    EXPECT_EQ(reader.Distribute(), _ERROR);
    EXPECT_EQ(reader.Refresh(), _ERROR);
    PerfCounterDefinition counter{};
    int64_t value = 7;
    const uint8_t data[8] = {};
    EXPECT_EQ(reader.GetData(&counter, data, value), _ERROR);
    // A refusal must not write to the output, and the source must not be queried at all, though it
    // holds a good block.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(source.Queries, 0);
    EXPECT_TRUE(trail.Events.empty());
}

TEST(Pulse, WalksEverythingInBlockOrder)
{
    BlockSource source;
    WriteSample(source);
    _pulse reader(&source);
    Trail trail(reader);
    reader.SetScope("Global");
    EXPECT_EQ(reader.Refresh(), _OK);
    EXPECT_EQ(trail.Events, (Events{"O238", "I0:0", "C6=1000", "C20000=2000", "I1:1", "C6=1001", "C20000=2001", "I2:2", "C6=1002",
                                    "C20000=2002", "I3:_Total", "C6=1003", "C20000=2003", "O2", "C674=3000", "C20020=4000"}));
    // After the walk the reader's current fields describe the last object visited. System has no
    // instances, so the pointer and name left from "_Total" must have been cleared.
    EXPECT_EQ(reader.CurrentInstance, nullptr);  // the last object has no instances
    EXPECT_TRUE(reader.InstanceName.isEmpty());
    EXPECT_EQ(int64_t{reader.DataBlock()->PerfTime100nSec}, 1000);
}

TEST(Pulse, FiltersSelectObjectsInstancesAndCounters)
{
    BlockSource source;
    WriteSample(source);
    // A filter of -1 or "" selects everything. The two instance filters add up: ID 2 with the name
    // "_Total" delivers both instance 2 and instance 3. An object is announced before its
    // instances are tested, which is why a name that matches nothing still leaves "O238".
    const struct {
        const char* what;
        int object, counter, instanceId;
        const char* instanceName;
        Events events;
    } cases[] = {
        {"object 2", 2, -1, -1, "", {"O2", "C674=3000", "C20020=4000"}},
        {"counter 6", 238, 6, -1, "", {"O238", "I0:0", "C6=1000", "I1:1", "C6=1001", "I2:2", "C6=1002", "I3:_Total", "C6=1003"}},
        {"third instance or _Total", 238, 6, 2, "_Total", {"O238", "I2:2", "C6=1002", "I3:_Total", "C6=1003"}},
        {"by name, case-sensitive", 238, 6, -1, "_total", {"O238"}},
        {"instance filters leave objects without instances alone", 2, -1, 1, "x", {"O2", "C674=3000", "C20020=4000"}},
    };
    for (const auto& c : cases) {
        // Filters stay set on a reader, so each case takes a new one.
        _pulse reader(&source);
        Trail trail(reader);
        reader.SetScope("Global");
        reader.SetObjectIDFilter(c.object);
        reader.SetCounterIDFilter(c.counter);
        reader.SetInstanceIDFilter(c.instanceId);
        reader.SetInstanceNameFilter(QString::fromLatin1(c.instanceName));
        EXPECT_EQ(reader.Refresh(), _OK) << c.what;
        EXPECT_EQ(trail.Events, c.events) << c.what;
    }
}

TEST(Pulse, CancelEndsTheInstanceTheObjectOrNothing)
{
    BlockSource source;
    WriteSample(source);
    {
        // From OnInstance: the rest of that object; the next object is walked.
        _pulse reader(&source);
        Trail trail(reader);
        // Instance 1 is announced, then its counters and instances 2 and 3 are skipped. "O2" still
        // follows but shows no counter, because the filter asks for 6 and System has none.
        trail.CancelInstance = 1;
        reader.SetScope("Global");
        reader.SetCounterIDFilter(6);
        EXPECT_EQ(reader.Refresh(), _OK);
        EXPECT_EQ(trail.Events, (Events{"O238", "I0:0", "C6=1000", "I1:1", "O2"}));
    }
    {
        // From OnCounter: the rest of that instance, or of an object without instances.
        _pulse reader(&source);
        Trail trail(reader);
        // Each instance delivers its first counter and loses its second. System has no instances,
        // so there the cancel ends the object after counter 674.
        trail.CancelCounters = true;
        reader.SetScope("Global");
        EXPECT_EQ(reader.Refresh(), _OK);
        EXPECT_EQ(trail.Events, (Events{"O238", "I0:0", "C6=1000", "I1:1", "C6=1001", "I2:2", "C6=1002", "I3:_Total", "C6=1003",
                                        "O2", "C674=3000"}));
    }
    {
        // OnObject's answer is not looked at.
        _pulse reader(&source);
        Trail trail(reader);
        trail.ObjectAnswer = _CANCEL;
        reader.SetScope("Global");
        // Counter 20020 exists only in System. Processor therefore shows its instances without
        // values, and their presence proves that the _CANCEL answered for it was ignored.
        reader.SetCounterIDFilter(20020);
        EXPECT_EQ(reader.Refresh(), _OK);
        EXPECT_EQ(trail.Events, (Events{"O238", "I0:0", "I1:1", "I2:2", "I3:_Total", "O2", "C20020=4000"}));
    }
}

TEST(Pulse, GrowsByItsStepAndKeepsTheGrownSize)
{
    BlockSource source;
    PerfBlockWriter w = source.Writer();
    w.BeginBlock({}, u"");
    // The title is repeated 250 times just to make the block large; its values don't matter here.
    std::vector<PerfCounterInfo> counters(250, PerfCounterInfo{TITLE_CONTEXT_SWITCHES, PERF_COUNTER_BULK_COUNT});
    w.BeginObject(TITLE_SYSTEM, counters, false);
    w.EndObject();
    ASSERT_TRUE(w.EndBlock());
    source.Take(w);
    // The window is part of the test: 12000 bytes must be too few and 13000 enough, or the counts
    // below would differ.
    ASSERT_GT(source.Size, 12000u);
    ASSERT_LE(source.Size, 13000u);

    _pulse reader(&source);
    reader.SetScope("2");
    EXPECT_EQ(reader.Gather(), _OK);
    // Eight refusals each enlarge the buffer, and the ninth query fits at 13000 bytes.
    EXPECT_EQ(reader.DataFaults(), 8u);
    EXPECT_EQ(reader.DataSize(), 13000u);
    EXPECT_EQ(source.Queries, 9);
    EXPECT_EQ(reader.Gather(), _OK);
    // Faults are counted per gather. The enlarged buffer is kept, so the second gather needs a
    // single query.
    EXPECT_EQ(reader.DataFaults(), 0u);
    EXPECT_EQ(source.Queries, 10);
}

TEST(Pulse, GrowthEndsAtTheCapOrWithoutAStep)
{
    BlockSource endless;
    // No buffer can satisfy this size, so only the cap ends the loop.
    endless.Size = UINT32_MAX;  // always "more data"
    _pulse capped(&endless);
    capped.SetScope("2");
    // From 2500 below the cap the buffer can grow twice; a third step would pass it. That makes
    // three queries but two faults, since a fault counts a growth and not a refusal.
    capped.SetDataSize(kPerfDataSizeCap - 2500);
    EXPECT_EQ(capped.Gather(), _ERROR);
    EXPECT_EQ(endless.Queries, 3);
    EXPECT_EQ(capped.DataFaults(), 2u);
    // A gather that gave up leaves nothing to walk.
    EXPECT_EQ(capped.Distribute(), _ERROR);

    BlockSource source;
    WriteSample(source);
    _pulse still(&source);
    still.SetScope("2");
    still.SetDataSize(16);
    // With no step the buffer would stay at 16 bytes forever, so the reader must give up after one
    // query.
    still.SetDataAdjust(0);
    EXPECT_EQ(still.Gather(), _ERROR);
    EXPECT_EQ(source.Queries, 1);
}

TEST(Pulse, FailedOrEmptyScopeGather)
{
    BlockSource source;
    WriteSample(source);
    _pulse reader(&source);
    Trail trail(reader);
    reader.SetScope("Global");
    // Set before the first gather and kept throughout, so the later walk shows System alone even
    // though the snapshot holds both objects.
    reader.SetObjectIDFilter(2);
    ASSERT_EQ(reader.Gather(), _OK);

    // An empty scope fails at once and keeps the snapshot held.
    reader.SetScope("");
    EXPECT_EQ(reader.Gather(), _ERROR);
    // Refresh goes on to walk the snapshot held although its gather is refused, and answers with
    // the result of the walk. The query count of 1 shows that the source was not asked again.
    EXPECT_EQ(reader.Refresh(), _OK);
    EXPECT_EQ(trail.Events, (Events{"O2", "C674=3000", "C20020=4000"}));
    EXPECT_EQ(source.Queries, 1);

    // A failing source leaves no snapshot to walk.
    reader.SetScope("2");
    source.Fail = true;
    EXPECT_EQ(reader.Gather(), _ERROR);
    // In contrast to the empty scope, a failure after asking the source discards the earlier
    // snapshot.
    EXPECT_EQ(reader.DataBlock(), nullptr);
    EXPECT_EQ(reader.Distribute(), _ERROR);
}

TEST(Pulse, GetDataBySizeBits)
{
    BlockSource source;
    _pulse reader(&source);
    // The pattern exposes sign and width errors. Four bytes must read as unsigned 4294967295 and
    // not -1; eight bytes, low byte first, give 0x80000001FFFFFFFF, negative as a signed number.
    const uint8_t bytes[8] = {0xff, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 0x80};
    const struct {
        uint32_t type;
        _result result;
        int64_t value;
    } cases[] = {
        {PERF_COUNTER_RAWCOUNT, _OK, 4294967295LL},
        {PERF_COUNTER_LARGE_RAWCOUNT, _OK, int64_t(0x80000001FFFFFFFFULL)},
        {PERF_COUNTER_NODATA, _OK, 0},
        {PERF_COUNTER_TEXT, _ERROR, 0},
    };
    for (const auto& c : cases) {
        PerfCounterDefinition counter{};
        counter.CounterType = c.type;
        // Starting from -5 shows that the value is written even when the call fails: an
        // unsupported size answers _ERROR and still sets 0.
        int64_t value = -5;
        EXPECT_EQ(reader.GetData(&counter, bytes, value), c.result) << std::hex << c.type;
        EXPECT_EQ(value, c.value) << std::hex << c.type;
    }
    int64_t untouched = 9;
    // A null counter is refused earlier, before the value is touched.
    EXPECT_EQ(reader.GetData(nullptr, bytes, untouched), _ERROR);
    EXPECT_EQ(untouched, 9);
}

TEST(Pulse, TitleTables)
{
    _scache table;
    // Pairs of number and title, each ended by a zero byte, with an empty string closing the list.
    // The literal is split before 12 and 7 because "\012" and "\07" would be read as octal
    // escapes. The length passed on leaves out the terminator the compiler adds.
    static constexpr char kList[] = "5\0five\0x\0not a number\0-3\0minus\0" "12\0twelve\0\0" "7\0after end\0";
    KERNEL_LoadTitles(table, std::string_view(kList, sizeof kList - 1));
    EXPECT_EQ(table.Get(5), "five");
    // "x" and "-3" both land at index 0, so the later title replaces "not a number".
    EXPECT_EQ(table.Get(0), "minus");  // not numbers and negative numbers count as 0
    EXPECT_EQ(table.Get(12), "twelve");
    EXPECT_EQ(table.Get(7), "");       // after the closing empty string
    EXPECT_EQ(table.Capacity(), 105);  // grown to index + 100 at the first store
    EXPECT_EQ(table.Get(-1), "");
    EXPECT_EQ(table.Get(105), "");
    // The 16 bytes stop right after the last letter. A title ended by the end of the data and not
    // by a zero byte is still stored.
    KERNEL_LoadTitles(table, std::string_view("200\0unterminated", 16));
    EXPECT_EQ(table.Get(200), "unterminated");

    // The title tables are shared beyond this test, so it empties them first to show the
    // difference and leaves them loaded.
    FreePerformanceNamesCache();
    EXPECT_EQ(_pulse::GetName(238), "");
    ASSERT_EQ(LoadPerformanceNamesCache(), _OK);
    ASSERT_EQ(LoadPerformanceHelpsCache(), _OK);
    EXPECT_EQ(_pulse::GetName(238), "Processor");
    EXPECT_EQ(_pulse::GetName(6), "% Processor Time");
    EXPECT_EQ(_pulse::GetName(-1), "");
    // Valid indexes run from 0 to Capacity() - 1; the capacity itself is the first one out of
    // range.
    EXPECT_EQ(_pulse::GetName(KERNEL_NamesCache()->Capacity()), "");
    // Help texts sit one index after the name they explain, so 239 belongs to "Processor" (238)
    // and the help table has nothing at 238 itself.
    EXPECT_FALSE(_pulse::GetHelp(239).isEmpty());
    EXPECT_EQ(_pulse::GetHelp(238), "");
}

// --- malformed blocks --------------------------------------------------------------------

// Gathers what the source holds; answers the result and whether any handler ran.
std::pair<_result, bool> GatherAndWalk(BlockSource& source)
{
    // Damage may be found while gathering or while walking, so the first failure of the two is
    // returned. Distribute runs even after a failed gather: if it delivered anything then, the
    // flag would show it.
    _pulse reader(&source);
    reader.SetScope("Global");
    bool called = false;
    reader.OnObject = [&](int) { called = true; return _OK; };
    reader.OnInstance = [&](int) { called = true; return _OK; };
    reader.OnCounter = [&](int, const uint8_t*) { called = true; return _OK; };
    const _result gathered = reader.Gather();
    const _result walked = reader.Distribute();
    return {gathered == _OK ? walked : gathered, called};
}

// Copies bytes because the offset need not be aligned. It doesn't check the range, so the caller
// must make sure that four bytes exist at the offset.
void Patch32(BlockSource& source, std::size_t offset, uint32_t value) { std::memcpy(source.Block.data() + offset, &value, 4); }

TEST(Pulse, TruncatedBlocksAreRefusedWhole)
{
    BlockSource whole;
    WriteSample(whole);
    // Tries each shorter length, down to an empty block.
    for (uint32_t size = 0; size < whole.Size; ++size) {
        BlockSource cut;
        cut.Block.assign(whole.Block.begin(), whole.Block.begin() + size);
        cut.Size = size;
        // TotalByteLength occupies bytes 20 to 23, so it exists only from 24 bytes on. It is set
        // to the cut length to make the block agree with its own size; the refusal must then come
        // from checking the records inside.
        if (size >= 24)
            Patch32(cut, offsetof(PerfDataBlock, TotalByteLength), size);
        const auto [result, called] = GatherAndWalk(cut);
        EXPECT_EQ(result, _ERROR) << size;
        // No handler may run even when the cut falls in the last record, so the whole block has to
        // be checked before the first event is delivered.
        EXPECT_FALSE(called) << size;
    }
}

TEST(Pulse, CorruptFieldsAreRefusedWithoutReadingOutside)
{
    BlockSource sample;
    WriteSample(sample);
    const auto* header = reinterpret_cast<const PerfDataBlock*>(sample.Block.data());
    // The offsets are found by following the block's own lengths: header, first object, its
    // definitions, first instance, and the counter block behind that instance. They are taken from
    // the intact sample, before any field is damaged.
    const std::size_t object = header->HeaderLength;
    const std::size_t firstCounter = object + sizeof(PerfObjectType);
    const std::size_t instance = object + reinterpret_cast<const PerfObjectType*>(sample.Block.data() + object)->DefinitionLength;
    const std::size_t counterBlock = instance + reinterpret_cast<const PerfInstanceDefinition*>(sample.Block.data() + instance)->ByteLength;
    const struct {
        const char* what;
        std::size_t offset;
        uint32_t value;
    } cases[] = {
        {"header length beyond the block", offsetof(PerfDataBlock, HeaderLength), 0xfffffff0},
        {"one object too many", offsetof(PerfDataBlock, NumObjectTypes), 3},
        {"object of no length", object + offsetof(PerfObjectType, TotalByteLength), 0},
        {"object beyond the block", object + offsetof(PerfObjectType, TotalByteLength), 0x7fffffff},
        {"object header shorter than an object", object + offsetof(PerfObjectType, HeaderLength), 8},
        {"definitions shorter than the header", object + offsetof(PerfObjectType, DefinitionLength), 32},
        {"more counters than definitions", object + offsetof(PerfObjectType, NumCounters), 1000},
        {"counter definition of no length", firstCounter + offsetof(PerfCounterDefinition, ByteLength), 0},
        {"counter value outside its block", firstCounter + offsetof(PerfCounterDefinition, CounterOffset), 0xfffffffc},
        {"variable value larger than its block", firstCounter + offsetof(PerfCounterDefinition, CounterType), PERF_COUNTER_TEXT},
        {"more instances than fit", object + offsetof(PerfObjectType, NumInstances), 100},
        {"instance count below -1", object + offsetof(PerfObjectType, NumInstances), uint32_t(-2)},
        {"instance shorter than its record", instance + offsetof(PerfInstanceDefinition, ByteLength), 4},
        {"instance name outside the instance", instance + offsetof(PerfInstanceDefinition, NameOffset), 0xffffff00},
        {"instance name too long", instance + offsetof(PerfInstanceDefinition, NameLength), 0x7fffffff},
        {"counter block of no length", counterBlock, 0},
        {"counter block beyond the object", counterBlock, 0xffffffff},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so damage doesn't accumulate from one case to the
        // next.
        BlockSource corrupt = sample;
        corrupt.Queries = 0;
        // This case needs two changes: the text type makes the size field count, and 4096 makes it
        // too large. The first word of the description triggers it, so rewording that case would
        // drop the second change.
        if (std::string_view(c.what).starts_with("variable"))
            Patch32(corrupt, firstCounter + offsetof(PerfCounterDefinition, CounterSize), 4096);
        Patch32(corrupt, c.offset, c.value);
        const auto [result, called] = GatherAndWalk(corrupt);
        EXPECT_EQ(result, _ERROR) << c.what;
        EXPECT_FALSE(called) << c.what;
    }
}

TEST(Pulse, RandomDamageNeverReadsOutsideTheBlock)
{
    BlockSource sample;
    WriteSample(sample);
    // A fixed seed and plain remainders of the generator's output give the same 3000 blocks on
    // each run, so a failure can be repeated.
    std::mt19937 random(20240607);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        BlockSource damaged = sample;
        for (int hits = 1 + int(random() % 4); hits > 0; --hits)
            damaged.Block[random() % sample.Size] = uint8_t(random());
        // Some damage hits only values or leaves a block that is still well formed, so a single
        // round may succeed. What matters is that the walk neither crashes nor trips a memory
        // checker.
        refused += GatherAndWalk(damaged).first == _ERROR;
    }
    // Guards against a loop whose damage never reaches a checked field, which would prove nothing.
    EXPECT_GT(refused, 0);
}

TEST(Pulse, RecordsAtOddOffsetsAreReadWithoutAlignmentFaults)
{
    BlockSource sample;
    WriteSample(sample);
    // One byte more after the header moves every record to an odd offset.
    BlockSource shifted;
    const auto header = reinterpret_cast<const PerfDataBlock*>(sample.Block.data())->HeaderLength;
    // The header is copied, one padding byte added, then the rest. Offsets inside a record count
    // from that record's own start, so they stay right after the move.
    shifted.Block.assign(sample.Block.begin(), sample.Block.begin() + header);
    shifted.Block.push_back(0);
    shifted.Block.insert(shifted.Block.end(), sample.Block.begin() + header, sample.Block.begin() + sample.Size);
    shifted.Size = sample.Size + 1;
    // Only these two fields know about the extra byte: the header length leads to the first
    // object, and the total length must match the new size.
    Patch32(shifted, offsetof(PerfDataBlock, HeaderLength), header + 1);
    Patch32(shifted, offsetof(PerfDataBlock, TotalByteLength), shifted.Size);

    _pulse reader(&shifted);
    Trail trail(reader);
    reader.SetScope("Global");
    reader.SetCounterIDFilter(6);
    EXPECT_EQ(reader.Refresh(), _OK);
    // The same names and values as from the unshifted block, so reading at odd addresses changes
    // nothing in the result.
    EXPECT_EQ(trail.Events, (Events{"O238", "I0:0", "C6=1000", "I1:1", "C6=1001", "I2:2", "C6=1002", "I3:_Total", "C6=1003", "O2"}));
}

} // namespace
} // namespace sorvane
