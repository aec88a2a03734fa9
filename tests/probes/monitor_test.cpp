// _monitor and its meters: every counter type over two samples, fraction and
// base pairs, the first-sample rule, scales and precision, scope bookkeeping,
// and meters whose counter is missing.
#include "perf_test_util.h"
#include "perf_titles.h"
#include "qm_monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace sorvane {
namespace {

using test::BlockSource;

// WriteCounter gives the counter and its base this same title index, so a base can be recognised
// only by its type and its place after the counter.
constexpr uint32_t kCounter = 20000;
constexpr uint32_t kSampleFraction = 0x20C20400;  // DWORD fraction, delta counter and base, percent
constexpr uint32_t kSampleBase = 0x40030401;
constexpr uint32_t kAverageTimer = 0x30020400;    // DWORD fraction, tick timer, seconds
constexpr uint32_t kAverageBase = 0x40030402;
constexpr uint32_t kPrecisionTimer = 0x20570500;  // LARGE precision, 100 ns, delta counter, percent
// Composed from size, type, subtype and display bits. The case using it expects 0.60 from its
// second sample, which is (70 - 10) / (200 - 100) and not 70 / 200.
constexpr uint32_t kPlainFraction = PERF_SIZE_LARGE | PERF_TYPE_COUNTER | PERF_COUNTER_FRACTION | PERF_DISPLAY_NO_SUFFIX;
// Differs from the one above only in the display bits. Its case expects a valid meter with value 0
// at both samples, shown as 0.00/sec.
constexpr uint32_t kFractionPerSecond = PERF_SIZE_LARGE | PERF_TYPE_COUNTER | PERF_COUNTER_FRACTION | PERF_DISPLAY_PER_SEC;
constexpr uint32_t kCounterValue = PERF_SIZE_DWORD | PERF_TYPE_COUNTER | PERF_COUNTER_VALUE;
constexpr uint32_t kHistogram = PERF_SIZE_DWORD | PERF_TYPE_COUNTER | PERF_COUNTER_HISTOGRAM;

// The raw values and clocks of one block. Designated initialisers must follow the declaration
// order, so a new field's position matters to the tables below. perfFreq defaults to 1 because
// tick-timer formulas use it as a frequency.
struct Sample {
    int64_t raw = 0;
    int64_t base = 0;
    int64_t perfTime = 0, perfFreq = 1, time100 = 0, objectTime = 0, objectFreq = 0;
};

// Object 2 without instances: the counter, and its base when baseType is set.
void WriteCounter(BlockSource& source, uint32_t type, uint32_t baseType, const Sample& s, int32_t scale = 0)
{
    // The finished block replaces whatever the source held, so a second call supplies the next
    // sample for the same meter. A failed ASSERT ends only this helper: Take is then skipped and
    // the caller carries on with the old block.
    PerfBlockWriter w = source.Writer();
    w.BeginBlock(PerfTimes{s.perfTime, s.perfFreq, s.time100}, u"h");
    std::vector<PerfCounterInfo> counters{{kCounter, type, scale}};
    // The base goes directly after its counter and takes the default scale. A baseType of 0 leaves
    // it out, which a later test uses to offer a fraction without its base.
    if (baseType)
        counters.push_back({kCounter, baseType});
    w.BeginObject(TITLE_SYSTEM, counters, false, s.objectTime, s.objectFreq);
    w.Put(0, s.raw);
    if (baseType)
        w.Put(1, s.base);
    w.EndObject();
    ASSERT_TRUE(w.EndBlock());
    source.Take(w);
}

class Meters : public testing::Test {
protected:
    // Paths need the title table: "Processor" in "Processor/0/% Processor Time" is found from the
    // object's index alone.
    void SetUp() override { Discard(LoadPerformanceNamesCache(), "each test checks the names it uses"); }
};

TEST_F(Meters, EveryCounterTypeOverTwoSamples)
{
    // Each row feeds two samples to one meter. The first is measured against zero, the second
    // against the first. Tick-timer rate: 100 / 1 s = 100, then (400 - 100) / (3 - 1) s = 150.
    // Inverse timer: 1 - 7,000,000 / 10,000,000 = 0.3. Average time: 6,000,000 ticks at 1 MHz are
    // 6 s, over 7 - 4 operations 2 s. Value holds the fraction; the factor 100 of a percentage
    // appears only in the text.
    const struct {
        const char* what;
        uint32_t type, baseType;
        Sample first, second;
        double firstValue;
        const char* firstText;
        double secondValue;
        const char* secondText;
    } cases[] = {
        {"decimal number", PERF_COUNTER_RAWCOUNT, 0, {.raw = 1234}, {.raw = 99}, 1234, "1234", 99, "99"},
        {"hexadecimal number", PERF_COUNTER_RAWCOUNT_HEX, 0, {.raw = 255}, {.raw = 4096}, 255, "0xFF", 4096, "0x1000"},
        {"number in thousandths", PERF_COUNTER_LARGE_RAWCOUNT_DEC_1000, 0, {.raw = 1520}, {.raw = 2600}, 1520, "2", 2600, "3"},
        // The first sample is measured against zero: the whole count over the whole time.
        {"rate, tick timer", PERF_COUNTER_COUNTER, 0, {.raw = 100, .perfTime = 1'000'000'000, .perfFreq = 1'000'000'000},
         {.raw = 400, .perfTime = 3'000'000'000, .perfFreq = 1'000'000'000}, 100, "100.00/sec", 150, "150.00/sec"},
        {"rate whose time stood still", PERF_COUNTER_BULK_COUNT, 0, {.raw = 100, .perfTime = 1'000'000'000, .perfFreq = 1'000'000'000},
         {.raw = 200, .perfTime = 1'000'000'000, .perfFreq = 1'000'000'000}, 100, "100.00/sec", 0, "0.00/sec"},
        {"100 ns timer", PERF_100NSEC_TIMER, 0, {.raw = 2'000'000, .time100 = 10'000'000}, {.raw = 5'000'000, .time100 = 20'000'000},
         0.2, "20.00%", 0.3, "30.00%"},
        {"inverse 100 ns timer", PERF_100NSEC_TIMER_INV, 0, {.raw = 8'000'000, .time100 = 10'000'000},
         {.raw = 15'000'000, .time100 = 20'000'000}, 0.2, "20.00%", 0.3, "30.00%"},
        {"elapsed time, object timer", PERF_ELAPSED_TIME, 0, {.raw = 0, .objectTime = 50'000'000, .objectFreq = 10'000'000},
         {.raw = 0, .objectTime = 65'000'000, .objectFreq = 10'000'000}, 5, "5.00 secs", 6.5, "6.50 secs"},
        {"queue length", PERF_COUNTER_100NS_QUEUELEN_TYPE, 0, {.raw = 5'000'000, .time100 = 10'000'000},
         {.raw = 25'000'000, .time100 = 20'000'000}, 0.5, "0.50", 2, "2.00"},
        // Fraction counters: the base follows with the same title index.
        {"fraction of the current sample", PERF_LARGE_RAW_FRACTION, PERF_LARGE_RAW_BASE, {.raw = 25, .base = 100},
         {.raw = 30, .base = 40}, 0.25, "25.00%", 0.75, "75.00%"},
        {"fraction of deltas", kSampleFraction, kSampleBase, {.raw = 1, .base = 4}, {.raw = 4, .base = 8}, 0.25, "25.00%", 0.75,
         "75.00%"},
        {"fraction without suffix", kPlainFraction, PERF_LARGE_RAW_BASE, {.raw = 10, .base = 100}, {.raw = 70, .base = 200}, 0.1,
         "0.10", 0.6, "0.60"},
        {"average time", kAverageTimer, kAverageBase, {.raw = 2'000'000, .base = 4, .perfFreq = 1'000'000},
         {.raw = 8'000'000, .base = 7, .perfFreq = 1'000'000}, 0.5, "0.50 secs", 2, "2.00 secs"},
        {"fraction per second cannot be computed", kFractionPerSecond, PERF_LARGE_RAW_BASE, {.raw = 1, .base = 2},
         {.raw = 2, .base = 4}, 0, "0.00/sec", 0, "0.00/sec"},
        {"precision timer", kPrecisionTimer, PERF_LARGE_RAW_BASE, {.raw = 2'000'000, .base = 4'000'000, .time100 = 10'000'000},
         {.raw = 5'000'000, .base = 10'000'000, .time100 = 20'000'000}, 0.5, "50.00%", 0.6, "60.00%"},
        {"counter value, tick timer", kCounterValue, 0, {.raw = 7, .perfFreq = 2}, {.raw = 9, .perfFreq = 2}, 14, "14.00", 18,
         "18.00"},
        {"histogram", kHistogram, 0, {.raw = 7}, {.raw = 9}, 0, "0.00", 0, "0.00"},
    };
    for (const auto& c : cases) {
        BlockSource source;
        // A new monitor for each case, so that its first refresh really is a first sample. The
        // source is declared before it because the monitor holds a pointer to it and is destroyed
        // first.
        _monitor monitor(&source);
        _meter* meter = nullptr;
        ASSERT_EQ(monitor.Add(meter, "c", c.type, kCounter, "", TITLE_SYSTEM), _OK) << c.what;
        // Number and counter meters are different classes; the cast checks that both offer the
        // numeric Value through this common base.
        auto* i64 = dynamic_cast<_i64meter*>(meter);
        ASSERT_TRUE(i64) << c.what;
        int updates = 0;
        meter->OnUpdate = [&](_meter*) { ++updates; };

        WriteCounter(source, c.type, c.baseType, c.first);
        // The 1000 doesn't enter the results: the rate case divides by the 2 s between the block's
        // own times and expects 150, where a 1 s interval would give 300.
        ASSERT_EQ(monitor.KERNEL_Update(nullptr, 1000), _OK) << c.what;
        EXPECT_TRUE(meter->Valid) << c.what;
        // The tolerance is relative, so an expected value of 0 has tolerance 0 and must be met
        // exactly.
        EXPECT_NEAR(i64->Value, c.firstValue, std::abs(c.firstValue) * 1e-9) << c.what;
        EXPECT_EQ(meter->Display, c.firstText) << c.what;

        WriteCounter(source, c.type, c.baseType, c.second);
        ASSERT_EQ(monitor.KERNEL_Update(nullptr, 1000), _OK) << c.what;
        EXPECT_NEAR(i64->Value, c.secondValue, std::abs(c.secondValue) * 1e-9) << c.what;
        EXPECT_EQ(meter->Display, c.secondText) << c.what;
        // One callback per successful refresh, including those whose value came out as 0.
        EXPECT_EQ(updates, 2) << c.what;
    }
}

TEST_F(Meters, TextAndZeroCounters)
{
    // Lengths are given explicitly because the strings contain zero bytes that would otherwise end
    // them. In the first, the UTF-16 terminator follows "abc" and the x behind it must not appear.
    // The last has no terminator, so the counter's size of 4 is what ends the text.
    const struct {
        const char* what;
        uint32_t type;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"UTF-16 text", PERF_COUNTER_TEXT, std::string("a\0b\0c\0\0\0x\0", 10), "abc"},
        {"8-bit text", PERF_SIZE_VARIABLE_LEN | PERF_TYPE_TEXT | PERF_TEXT_ASCII, std::string("xyz\0q", 5), "xyz"},
        {"8-bit text filling its size", PERF_SIZE_VARIABLE_LEN | PERF_TYPE_TEXT | PERF_TEXT_ASCII, "abcd", "abcd"},
    };
    for (const auto& c : cases) {
        BlockSource source;
        PerfBlockWriter w = source.Writer();
        w.BeginBlock({}, u"");
        // A variable-length type says nothing about its own size, so the definition has to carry
        // the byte count.
        const PerfCounterInfo counters[] = {{kCounter, c.type, 0, uint32_t(c.bytes.size())}};
        w.BeginObject(TITLE_SYSTEM, counters, false);
        w.PutBytes(0, c.bytes.data(), c.bytes.size());
        w.EndObject();
        ASSERT_TRUE(w.EndBlock());
        source.Take(w);
        _monitor monitor(&source);
        _meter* meter = nullptr;
        ASSERT_EQ(monitor.Add(meter, "t", c.type, kCounter, "", TITLE_SYSTEM), _OK);
        ASSERT_EQ(meter->Kind, METER_KIND_TEXT);
        Discard(monitor.KERNEL_Update(nullptr, 0), "checked through its effect below");
        EXPECT_EQ(meter->Display, c.text) << c.what;
        // Display was built during the refresh and doesn't change with the suffix;
        // GetScaledDisplay builds its text when called and picks it up.
        meter->Suffix = " !";
        EXPECT_EQ(meter->GetScaledDisplay(), QString::fromLatin1(c.text) + " !") << c.what;
    }

