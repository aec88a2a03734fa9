// The block layout, byte by byte, and the title lists.
#include "perf_block_writer.h"
#include "perf_test_util.h"
#include "perf_titles.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(PerfLayout, FixedHexBlockPinsEveryField)
{
    test::BlockSource source;
    PerfBlockWriter w = source.Writer();
    PerfTimes times;
    times.PerfTime = 0x0102030405060708;
    times.PerfFreq = 1'000'000'000;
    times.PerfTime100nSec = 0x1112131415161718;
    times.SystemTime = {2024, 1, 2, 3, 4, 5, 6, 7};
    w.BeginBlock(times, u"H");
    const PerfCounterInfo processor[] = {{TITLE_PROCESSOR_TIME, PERF_100NSEC_TIMER_INV}, {TITLE_USER_TIME, PERF_COUNTER_RAWCOUNT}};
    w.BeginObject(TITLE_PROCESSOR, processor, true, 0x21, 0x22);
    w.AddInstance(u"0");
    w.Put(0, 0x1122334455667788);
    w.Put(1, 0xAABBCCDD);
    w.EndObject();
    const PerfCounterInfo system[] = {{TITLE_SYSTEM_UP_TIME, PERF_ELAPSED_TIME, -1}};
    w.BeginObject(TITLE_SYSTEM, system, false, 0x31, 0x32);
    w.Put(0, 5);
    w.EndObject();
    ASSERT_TRUE(w.EndBlock());
    source.Take(w);

    const char* const records[] = {
        // data block: signature, little endian, version, revision, total length, header length, objects, default object
        "5000450052004600 01000000 01000000 01000000 a0010000 60000000 02000000 ffffffff",
        // system time (2024-01, day of week 2, day 3, 04:05:06.007), reserved, times, system name length and offset
        "e807 0100 0200 0300 0400 0500 0600 0700 00000000",
        "0807060504030201 00ca9a3b00000000 1817161514131211 04000000 58000000",
        // system name "H", padding
        "48000000 00000000",
        // object 238: lengths, title and help, detail, counters, default counter, instances, code page, time, frequency
        "c8000000 90000000 40000000 ee000000 00000000 ef000000 00000000 64000000 02000000 00000000 01000000 00000000",
        "2100000000000000 2200000000000000",
        // counter 6: LARGE 100 ns inverse timer at offset 8
        "28000000 06000000 00000000 07000000 00000000 00000000 64000000 00055121 08000000 08000000",
        // counter 20000: DWORD number at offset 16
        "28000000 204e0000 00000000 214e0000 00000000 00000000 64000000 00000100 04000000 10000000",
        // instance "0": length, parent, parent instance, unique id, name offset and length, name, padding
        "20000000 00000000 00000000 ffffffff 18000000 04000000 30000000 00000000",
        // its counter block: length, padding, the LARGE value, the DWORD value, padding
        "18000000 00000000 8877665544332211 ddccbbaa 00000000",
        // object 2 without instances
        "78000000 68000000 40000000 02000000 00000000 03000000 00000000 64000000 01000000 00000000 ffffffff 00000000",
        "3100000000000000 3200000000000000",
        // counter 674: elapsed time, scale -1
        "28000000 a2020000 00000000 a3020000 00000000 ffffffff 64000000 00052430 08000000 08000000",
        // the object's counter block
        "10000000 00000000 0500000000000000",
    };
    QByteArray expected;
    for (const char* r : records)
        expected += QByteArray(r).replace(' ', "");
    const QByteArray actual = QByteArray(reinterpret_cast<const char*>(source.Block.data()), source.Size).toHex();
    EXPECT_EQ(actual.toStdString(), expected.toStdString());

    // And a reader finds the values where they were put.
    const test::BlockSample block = test::ReadBlock(source, "Global");
    ASSERT_EQ(block.Result, _OK);
    ASSERT_EQ(block.Indexes(), (std::vector<int>{238, 2}));
    EXPECT_EQ(block.Objects[0].Instances[0].Name, "0");
    EXPECT_EQ(block.Objects[0].Instances[0].Get(TITLE_PROCESSOR_TIME), 0x1122334455667788);
    EXPECT_EQ(block.Objects[0].Instances[0].Get(TITLE_USER_TIME), 0xAABBCCDD);
    EXPECT_EQ(block.Objects[1].Instances[0].Get(TITLE_SYSTEM_UP_TIME), 5);
}

TEST(PerfLayout, TitleListsArePairsEndingWithAnEmptyString)
{
    for (const std::string_view list : {PerfCounterTitles(), PerfHelpTitles()}) {
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list.substr(list.size() - 2), std::string_view("\0\0", 2));
        std::size_t at = 0, pairs = 0;
        while (at < list.size() && list[at] != '\0') {
            const std::size_t indexEnd = list.find('\0', at);
            const std::size_t textEnd = list.find('\0', indexEnd + 1);
            ASSERT_NE(textEnd, std::string_view::npos);
            EXPECT_GT(textEnd, indexEnd + 1) << "empty text after " << list.substr(at, indexEnd - at);
            for (char c : list.substr(at, indexEnd - at))
                EXPECT_TRUE(c >= '0' && c <= '9');
            at = textEnd + 1;
            ++pairs;
        }
        EXPECT_EQ(at, list.size() - 1);
        EXPECT_GT(pairs, 60u);
    }
    // Names have even indexes, help texts the odd one above.
    EXPECT_NE(PerfCounterTitles().find(std::string_view("\0" "238\0Processor\0", 15)), std::string_view::npos);
    EXPECT_NE(PerfCounterTitles().find(std::string_view("\0" "6\0% Processor Time\0", 20)), std::string_view::npos);
    EXPECT_NE(PerfHelpTitles().find(std::string_view("\0" "239\0", 5)), std::string_view::npos);
}

} // namespace
} // namespace sorvane
