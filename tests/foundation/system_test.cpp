/*
 * Checks the system helpers: texts for sizes, rates and dates, facts about the machine, starting
 * and steering processes, error texts and tables of library functions. Pure conversions run
 * through tables of inputs and expected texts, while machine facts are held to relations that are
 * true on different hosts. Process tests work on real children and poll with a time limit. The
 * unit words and the prompter are shared by the whole process, so tests that replace them put them
 * back before returning.
 */
#include "dynamic_library.h"
#include "qm_error.h"
#include "qm_system.h"
#include "qm_units.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sorvane;

TEST(SizeTexts, Tables)
{
    // Sizes step by 1024 and rates by 1000, and the unit is chosen before rounding: 1048575 is
    // below 1048576, so it stays in K and 1023.999 prints as "1024.00 K". Plain byte counts group
    // their digits with dots.
    const struct {
        QString (*format)(double);
        double n;
        const char* text;
    } cases[] = {
        {FormatBytes, 999, "999 bytes"},
        {FormatBytes, 1000, "1.000 bytes"},
        {FormatBytes, 1023, "1.023 bytes"},
        {FormatBytes, 1234567, "1.234.567 bytes"},
        {FormatBytes, 0, "0 bytes"},
        {FormatSize, 1023, "1.023 bytes"},
        {FormatSize, 1024, "1.00 K"},
        {FormatSize, 1536, "1.50 K"},
        {FormatSize, 1048575, "1024.00 K"},
        {FormatSize, 1048576, "1.00 M"},
        {FormatSize, 3.5 * 1073741824.0, "3.50 G"},
        {FormatSize, 1099511627776.0, "1.00 T"},
        {FormatSize, 1125899906842624.0 * 2, "2.00 P"},
        {FormatBitRate, 999, "999 bps"},
        {FormatRate, 999, "999 bps"},
        {FormatRate, 1500, "1.50 Kbps"},
        {FormatRate, 2.5e6, "2.50 Mbps"},
        {FormatRate, 1e9, "1.00 Gbps"},
        {FormatMhz, 2394.456, "2394.5 Mhz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format(c.n), c.text) << c.n;
}

TEST(SizeTexts, TranslatedUnitWordsAreCut)
{
    // Starts from the defaults, so the entries that are not replaced below keep their words.
    UnitWords words = DefaultUnitWords();
    words[0] = " Bytes";
    words[5] = "KiB";   // cut to two characters
    words[4] = "MB";
    words[11] = "kbit/s";  // cut to five
    SetUnitWords(words);
    // 1536 / 1024 = 1.50, followed by "KiB" cut to "Ki".
    EXPECT_EQ(FormatSize(1536), "1.50 Ki");
    EXPECT_EQ(FormatSize(1048576), "1.00 MB");
    EXPECT_EQ(FormatBytes(12), "12 Bytes");
    EXPECT_EQ(FormatRate(1500), "1.50 kbit/");
    // The words are shared by later tests, so the defaults return, and the next line proves that
    // they took effect.
    SetUnitWords(DefaultUnitWords());
    EXPECT_EQ(FormatSize(1536), "1.50 K");
}

TEST(ToDatePattern, Conversions)
{
    // Literal text is wrapped in double quotes, and a double quote in the input goes into single
    // quotes. Minutes become "nn" because "mm" is the month. Each run of literal text is quoted by
    // itself, so "a%nb" gives two quoted parts side by side once the code between them is dropped.
    const struct {
        const char* format;
        const char* pattern;
    } cases[] = {
        {"%d.%m.%Y %H:%M", "dd\".\"mm\".\"yyyy\" \"hh\":\"nn"},
        {"%Y%m%d", "yyyymmdd"},
        {"log-%y", "\"log-\"yy"},
        {"%T", "hh:nn:ss"},
        {"%e|%k|%l", " d\"|\" h\"|\" ah"},
        {"%a %A %b %B %c %C %D %G %g %h %I %R %S %x %X", "ddd\" \"dddd\" \"mmm\" \"mmmm\" \"ddddd\" \"dddddd\" \"mm/dd/y\" \"yyyy\" \"yy\" \"mmm\" \"ahh\" \"hh:nn\" \"ss\" \"m/dd/y\" \"hh:nn:ss"},
        {"100%%", "\"100\"%"},
        {"a%nb%tc%rd%pe%qf", "\"a\"\"b\"\"c\"\"d\"\"e\"\"f\""},  // codes without a pattern are dropped
        {"end%", "\"end\""},
        {"", ""},
        {"say \"hi\"", "\"say \"'\"'\"hi\"'\"'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToDatePattern(c.format), c.pattern) << c.format;
    // No fixed buffer: a long format converts whole.
    EXPECT_EQ(ToDatePattern(QString(2000, 'x')).size(), 2002);
    // Codes that follow each other directly get nothing between them: 500 times "%Y" gives exactly
    // 2000 letters.
    EXPECT_EQ(ToDatePattern(QString("%Y").repeated(500)), QString("yyyy").repeated(500));
}

TEST(SystemFacts, OsClassAndName)
{
    EXPECT_EQ(GetOsClass(), 11);
    EXPECT_TRUE(IsNtFamily());
    EXPECT_EQ(OsClassName(11), "WinXP");
    EXPECT_EQ(OsClassName(99), "Win32 Unknown");
    // The system's text, the kernel release and the machine are passed in, so the result does not
    // depend on the host. PRETTY_NAME wins over NAME and loses its quotes.
    EXPECT_EQ(OsNameFrom("NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "6.1.0-26-amd64", "x86_64"),
              "Debian GNU/Linux 12 (bookworm) 6.1.0-26-amd64 (x86_64)");
    // Without a PRETTY_NAME the text falls back to "Linux".
    EXPECT_EQ(OsNameFrom("ID=x\n", "6.1", "aarch64"), "Linux 6.1 (aarch64)");
    EXPECT_FALSE(GetOsName().isEmpty());
}

TEST(SystemFacts, MemoryAndProcessors)
{
    // The parsing itself is tested on fixture files with the kernel facts.
    const MemoryFigures real = GetPhysicalMemory();
    EXPECT_GT(real.total, 0);
    EXPECT_GT(real.available, 0);
    EXPECT_LE(real.available, real.total);
    const MemoryFigures swap = GetPageFileMemory();
    // A machine may have no swap at all, so 0 and 0 must pass here, unlike for physical memory.
    EXPECT_LE(swap.available, swap.total);
    EXPECT_EQ(ProgramPath(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(GetCpuCount(), int(std::thread::hardware_concurrency()));
    EXPECT_EQ(GetGuiObjects(getpid(), 0), std::make_pair(_ERROR, 0));
}

TEST(SystemFacts, NamesAndAddresses)
{
    EXPECT_FALSE(UserName().isEmpty());
    EXPECT_FALSE(ComputerName().isEmpty());
    EXPECT_FALSE(ComputerName().contains('.'));
    QStringList list;
    const QString all = HostAddresses(&list);
    // A comma follows the last address too: two addresses give "a,b,", and none gives an empty
    // text.
    EXPECT_EQ(all, list.isEmpty() ? QString() : list.join(',') + ',');
    for (const QString& a : list)
        EXPECT_FALSE(a.startsWith("127.")) << a.toStdString();
    // The closing slash lets a file name be appended directly.
    EXPECT_TRUE(TempFolder().endsWith('/'));
}

namespace {
// Nice value of every thread of a process, from /proc/<pid>/task/*/stat.
std::vector<int> NiceValues(pid_t pid)
{
    std::vector<int> values;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = sorvane::test::ReadFile(tasks.filePath(tid) + "/stat");
        // The program name in parentheses may itself hold spaces or parentheses, so splitting
        // starts after the last ")" and the space behind it. The first part is then field 3, which
        // puts field 19 at index 19 − 3 = 16.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        values.push_back(fields.value(16).toInt());  // field 19 of stat
    }
    return values;
}
} // namespace

// On Linux a nice value belongs to a single thread, so setting it for the process id alone would
// leave the other threads as they were. The child has three threads to show that all are reached.
TEST(SystemFacts, PriorityAppliesToEveryThread)
{
    const pid_t child = fork();
    if (child == 0) {
        std::thread a([] { pause(); }), b([] { pause(); });
        pause();
        // Leaves without running the exit handlers the child inherited from the test program.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    QElapsedTimer wait;
    wait.start();
    // The child needs time to start its threads, so this polls until all three exist or five
    // seconds pass.
    while (NiceValues(child).size() < 3 && wait.elapsed() < 5000)
        QThread::msleep(10);
    ASSERT_EQ(NiceValues(child).size(), 3u);

    EXPECT_EQ(SetProcessPriority(child, 3), _OK);
    for (int nice : NiceValues(child))
        EXPECT_EQ(nice, 19);
    // 3 is the highest priority class, so 4 and −1 are both refused.
    EXPECT_EQ(SetProcessPriority(child, 4), _ERROR);
    EXPECT_EQ(SetProcessPriority(child, -1), _ERROR);
    EXPECT_EQ(SetAffinity(child, 1), 1);
    EXPECT_EQ(SetAffinity(child, 0), 0);

    kill(child, SIGKILL);
    // A killed child keeps its process id until it is reaped. Only after this call is the id
    // really gone for the check below.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(SetProcessPriority(child, 2), _ERROR);  // gone
}

TEST(SystemFacts, RunProgramStartsDetachedWithoutShell)
{
    // The file name holds a space and a semicolon. Inside the quotes it must reach touch as one
    // argument.
    const QString marker = sorvane::test::ScratchDir() + "/a b;touch x";
    auto [result, pid] = RunProgram(QStringLiteral("touch \"%1\"").arg(marker));
    ASSERT_EQ(result, _OK);
    EXPECT_GT(pid, 0);
    QElapsedTimer wait;
    wait.start();
    // The program runs detached, so its effect is awaited instead of its end.
    while (!QFile::exists(marker) && wait.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(sorvane::test::ScratchDir() + "/x"));
    // Not our child: nothing to reap.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);

    auto [missing, none] = RunProgramArgs({"/no/such/program"});
    EXPECT_EQ(missing, _ERROR);
    // The call itself reports a program that cannot be started, with the reason left in errno and
    // 0 as the process id.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(RunProgram("").first, _ERROR);
}

TEST(ErrorTexts, LastErrorText)
{
    EXPECT_EQ(LastErrorText(ENOENT), "error=2, \"No such file or directory\"");
    // Without an argument the text is built from the current errno.
    errno = EACCES;
    EXPECT_EQ(LastErrorText(), "error=13, \"Permission denied\"");
}

namespace {
// Stands in for the user: it remembers the last question and returns the answer set beforehand.
struct ScriptedPrompter : Prompter {
    QuestionAnswer answer = IDOK;
    QString text, caption;
    QuestionButtons buttons = MB_OK;
    QuestionAnswer Ask(const QString& t, const QString& c, QuestionButtons b) override
    {
        text = t, caption = c, buttons = b;
        return answer;
    }
};
} // namespace

TEST(ErrorTexts, AskQuestionMapsButtons)
{
    // Must run before a prompter is installed, since it checks the answer when there is none.
    EXPECT_EQ(AskQuestion("q", "t", MB_YESNO), _ERROR);  // nobody to ask
    ScriptedPrompter prompter;
    SetPrompter(&prompter);
    // Retry and Ignore have no result of their own and come back as an error.
    const std::pair<QuestionAnswer, _result> map[] = {
        {IDOK, _OK}, {IDCANCEL, _CANCEL}, {IDABORT, _ABORT}, {IDYES, _YES}, {IDNO, _NO}, {IDRETRY, _ERROR}, {IDIGNORE, _ERROR},
    };
    for (auto [answer, result] : map) {
        prompter.answer = answer;
        EXPECT_EQ(AskQuestion("Save?", "Sorvane", MB_YESNOCANCEL), result) << answer;
    }
    EXPECT_EQ(prompter.caption, "Sorvane: question");
    EXPECT_EQ(prompter.text, "Save?");
    EXPECT_EQ(prompter.buttons, MB_YESNOCANCEL);
    // The prompter is a local object, so the shared pointer to it must be cleared before the test
    // ends.
    SetPrompter(nullptr);
}

// Libraries loaded at their first use: a table filled from a real library,
// and the reasons when the library or one of its functions is missing.
struct MathTable {
    double (*cosine)(double);
    double (*square_root)(double);
};

TEST(LibraryTables, FilledFromTheLibraryOrWithTheReason)
{
    // Builds the function that fills the table. The second name is a parameter, so the same code
    // serves the good and the lacking case, and && stops at the first name that is not found.
    const auto fill = [](const char* second) {
        return [second](MathTable& t, auto resolve) { return resolve("cos", t.cosine) && resolve(second, t.square_root); };
    };
    QString reason;
    const LibraryTable<MathTable> math = LoadLibraryTable<MathTable>("libm.so.6", fill("sqrt"));
    const MathTable* table = math.Get(reason);
    ASSERT_NE(table, nullptr) << reason.toStdString();
    EXPECT_EQ(table->cosine(0.0), 1.0);
    EXPECT_EQ(table->square_root(16.0), 4.0);

    const LibraryTable<MathTable> lacking = LoadLibraryTable<MathTable>("libm.so.6", fill("no_such_function"));
    EXPECT_EQ(lacking.Get(reason), nullptr);
    EXPECT_EQ(reason, "libm.so.6 has no no_such_function");

    const LibraryTable<MathTable> missing = LoadLibraryTable<MathTable>("libno-such-library.so.1", fill("sqrt"));
    EXPECT_EQ(missing.Get(reason), nullptr);
    // The rest of this text comes from the system's loader, so only the library name is checked.
    EXPECT_TRUE(reason.contains("libno-such-library.so.1")) << reason.toStdString();
}