    // A counter without data snoozes at every refresh.
    constexpr uint32_t kZero = PERF_SIZE_ZERO | PERF_TYPE_ZERO;
    BlockSource source;
    WriteCounter(source, kZero, 0, {});
    _monitor monitor(&source);
    _meter* meter = nullptr;
    ASSERT_EQ(monitor.Add(meter, "z", kZero, kCounter, "", TITLE_SYSTEM), _OK);
    EXPECT_EQ(meter->Kind, METER_KIND_ZERO);
    int snoozes = 0;
    meter->OnSnooze = [&](_meter*) { ++snoozes; };
    Discard(monitor.KERNEL_Update(nullptr, 0), "checked through its effect below");
    Discard(monitor.KERNEL_Update(nullptr, 0), "checked through its effect below");
    // Both refreshes succeed in finding the counter, yet with no data to show the meter snoozes
    // each time and its text stays empty.
    EXPECT_EQ(snoozes, 2);
    EXPECT_EQ(meter->GetDisplay(), "");
}

TEST_F(Meters, DefaultScaleOfTheCounterAndItsLimits)
{
    BlockSource source;
    _monitor monitor(&source);
    _meter* scaled = nullptr;
    ASSERT_EQ(monitor.Add(scaled, "s", PERF_100NSEC_TIMER_INV, kCounter, "", TITLE_SYSTEM), _OK);
    // The last argument is a power of ten: -1 gives the scale 10^-1 = 0.1.
    WriteCounter(source, PERF_100NSEC_TIMER_INV, 0, {.raw = 7'000'000, .time100 = 10'000'000}, -1);
    Discard(monitor.KERNEL_Update(nullptr, 0), "checked through its effect below");
    EXPECT_TRUE(scaled->ScaleSet);
    EXPECT_DOUBLE_EQ(scaled->Scale, 0.1);
    // The value is 1 - 0.7 = 0.3, times 100 for percent and 0.1 for the scale: 3.0. Display
    // ignores the scale and shows 30.00%.
    EXPECT_NEAR(static_cast<_i64meter*>(scaled)->ScaledValue(), 3.0, 1e-9);
    EXPECT_EQ(scaled->GetScaledDisplay(), "3.00%");
    EXPECT_EQ(scaled->Display, "30.00%");

    // 10^10 is refused at every feed; the meter keeps 1.0.
    BlockSource big;
    _monitor other(&big);
    _meter* meter = nullptr;
    ASSERT_EQ(other.Add(meter, "b", PERF_COUNTER_RAWCOUNT, kCounter, "", TITLE_SYSTEM), _OK);
    WriteCounter(big, PERF_COUNTER_RAWCOUNT, 0, {.raw = 5}, 10);
    Discard(other.KERNEL_Update(nullptr, 0), "checked through its effect below");
    Discard(other.KERNEL_Update(nullptr, 0), "checked through its effect below");
    // ScaleSet stays false after a refusal, so the second refresh tries the counter's scale again
    // and must be refused again without disturbing the 1.0.
    EXPECT_FALSE(meter->ScaleSet);
    EXPECT_EQ(meter->Scale, 1.0);
    EXPECT_EQ(meter->GetScaledDisplay(), "5");
    // Together with the 10^10 above, this brackets the accepted range: 1e9 is taken, 1e10 and
    // 1e-11 are not.
    EXPECT_EQ(meter->KERNEL_SetScale(1e-11), _ERROR);
    EXPECT_EQ(meter->KERNEL_SetScale(1e9), _OK);
}

