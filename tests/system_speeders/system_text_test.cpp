// The system text readouts: the host pattern, the domain resolved off the
// window thread, the keyboard table and layouts, the command line with its
// history, the autosave, and the IP sentinel following the addresses.
#include "address_watch.h"
#include "fake_engine.h"
#include "qm_system_text.h"
#include "sorv_ip_kind.h"
#include "test_support.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <poll.h>
#include <unistd.h>

namespace sorvane::test {
namespace {

void Ignite(_speeder& s)
{
    s.Plug();
    s.Ignite();
}

TEST(HostFormat, ExpandsPlaceholdersWithinTheLengthLimit)
{
    const QString longHost(150, u'h');
    struct Case {
        const char* name;
        QString format, host, address, expected;
    };
    const Case cases[] = {
        {"default", "%i (%d)", "box", "10.0.0.2", "10.0.0.2 (box)"},
        {"all codes", "%d: %i %%", "box", "10.0.0.2", "box: 10.0.0.2 %"},
        {"unknown code and trailing percent", "a%xb%", "box", "1.2.3.4", "ab"},
        {"long host cut at 101", "%i (%d)", longHost, "10.0.0.2", "10.0.0.2 (" + longHost.left(91)},
        {"walk stops at 99", QString(99, u'x') + "%d", "box", "", QString(99, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = ExpandHostFormat(c.format, c.host, c.address);
        EXPECT_EQ(text, c.expected);
        EXPECT_LE(text.size(), 101);
    }
}

TEST(DomainSpeeder, ResolvesOffTheWindowThreadAndShowsTheFailureText)
{
    FakeEngine engine;
    ProbeSentinel sentinel;
    auto* domain = new _sdomain(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(domain), _OK);
    // A gate that holds the lookup until the test opens it. The lambda can copy a shared_future,
    // which it could not do with a plain future.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Starts as true, so a lookup that never ran fails the check below as well.
    std::atomic<bool> lookupThreadIsMain{true};
    const auto mainThread = std::this_thread::get_id();
    domain->Lookup = [released, &lookupThreadIsMain, mainThread] {
        lookupThreadIsMain = std::this_thread::get_id() == mainThread;
        released.wait();  // a slow name server
        return std::pair<_result, QString>{_OK, QStringLiteral("example.org")};
    };
    // A lookup run on this thread would hang here, because the gate is opened only after Ignite
    // has returned.
    domain->Ignite();  // returns while the lookup still waits
    EXPECT_TRUE(domain->Resolving());
    EXPECT_TRUE(domain->TextLabel()->text().isEmpty());
    release.set_value();
    QElapsedTimer waited;
    waited.start();
    // Events are pumped so that a result handed to the window thread can land; the 5000 ms bound
    // turns a lost result into failed checks instead of a hang.
    while (domain->Resolving() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(lookupThreadIsMain);
    EXPECT_EQ(domain->TextLabel()->text(), QStringLiteral("example.org"));

    domain->Lookup = [] { return std::pair<_result, QString>{_ERROR, QString()}; };
    domain->Ignite();
    waited.restart();
    while (domain->Resolving() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(domain->TextLabel()->text(), QStringLiteral("<45>"));
    EXPECT_TRUE(domain->Options.Has(SPEEDER_ERROR));
}

// A layout speeder that takes its language id from a field instead of a real keyboard. The engine
// is declared first, so it is built before the sentinel and destroyed after it. SetUp hands key to
// the sentinel, and no test here deletes it.
struct KeySpeederTest : ::testing::Test {
    FakeEngine engine;
    ProbeSentinel sentinel;
    _skey* key = new _skey(&sentinel);
    uint16_t layout = 0;

    void SetUp() override
    {
        ASSERT_EQ(sentinel.AddSpeeder(key), _OK);
        QImage flag(16, 16, QImage::Format_RGB32);
        flag.fill(Qt::red);
        QDir().mkpath(ScratchDir() + "/flags");
        ASSERT_TRUE(flag.save(ScratchDir() + "/flags/de.png"));
        key->CurrentLanguageId = [this] { return layout; };
        // With no watcher to report changes, Start falls back on the layout timer, which the table
        // test expects to find running.
        key->WatchLanguageId = nullptr;
    }
    QString Table(const QByteArray& text) { return WriteScratchFile("keys/keylang.ini", text); }
};

TEST_F(KeySpeederTest, TableSkipsBadLinesAndLayoutsMapToTheirNames)
{
    // Puts the flag beside the table as well, so flags/de.png exists relative to the scratch
    // folder and to the table's own folder.
    QDir().mkpath(ScratchDir() + "/keys/flags");
    QFile::copy(ScratchDir() + "/flags/de.png", ScratchDir() + "/keys/flags/de.png");
    // Three of the four entries must go: Broken has no numeric id, NoIcon names a picture that
    // does not exist, and French stands in another section. German and the unknown entry at index
    // 0 make up the two layouts.
    key->TableFile = Table("; layouts\n[Languages]\nGerman=1031,flags/de.png\nBroken=abc,flags/de.png\n"
                           "NoIcon=1036,flags/missing.png\n[Other]\nFrench=1036,flags/de.png\n");
    ASSERT_EQ(key->LoadLanguages(), _OK);
    ASSERT_EQ(key->Layouts().size(), 2u);
    EXPECT_EQ(key->Layouts()[0].Name, QStringLiteral("<48>"));
    EXPECT_EQ(key->Layouts()[1].Name, QStringLiteral("German"));

    Ignite(*key);
    key->Start();
    layout = 1031;
    key->KERNEL_CheckLayout();
    EXPECT_EQ(key->TextLabel()->text(), QStringLiteral("German"));
    layout = 1049;  // Russian: not in this table
    key->KERNEL_CheckLayout();
    EXPECT_EQ(key->TextLabel()->text(), QStringLiteral("<48>"));
    EXPECT_TRUE(key->LayoutTimer()->isActive());
    key->Stop();
    EXPECT_FALSE(key->LayoutTimer()->isActive());
}

TEST_F(KeySpeederTest, MissingFileOrSectionLeavesOnlyTheUnknownEntry)
{
    key->TableFile = ScratchDir() + "/none/keylang.ini";
    EXPECT_EQ(key->LoadLanguages(), _ERROR);
    EXPECT_TRUE(key->ErrorText().contains("keylang.ini"));
    EXPECT_EQ(key->Layouts().size(), 1u);
    // This is a second load on the same speeder, so a size of 1 also shows that the unknown entry
    // is not added twice.
    key->TableFile = Table("[Other]\nGerman=1031,flags/de.png\n");
    EXPECT_EQ(key->LoadLanguages(), _ERROR);
    EXPECT_TRUE(key->ErrorText().contains("[Languages]"));
    EXPECT_EQ(key->Layouts().size(), 1u);
}

TEST(KeySpeederData, ShippedTableLoadsEveryLayoutWithItsFlag)
{
    FakeEngine engine;
    engine.dataFolder = SourceDir() + "/data/";
    ProbeSentinel sentinel;
    // TableFile is left alone, so the speeder's own default has to lead to the table in the data
    // folder set above. It can live on the stack because it is not handed to the sentinel.
    _skey key(&sentinel);
    ASSERT_EQ(key.LoadLanguages(), _OK) << key.ErrorText().toStdString();
    EXPECT_GT(key.Layouts().size(), 20u);
}

TEST(CommandSpeeder, StartsWithoutAShellAndKeepsOneHistoryEntryPerCommand)
{
    FakeEngine engine;
    ProbeSentinel sentinel;
    auto* exe = new _sexe(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(exe), _OK);
    const QString marker = ScratchDir() + "/started";
    // Creates the file named by its first argument and ignores the others, so the extra words of
    // the first command do not disturb it.
    const QString script = WriteScratchFile("touch.sh", "#!/bin/sh\n: > \"$1\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A shell would run the second command; a split command line passes ";" as an argument.
    exe->ExeCOMBO()->setEditText(script + " " + marker + " ; touch " + marker + ".shell");
    exe->ExeCOMBOKeyPress();
    exe->ExeCOMBO()->setEditText(script + " " + marker);
    exe->ExeCOMBOKeyPress();
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(marker) && waited.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(marker + ".shell"));
    EXPECT_EQ(exe->History().size(), 2);
    EXPECT_EQ(exe->History().first(), script + " " + marker);

    // The same command in other case leaves one entry, at the top.
    exe->ExeCOMBO()->setEditText(QString(script + " " + marker).replace("started", "STARTED"));
    exe->ExeCOMBOKeyPress();
    EXPECT_EQ(exe->History().size(), 2);
    EXPECT_TRUE(exe->History().first().endsWith("STARTED"));

    // A program that does not exist: the error text, history unchanged.
    exe->ExeCOMBO()->setEditText("/nonexistent/program");
    exe->ExeCOMBOKeyPress();
    EXPECT_TRUE(exe->FreeLabel()->text().startsWith("<47>: "));
    EXPECT_EQ(exe->History().size(), 2);

    // The drop-down list mirrors the history, so the command that failed is missing from both.
    EXPECT_EQ(exe->ExeCOMBO()->count(), 2);
    EXPECT_EQ(exe->ExeCOMBO()->itemText(0), exe->History().first());

    // The history survives a save and a load.
    exe->SaveOptions("Sentinels\\probe\\Speeders\\exe", engine.settings);
    auto* again = new _sexe(&sentinel);
    engine.settings.SetKey("Sentinels\\probe\\Speeders\\exe");
    again->LoadOptions("Sentinels\\probe\\Speeders\\exe", engine.settings);
    EXPECT_EQ(again->History(), exe->History());
    // It was never added to the sentinel, so the test frees it.
    delete again;
}

TEST(SaveSpeeder, SavesTheEngineSettingsExceptWhileStarting)
{
    FakeEngine engine;
    ProbeSentinel sentinel;
    auto* save = new _ssave(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(save), _OK);
    Ignite(*save);
    EXPECT_EQ(save->Frequency, 1800000);
    EXPECT_TRUE(save->Options.Has(SPEEDER_ALWAYS_RUN));
    engine.starting = true;
    // The same pulse is sent twice with just the starting flag changed in between, so the step
    // from 0 saves to 1 depends on that flag.
    save->RefreshPulse(0);
    EXPECT_EQ(engine.saves, 0);
    engine.starting = false;
    save->RefreshPulse(0);
    EXPECT_EQ(engine.saves, 1);
    EXPECT_EQ(save->TextLabel()->text(), QStringLiteral("<184>"));
}

TEST(IpSentinel, OneHostSpeederPerAddressFollowingTheMachine)
{
    FakeEngine engine;
    _ipsentinel sentinel(nullptr);
    QStringList addresses{"10.0.0.2"};
    int reads = 0;
    // Captured by reference, so a later assignment to addresses is what the sentinel gets at its
    // next read, while reads counts how often it asks.
    sentinel.Addresses = [&] {
        ++reads;
        return addresses;
    };
    sentinel.PlugSpeeders();
    ASSERT_EQ(sentinel.SpeederCount(), 1);
    EXPECT_EQ(sentinel.KERNEL_GetSpeeder(0)->Name, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(sentinel.KERNEL_GetSpeeder(0)->GetNick(), QStringLiteral("host"));

    // Without a notice of the kernel the addresses are not read again.
    addresses = {"10.0.0.2", "192.168.1.5"};
    const int readsBefore = reads;
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    EXPECT_EQ(reads, readsBefore);
    ASSERT_EQ(sentinel.SpeederCount(), 1);

    sentinel.AddressesChanged();
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    ASSERT_EQ(sentinel.SpeederCount(), 2);
    EXPECT_EQ(sentinel.KERNEL_GetSpeeder(1)->Name, QStringLiteral("192.168.1.5"));
    const int shifts = engine.shifts;

    addresses = {"192.168.1.5"};
    sentinel.AddressesChanged();
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    ASSERT_EQ(sentinel.SpeederCount(), 1);
    EXPECT_EQ(sentinel.KERNEL_GetSpeeder(0)->Name, QStringLiteral("192.168.1.5"));
    EXPECT_EQ(engine.shifts, shifts + 1);

    sentinel.AddressesChanged();
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);  // nothing changed: nothing shifted
    EXPECT_EQ(engine.shifts, shifts + 1);
}

// In a child with a network namespace of its own: bringing the loopback
// link up is noticed, and a drained watch is quiet again.
// Exit code: 0 passed, other = the step that failed.
int WatchInNamespace()
{
    // This must come before the watch is made: a socket stays in the network namespace it was
    // created in.
    if (!EnterPrivateNetwork())
        return 10;
    AddressWatch watch;
    if (watch.Descriptor() < 0)
        return 11;
    if (watch.Drain())
        return 12;  // nothing has happened yet
    if (!BringLoopbackUp())
        return 13;
    pollfd ready{watch.Descriptor(), POLLIN, 0};
    // poll gives 0 on a timeout and -1 on an error, so both end in 15.
    if (poll(&ready, 1, 5000) != 1)
        return 15;
    if (!watch.Drain())
        return 16;
    // The Drain before this one must have taken all that was queued; if a second still finds
    // something, the step fails with 17.
    return watch.Drain() ? 17 : 0;
}

TEST(AddressWatchTest, TheKernelsNoticeOfALinkComingUpArrives)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a network namespace of our own needs root";
    // Run in a child so that the change of namespace does not reach this process and the tests
    // that follow.
    EXPECT_EQ(ExitCodeOfChild(WatchInNamespace), 0);
}

} // namespace
} // namespace sorvane::test
