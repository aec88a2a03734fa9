// Reading kernel files: whole and paged files, growing buffers, the parsers,
// the files that describe the machine and this process.
#include "kernel_facts.h"
#include "procfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace sorvane {
namespace {

TEST(ProcFile, PagedFilesAreReadToTheirEnd)
{
    // The kernel hands out a page of records per read; one read would stop there.
    std::string expected;
    // The reference text comes from a separate reader. A file under 16384 bytes, or one that
    // cannot be read, could not show whether reading goes on over several pages, so the test is
    // skipped.
    if (!ReadWholeFile("/proc/kallsyms", expected) || expected.size() < 16384)
        GTEST_SKIP() << "no large record file to read";
    ProcFile paged("/proc/kallsyms", ProcFile::PAGED);
    ASSERT_TRUE(paged.Read());
    EXPECT_EQ(paged.Text().size(), expected.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both large texts.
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
        // The text shrinks from 100000 bytes to 6. The open file must start again at the beginning
        // and drop the rest of the longer text from its grown buffer.
        test::WriteScratchFile("procfs/big", "short\n");  // rewritten in place: the same file
        ASSERT_TRUE(file.Read());
        EXPECT_EQ(file.Text(), "short\n");
        // Puts the long text back, since the next kind starts by expecting it.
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
    // The second round uses the same ProcDir, so Scan has to rewind the folder before it lists.
    // The exact set also shows that "." and ".." are not passed on.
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
    // The failed read still uses up the "x"; otherwise the next call would meet it again and never
    // reach -7.
    EXPECT_FALSE(fields.NextU64(u));  // "x"
    EXPECT_TRUE(fields.NextI64(i));
    EXPECT_EQ(i, -7);
    // The newline at the end is white space and gives no empty field.
    EXPECT_FALSE(fields.Next(field));

    // Values are in thousandths: "12.5" gives 12500. Digits after the third are cut off, not
    // rounded, so "1.2345" gives 1234.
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
    // A backslash and three octal digits make one character: 040 is a space, 134 a backslash and
    // 011 a tab. Too few digits, or digits that are not octal as in 999, leave the text as it is.
    EXPECT_EQ(UnescapeOctal("/media/My\\040Disk\\134x\\011"), "/media/My Disk\\x\t");
    EXPECT_EQ(UnescapeOctal("trailing\\04"), "trailing\\04");
    EXPECT_EQ(UnescapeOctal("\\999"), "\\999");
}

TEST(KernelFacts, MeminfoFieldsInBytes)
{
    MeminfoFields f;
    f.Cached = 7;  // not in the text: kept
    ParseMeminfo("MemTotal:       16000000 kB\nMemFree:  1 kB\nMemAvailable:    8000000 kB\n"
                 "Buffers:  0 kB\nCommitLimit: 10 kB\nCommitted_AS:   20 kB\n"
                 "SwapTotal:       2048 kB\nSwapFree:        1024 kB\n"
                 "MemTotalX:  5 kB\nSwapCached:  9 kB\nCached:\n",
                 f);
    // The file counts in units of 1024 bytes, and this product needs more than 32 bits. The later
    // "MemTotalX" line must not replace the value, so names have to match as a whole.
    EXPECT_EQ(f.Total, 16000000LL * 1024);
    EXPECT_EQ(f.Free, 1024);
    EXPECT_EQ(f.Available, 8000000LL * 1024);
    EXPECT_EQ(f.Buffers, 0);
    EXPECT_EQ(f.Cached, 7);  // "SwapCached" is another field, "Cached:" without a number no value
    EXPECT_EQ(f.CommitLimit, 10 * 1024);
    EXPECT_EQ(f.Committed, 20 * 1024);
    EXPECT_EQ(f.SwapTotal, 2048 * 1024);
    EXPECT_EQ(f.SwapFree, 1024 * 1024);
}

TEST(KernelFacts, FilesOfAFixtureTree)
{
    const QString root = test::ScratchDir() + "/facts/proc";
    test::WriteScratchFile("facts/proc/meminfo", "MemTotal: 4 kB\nSwapFree: 2 kB\n");
    // The name is taken from the first processor that has one. Spaces around it are removed, while
    // the two inside it stay.
    test::WriteScratchFile("facts/proc/cpuinfo", "processor\t: 0\nvendor_id\t: Acme\nmodel name\t:  Acme  Chip 9 \n\n"
                                                 "processor\t: 1\nmodel name\t: Other\n");
    for (const char* task : {"42/task/42/stat", "42/task/57/stat", "42/task/notanumber/stat"})
        test::WriteScratchFile(QStringLiteral("facts/proc/") + task, "");
    std::filesystem::create_directories((root + "/self").toStdString());
    // The target does not have to exist, as only the link is read. The space in the name shows
    // that the path is not split.
    std::filesystem::create_symlink("/usr/bin/some program", (root + "/self/exe").toStdString());
    const std::string proc = root.toStdString();

    MeminfoFields f;
    ASSERT_TRUE(ReadMeminfo(proc, f));
    EXPECT_EQ(f.Total, 4096);
    EXPECT_EQ(f.SwapFree, 2048);
    EXPECT_EQ(CpuModelName(proc), "Acme  Chip 9");
    std::vector<int> tasks = TasksOf(proc, 42);
    // A folder lists its entries in no fixed order, so the numbers are sorted before comparing.
    // The entry "notanumber" must be missing.
    std::sort(tasks.begin(), tasks.end());
    EXPECT_EQ(tasks, (std::vector<int>{42, 57}));
    EXPECT_EQ(ExecutablePath(proc), "/usr/bin/some program");

    // Nothing there: every fact answers "unknown".
    const std::string none = proc + "/missing";
    MeminfoFields untouched;
    // A value set beforehand shows that a failed read leaves the caller's fields alone and does
    // not clear them.
    untouched.Total = 1;
    EXPECT_FALSE(ReadMeminfo(none, untouched));
    EXPECT_EQ(untouched.Total, 1);
    EXPECT_EQ(CpuModelName(none), "");
    EXPECT_TRUE(TasksOf(proc, 43).empty());
    EXPECT_EQ(ExecutablePath(none), "");
}

} // namespace
} // namespace sorvane