TEST_F(Meters, PrecisionDisplayStylesAndNumberStyles)
{
    BlockSource source;
    WriteCounter(source, PERF_LARGE_RAW_FRACTION, PERF_LARGE_RAW_BASE, {.raw = 1, .base = 3});
    _monitor monitor(&source);
    _meter* meter = nullptr;
    ASSERT_EQ(monitor.Add(meter, "f", PERF_LARGE_RAW_FRACTION, kCounter, "", TITLE_SYSTEM), _OK);
    EXPECT_EQ(meter->Precision, 2);
    Discard(monitor.KERNEL_Update(nullptr, 0), "checked through its effect below");
    EXPECT_EQ(meter->Display, "33.33%");
    // A refused precision must leave the old format in place, which the FormatText check confirms.
    EXPECT_EQ(meter->KERNEL_SetPrecision(11), _ERROR);
    EXPECT_EQ(meter->FormatText, "%.2f%s");
    EXPECT_EQ(meter->KERNEL_SetPrecision(0), _OK);
    // No refresh happens between these calls. GetDisplay formats the kept value of 1/3 anew, so
    // precision and style take effect at once.
    EXPECT_EQ(meter->GetDisplay(), "33%");
    EXPECT_EQ(meter->KERNEL_SetPrecision(4), _OK);
    EXPECT_EQ(meter->GetDisplay(), "33.3333%");
    // Style 3 swaps the suffix and also drops the factor 100, so the same value reads 0.3333 and
    // not 33.3333.
    EXPECT_EQ(meter->KERNEL_SetStyleDisplay(3), _OK);
    EXPECT_EQ(meter->GetDisplay(), "0.3333 secs");
    // An unknown style is refused before anything changes: the suffix of style 3 is still there.
    EXPECT_EQ(meter->KERNEL_SetStyleDisplay(7), _ERROR);
    EXPECT_EQ(meter->Suffix, " secs");

    _meter* number = nullptr;
    WriteCounter(source, PERF_COUNTER_RAWCOUNT_HEX, 0, {.raw = 255});
    ASSERT_EQ(monitor.Add(number, "n", PERF_COUNTER_RAWCOUNT_HEX, kCounter, "", TITLE_SYSTEM), _OK);
    EXPECT_EQ(number->Precision, 0);
    // Only this meter is refreshed, because the block now holds the hexadecimal counter in place
    // of the fraction the first meter was made for.
    Discard(monitor.KERNEL_Update(number, 0), "checked through its effect below");
    number->Suffix = " units";
    EXPECT_EQ(number->GetDisplay(), "0xFF units");
    // The number style is read when the text is built, so the raw 255 switches from 0xFF to
    // decimal without another sample.
    static_cast<_nmeter*>(number)->NumberStyle = METER_NUMBER_DECIMAL;
    EXPECT_EQ(number->GetDisplay(), "255 units");
    Discard(number->KERNEL_SetScale(2), "checked through its effect below");
    // 255 times the scale of 2. The scale affects the scaled text only.
    EXPECT_EQ(number->GetScaledDisplay(), "510 units");
}

