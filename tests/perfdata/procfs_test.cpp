// Reading kernel files: whole and paged files, growing buffers, the parsers.
#include "procfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace sorvane {
namespace {

TEST(ProcFile, PagedFilesAreReadToTheirEnd)
{
    // The kernel hands out a page of records per read; one read would stop there.
    std::string expected;
    if (!ReadWholeFile("/proc/kallsyms", expected) || expected.size() < 16384)
        GTEST_SKIP() << "no large record file to read";
    ProcFile paged("/proc/kallsyms", ProcFile::PAGED);
    ASSERT_TRUE(paged.Read());
    EXPECT_EQ(paged.Text().size(), expected.size());
    EXPECT_TRUE(paged.Text() == expected);
    ASSERT_TRUE(paged.Read());  // again from the start, with the same descriptor
    EXPECT_EQ(paged.Text().size(), expected.size());
}

TEST(ProcFile, WholeFilesGrowTheBufferAndFollowRewrites)
{
    const std::string big(100000, 'x');
    const std::string path = test::WriteScratchFile("procfs/big", QByteArray::fromStdString(big)).toStdString();
    for (ProcFile::Kind kind : {ProcFile::WHOLE, ProcFile::PAGED}) {
        ProcFile file(path, kind);
        ASSERT_TRUE(file.Read());
        EXPECT_EQ(file.Text().size(), big.size());
        test::WriteScratchFile("procfs/big", "short\n");  // rewritten in place: the same file
        ASSERT_TRUE(file.Read());
        EXPECT_EQ(file.Text(), "short\n");
        test::WriteScratchFile("procfs/big", QByteArray::fromStdString(big));
    }
    ProcFile missing("/no/such/file");
    EXPECT_FALSE(missing.Read());
    EXPECT_FALSE(missing.IsOpen());
}

TEST(ProcDir, ListsEntriesAgainAndAgain)
{
    test::WriteScratchFile("procfs/dir/a", "");
    test::WriteScratchFile("procfs/dir/b", "");
    ProcDir dir((test::ScratchDir() + "/procfs/dir").toStdString());
    for (int round = 0; round < 2; ++round) {
        std::set<std::string> names;
        ASSERT_TRUE(dir.Scan([&](std::string_view name) { names.emplace(name); }));
        EXPECT_EQ(names, (std::set<std::string>{"a", "b"}));
    }
    ProcDir missing("/no/such/folder");
    EXPECT_FALSE(missing.Scan([](std::string_view) {}));
}

TEST(ProcParsing, FieldsNumbersAndEscapes)
{
    FieldReader fields(" cpu0\t 12  x -7\n");
    std::string_view field;
    uint64_t u = 0;
    int64_t i = 0;
    ASSERT_TRUE(fields.Next(field));
    EXPECT_EQ(field, "cpu0");
    EXPECT_TRUE(fields.NextU64(u));
    EXPECT_EQ(u, 12u);
    EXPECT_FALSE(fields.NextU64(u));  // "x"
    EXPECT_TRUE(fields.NextI64(i));
    EXPECT_EQ(i, -7);
    EXPECT_FALSE(fields.Next(field));

    const struct {
        const char* text;
        bool ok;
        uint64_t milli;
    } loads[] = {{"0.52", true, 520}, {"12.5", true, 12500}, {"3", true, 3000}, {"1.2345", true, 1234}, {"a.1", false, 0}};
    for (const auto& l : loads) {
        uint64_t value = 0;
        EXPECT_EQ(ParseMilli(l.text, value), l.ok) << l.text;
        if (l.ok) {
            EXPECT_EQ(value, l.milli) << l.text;
        }
    }
    EXPECT_EQ(UnescapeOctal("/media/My\\040Disk\\134x\\011"), "/media/My Disk\\x\t");
    EXPECT_EQ(UnescapeOctal("trailing\\04"), "trailing\\04");
    EXPECT_EQ(UnescapeOctal("\\999"), "\\999");
}

} // namespace
} // namespace sorvane