TEST_F(Meters, AddDecodesTheTypeWordAndRefusesBaseCounters)
{
    // Add works from the type word and the title table alone, so no source is needed here.
    _monitor monitor(nullptr);
    // A non-null value that is never dereferenced. It makes the nullptr check below prove that a
    // refused Add clears the pointer, and didn't just leave it alone.
    _meter* meter = reinterpret_cast<_meter*>(1);
    EXPECT_EQ(monitor.Add(meter, "b", PERF_LARGE_RAW_BASE, kCounter, "", TITLE_SYSTEM), _ERROR);
    EXPECT_EQ(meter, nullptr);
    EXPECT_EQ(monitor.Count(), 0);
    EXPECT_EQ(monitor.Add(meter, nullptr, nullptr, nullptr), _ERROR);

    // The type word alone has to yield the checks that follow: a 64-bit rate over the 100 ns
    // clock, taken from deltas, inverted and shown as percent. The base has no delta flag because
    // this type has no base counter.
    ASSERT_EQ(monitor.Add(meter, "% Processor Time", PERF_100NSEC_TIMER_INV, TITLE_PROCESSOR_TIME, "0", TITLE_PROCESSOR), _OK);
    EXPECT_EQ(meter->Kind, METER_KIND_COUNTER);
    EXPECT_EQ(static_cast<_cmeter*>(meter)->Subtype, METER_COUNTER_RATE);
    EXPECT_EQ(meter->TimeStyle, METER_TIMER_100NS);
    EXPECT_EQ(meter->DisplayStyle, METER_DISPLAY_PERCENT);
    EXPECT_EQ(meter->Multiplier, 100.0);
    EXPECT_TRUE(meter->Flags.Has(METER_FLAG_DELTA_COUNTER));
    EXPECT_FALSE(meter->Flags.Has(METER_FLAG_DELTA_BASE));
    EXPECT_TRUE(meter->Flags.Has(METER_FLAG_INVERSE));
    EXPECT_EQ(meter->SizeStyle, METER_SIZE_LARGE);
    EXPECT_EQ(meter->Path, "Processor/0/% Processor Time");
    // A meter is not valid until a refresh has given it a sample.
    EXPECT_FALSE(meter->Valid);
}

TEST_F(Meters, MetersOfOneObjectShareItsScopeEntry)
{
    _monitor monitor(nullptr);
    _meter *a = nullptr, *b = nullptr, *c = nullptr;
    Discard(monitor.Add(a, "a", PERF_COUNTER_RAWCOUNT, 1, "", TITLE_PROCESSOR), "checked through its effect below");
    Discard(monitor.Add(b, "b", PERF_COUNTER_RAWCOUNT, 2, "", TITLE_SYSTEM), "checked through its effect below");
    Discard(monitor.Add(c, "c", PERF_COUNTER_RAWCOUNT, 3, "", TITLE_PROCESSOR), "checked through its effect below");
    // One entry per object in the order first used, each followed by a space. The third meter
    // shares 238 (Processor) with the first and adds nothing.
    EXPECT_EQ(monitor.ScopeText(), "238 2 ");
    int destroyed = 0;
    // The comparison counts the callback only when it is handed the meter being removed.
    a->OnDestroy = [&](_meter* m) { destroyed += m == a; };
    EXPECT_EQ(monitor.Remove(a), _OK);
    EXPECT_EQ(destroyed, 1);
    // Meter c still uses the Processor object, so its entry must outlive meter a. It goes when c,
    // the last user, is removed.
    EXPECT_EQ(monitor.ScopeText(), "238 2 ");
    EXPECT_EQ(monitor.Remove(c), _OK);
    EXPECT_EQ(monitor.ScopeText(), "2 ");
    // The pointer is no longer in the monitor's list, so it is refused. Delete(1) fails likewise
    // because only index 0 remains.
    EXPECT_EQ(monitor.Remove(c), _ERROR);
    EXPECT_EQ(monitor.Delete(1), _ERROR);
    EXPECT_EQ(monitor.Meter(0), b);
    EXPECT_EQ(monitor.Meter(1), nullptr);
    monitor.KillMeters();
    EXPECT_EQ(monitor.Count(), 0);
    // Unlike Remove, KillMeters doesn't drop the entries of the objects whose meters it destroys.
    EXPECT_EQ(monitor.ScopeText(), "2 ");  // the scope list stays
}

TEST_F(Meters, OneGatherServesEveryMeterAndEachFindsItsInstance)
{
    BlockSource source;
    PerfBlockWriter w = source.Writer();
    w.BeginBlock({}, u"");
    // Values are 10 + i and 100 + i, so a number names both its counter and its instance: 11 is
    // the thread count of "b", 102 the process ID of "c".
    const PerfCounterInfo counters[] = {{TITLE_THREAD_COUNT, PERF_COUNTER_RAWCOUNT}, {TITLE_ID_PROCESS, PERF_COUNTER_RAWCOUNT}};
    w.BeginObject(TITLE_PROCESS, counters, true);
    for (int i = 0; i < 3; ++i) {
        w.AddInstance(i == 0 ? u"a" : i == 1 ? u"b" : u"c");
        w.Put(0, 10 + i);
        w.Put(1, 100 + i);
    }
    w.EndObject();
    ASSERT_TRUE(w.EndBlock());
    source.Take(w);

    _monitor monitor(&source);
    _meter *threads = nullptr, *pid = nullptr, *missing = nullptr;
    Discard(monitor.Add(threads, "t", PERF_COUNTER_RAWCOUNT, TITLE_THREAD_COUNT, "b", TITLE_PROCESS), "checked through its effect below");
    Discard(monitor.Add(pid, "p", PERF_COUNTER_RAWCOUNT, TITLE_ID_PROCESS, "c", TITLE_PROCESS), "checked through its effect below");
    Discard(monitor.Add(missing, "m", PERF_COUNTER_RAWCOUNT, TITLE_ID_PROCESS, "gone", TITLE_PROCESS), "checked through its effect below");
    int snoozes = 0;
    missing->OnSnooze = [&](_meter*) { ++snoozes; };
    ASSERT_EQ(monitor.KERNEL_Update(nullptr, 1000), _OK);
    // Three meters, one query: the block is fetched once and then shared out.
    EXPECT_EQ(source.Queries, 1);
    EXPECT_EQ(threads->Display, "11");
    EXPECT_EQ(pid->Display, "102");
    // A missing instance affects only its own meter. The update as a whole still answers _OK and
    // the missing meter snoozes.
    EXPECT_FALSE(missing->Valid);
    EXPECT_EQ(snoozes, 1);

    // One meter alone is refreshed with its own object as the scope.
    Discard(monitor.KERNEL_Update(pid, 0), "checked through its effect below");
    // The scope is 230, the Process object, without the trailing space of the monitor's own list.
    // This refresh costs a query of its own.
    EXPECT_EQ(monitor.Reader().Scope(), "230");
    EXPECT_EQ(source.Queries, 2);
}

TEST_F(Meters, FractionWithoutItsBaseSnoozesInsteadOfKeepingHalfASample)
{
    BlockSource source;
    // The block has the fraction but no base after it, so only half of the pair can be found.
    WriteCounter(source, PERF_LARGE_RAW_FRACTION, 0, {.raw = 5});
    _monitor monitor(&source);
    _meter* meter = nullptr;
    ASSERT_EQ(monitor.Add(meter, "f", PERF_LARGE_RAW_FRACTION, kCounter, "", TITLE_SYSTEM), _OK);
    int snoozes = 0;
    meter->OnSnooze = [&](_meter*) { ++snoozes; };
    Discard(monitor.KERNEL_Update(nullptr, 0), "checked through its effect below");
    EXPECT_EQ(snoozes, 1);
    // The numerator 5 must not be kept as a sample, or the meter would claim to be valid with
    // nothing to divide by.
    EXPECT_FALSE(meter->Valid);

    // With its base again the next refresh is a whole sample.
    WriteCounter(source, PERF_LARGE_RAW_FRACTION, PERF_LARGE_RAW_BASE, {.raw = 1, .base = 4});
    Discard(monitor.KERNEL_Update(nullptr, 0), "checked through its effect below");
    EXPECT_TRUE(meter->Valid);
    // 1 / 4, with no trace of the 5 from the incomplete block.
    EXPECT_EQ(meter->Display, "25.00%");
}

TEST_F(Meters, FailedGatherLeavesMetersAlone)
{
    BlockSource source;
    WriteCounter(source, PERF_COUNTER_RAWCOUNT, 0, {.raw = 5});
    _monitor monitor(&source);
    _meter* meter = nullptr;
    Discard(monitor.Add(meter, "n", PERF_COUNTER_RAWCOUNT, kCounter, "", TITLE_SYSTEM), "checked through its effect below");
    Discard(monitor.KERNEL_Update(nullptr, 0), "checked through its effect below");
    ASSERT_EQ(meter->Display, "5");
    source.Fail = true;
    // The gather itself fails here, which is different from a good block lacking the counter: the
    // error is returned and the meter keeps its last value and stays valid.
    EXPECT_EQ(monitor.KERNEL_Update(nullptr, 0), _ERROR);
    EXPECT_TRUE(meter->Valid);
    EXPECT_EQ(meter->Display, "5");
}

} // namespace
} // namespace sorvane
