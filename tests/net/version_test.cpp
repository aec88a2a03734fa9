// The version watch and the update readout against a local HTTP server:
// newer, equal and older releases, a document in small pieces, broken
// documents, the schedule, a second check while one runs, the stored proxy
// and the designer page.
#include "fake_engine.h"
#include "http_server.h"
#include "qm_proxyeditor.h"
#include "qm_sversion.h"
#include "sorv_sv_kind.h"
#include "test_support.h"
#include "trace_capture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace sorvane::test {
namespace {

// Language text 170 names the document the server hands out.
struct VersionEngine : FakeEngine {
    // Read each time text 170 is asked for, so a test can switch documents between two checks on
    // one engine. Other indexes fall through to FakeEngine.
    QString document;
    QString LanguageText(int index) const override { return index == 170 ? document : FakeEngine::LanguageText(index); }
};

// The fixed parts 1 and 16 surround version2, so Document("9", 2) describes 1.9.16 build:2.
// version2 is text rather than a number so that a part that does not parse, such as "x", can be
// written too. An empty newsClose leaves the News element open, while the version, build and date
// before it stay intact.
QString Document(const char* version2, int build, const char* newsClose = "</News>")
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<Sorvane>\n <Version1>1</Version1>\n <Version2>%1</Version2>\n"
                          " <Version3>16</Version3>\n <Build>%2</Build>\n <ReleaseDate>2026-12-01</ReleaseDate>\n"
                          " <News>faster probes%3\n</Sorvane>\n")
        .arg(QLatin1String(version2))
        .arg(build)
        .arg(QLatin1String(newsClose));
}

struct VersionTest : ::testing::Test {
    VersionEngine engine;
    QString docRoot = ScratchDir() + QStringLiteral("/versions");
    std::unique_ptr<HttpTestServer> server;
    _svsentinel sentinel{nullptr};
    _sversion* speeder = nullptr;
    QStringList announced;

    void SetUp() override
    {
        QDir().mkpath(docRoot);
        // The program's own version is 1.9.16 build:1, so only the build number decides here: 2 is
        // newer, 1 is equal and 0 is older. The tests depend on that and must be adapted together
        // with OwnVersion.
        WriteScratchFile("versions/newer.xml", Document("9", 2).toUtf8());
        WriteScratchFile("versions/equal.xml", Document("9", 1).toUtf8());
        WriteScratchFile("versions/older.xml", Document("9", 0).toUtf8());
        WriteScratchFile("versions/nonews.xml", Document("9", 2, "").toUtf8());
        WriteScratchFile("versions/badminor.xml", Document("x", 2).toUtf8());
        server = std::make_unique<HttpTestServer>(docRoot);
        // A fatal failure in SetUp keeps the test body from running, so no test starts without a
        // listening server or a registered speeder.
        ASSERT_NE(server->port, 0u);
        speeder = new _sversion(&sentinel);
        ASSERT_EQ(sentinel.AddSpeeder(speeder), _OK);
        speeder->Ignite();
        // This is only the front part of the address; language text 170 supplies the document
        // name.
        speeder->Server = server->Url("/doc/");
        // One announcement adds two entries, the caption and then the text, so the expected lists
        // below have two entries for one message.
        speeder->Announce = [this](const QString& caption, const QString& text) { announced << caption << text; };
    }

    // Runs the event loop by hand until the check is over, because a check only starts in
    // KERNEL_CheckVersion and finishes later. Both loops share one clock, so the whole wait ends
    // after about ten seconds. The result is false only if the check itself is still running then;
    // a transfer that is still busy does not change it.
    bool WaitForCheck()
    {
        QElapsedTimer clock;
        clock.start();
        while (speeder->InProgress() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Let a transfer that was aborted after the parse end as well.
        while (speeder->Watcher()->Busy() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !speeder->InProgress();
    }
    bool Bold() const { return speeder->TextFont().Art & FONT_BOLD; }
};

TEST(VersionRecordTest, TextFormAndOrder)
{
    VersionRecord v;
    ASSERT_EQ(StrToVersion(QStringLiteral("1.9.16 build:1"), v), _OK);
    EXPECT_EQ(v.ToText(), "1.9.16 build:1");
    // Each text breaks the form in one place: a missing part, a missing build, letters for a
    // number, or nothing after "build:". Only the return code is tested, since v still holds the
    // values of the good text.
    for (const char* bad : {"1.9", "1.9.16", "1.x.16 build:1", "1.9.16 build:", "a.9.16 build:1"})
        EXPECT_EQ(StrToVersion(QString::fromLatin1(bad), v), _ERROR) << bad;

    // The parts count from left to right, and a later one matters only when all earlier ones are
    // equal: 1.8.99 build:9 is below 1.9.0 build:0. The result must be exactly -1, 0 or 1, not
    // just have the right sign.
    const struct {
        VersionRecord a, b;
        int order;
    } cases[] = {
        {{1, 9, 16, 2}, {1, 9, 16, 1}, 1},  {{1, 9, 16, 1}, {1, 9, 16, 1}, 0},  {{1, 9, 16, 0}, {1, 9, 16, 1}, -1},
        {{2, 0, 0, 0}, {1, 9, 16, 9}, 1},   {{1, 8, 99, 9}, {1, 9, 0, 0}, -1},  {{1, 9, 17, 0}, {1, 9, 16, 5}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.order) << c.a.ToText().toStdString() << " vs " << c.b.ToText().toStdString();
}

TEST_F(VersionTest, OutcomesAgainstTheOwnVersion)
{
    // The labels below are written for this version. If it changes, this line fails first and
    // explains why the cases no longer fit.
    ASSERT_EQ(speeder->OwnVersion, "1.9.16 build:1");
    // An error does not always spoil the outcome. In nonews.xml the version comes before the
    // unclosed News element, so the newer version is still shown and announced, with the error
    // kept beside it. In badminor.xml the version itself cannot be read, so the label shows the
    // error and nothing is announced. The chunk cases must end like their undivided twins,
    // wherever a tag or number is split.
    const struct {
        const char* document;
        QString label;
        bool bold;
        bool announces;
        QString error;
    } cases[] = {
        {"newer.xml", "<171>: 1.9.16 build:2", true, true, ""},
        {"equal.xml", "1.9.16 build:1", false, false, ""},
        {"older.xml", "<172> 1.9.16 build:0", false, false, ""},
        {"newer.xml?chunk=5", "<171>: 1.9.16 build:2", true, true, ""},  // pieces of 5 bytes
        {"older.xml?chunk=3", "<172> 1.9.16 build:0", false, false, ""},
        {"nonews.xml", "<171>: 1.9.16 build:2", true, true, "could not find \"</News>\" token"},
        {"badminor.xml", "<174> could not convert \"x\" to integer", false, false, "could not convert \"x\" to integer"},
        {"missing.xml", "<174> HTTP status 404", false, false, "HTTP status 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        // One speeder serves all cases, so a message left from an earlier case would make the next
        // quiet case fail.
        announced.clear();
        engine.document = QString::fromLatin1(c.document);
        ASSERT_EQ(speeder->KERNEL_CheckVersion(), _OK);
        // The test processes no events between the call and this line, so the label must show the
        // waiting text however quickly the server answers.
        EXPECT_EQ(speeder->TextLabel()->text(), "<175>");
        ASSERT_TRUE(WaitForCheck());
        EXPECT_EQ(speeder->TextLabel()->text(), c.label);
        EXPECT_EQ(Bold(), c.bold);
        EXPECT_EQ(speeder->Watcher()->ErrorStr(), c.error);
        // The text is version, date and news, separated by carriage returns. When the news has no
        // end it stays empty, so the text then ends with the second carriage return.
        if (c.announces)
            EXPECT_EQ(announced, QStringList({"Sorvane", "1.9.16 build:2\r2026-12-01\r" +
                                                             QString::fromLatin1(c.error.isEmpty() ? "faster probes" : "")}));
        else
            EXPECT_TRUE(announced.isEmpty());
    }
}

TEST_F(VersionTest, ASecondCheckWhileOneRunsIsRefused)
{
    speeder->Server = server->Url("/hang");
    engine.document.clear();
    ASSERT_EQ(speeder->KERNEL_CheckVersion(), _OK);
    // Capturing starts after the first check was accepted, so the list holds only what the refused
    // call writes.
    CapturedTrace trace(0);
    EXPECT_EQ(speeder->KERNEL_CheckVersion(), _ERROR);
    EXPECT_EQ(trace.Lines("ASSERT"), QStringList{"_sversion.KERNEL_CheckVersion: already in progress: REJECTED"});
    // The refusal must leave the first check running, not cancel or restart it.
    EXPECT_TRUE(speeder->InProgress());
}

TEST_F(VersionTest, ScheduleDecidesWhenARefreshChecks)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The clock stands still at one moment, so the distances in days are exact and Last can be
    // compared with now for equality.
    speeder->Now = [now] { return now; };
    engine.document = QStringLiteral("equal.xml");
    // Six days are too few for a weekly check, while thirty are enough for a monthly one. On
    // demand ignores even 400 days. The two start-up cases have the same date and differ only in
    // the starting flag, so the flag alone must decide.
    const struct {
        const char* name;
        uint8_t check;
        int daysAgo;
        bool starting, checks;
    } cases[] = {
        {"daily, two days ago", CHECK_DAILY, 2, false, true},
        {"daily, today", CHECK_DAILY, 0, false, false},
        {"weekly, six days ago", CHECK_WEEKLY, 6, false, false},
        {"monthly, thirty days ago", CHECK_MONTHLY, 30, false, true},
        {"on demand only", CHECK_ON_DEMAND, 400, false, false},
        {"at start-up while starting", CHECK_AT_START, 0, true, true},
        {"at start-up once running", CHECK_AT_START, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        speeder->Check = c.check;
        speeder->Last = now.addDays(-c.daysAgo);
        engine.starting = c.starting;
        // An empty label at the end proves that no check ran; otherwise the text of the case
        // before would still be there.
        speeder->TextLabel()->clear();
        speeder->RefreshPulse(0);
        EXPECT_EQ(speeder->InProgress(), c.checks);
        ASSERT_TRUE(WaitForCheck());
        EXPECT_EQ(speeder->TextLabel()->text(), c.checks ? "1.9.16 build:1" : "");
        // A check moves Last to the current time. The start-up case is left out because its Last
        // was already now, so the comparison would show nothing.
        if (c.checks && c.check != CHECK_AT_START) {
            EXPECT_EQ(speeder->Last, now);
        }
        // With the flag off, the start-up check must not repeat. The dated schedules stay quiet
        // because Last has just been set, and the cases that were not due are still not due.
        engine.starting = false;
        speeder->RefreshPulse(0);  // the next refresh does not check again
        EXPECT_FALSE(speeder->InProgress());
    }
    speeder->Check = CHECK_ON_DEMAND;
    speeder->RefreshNow(false);  // "refresh" checks whatever the schedule says
    EXPECT_TRUE(speeder->InProgress());
    ASSERT_TRUE(WaitForCheck());
}

TEST_F(VersionTest, ProxyStoredBelowTheSpeederWithTheEncipheredPassword)
{
    _vwatch* watch = speeder->Watcher();
    watch->ProxyUse = true;
    watch->Proxy = QStringLiteral("proxy.lan");
    watch->ProxyPort = 3128;
    watch->ProxyUser = QStringLiteral("alice");
    watch->ProxyPass = QStringLiteral("s3cret");
    speeder->Check = CHECK_WEEKLY;
    engine.settings.SetKey(QStringLiteral("Sentinels\\Sorvane\\Speeders\\update"));
    speeder->SaveOwnOptions(engine.settings.Key(), engine.settings);

    engine.settings.SetKey(QStringLiteral("Sentinels\\Sorvane\\Speeders\\update\\ProxySettings"));
    const QString stored = engine.settings.ReadString(QStringLiteral("Pass"), {});
    // The stored form only has to exist and differ from the plain password. That it can be turned
    // back is shown by the second speeder below.
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_NE(stored, "s3cret");
    EXPECT_EQ(engine.settings.ReadString(QStringLiteral("Proxy"), {}), "proxy.lan");

    // A fresh speeder that shares no values with the first, so what it holds after loading must
    // come from the settings.
    _sversion loaded{&sentinel};
    // The key was moved to the ProxySettings branch for the reads above and has to go back to the
    // speeder's own key before loading.
    engine.settings.SetKey(QStringLiteral("Sentinels\\Sorvane\\Speeders\\update"));
    loaded.LoadOwnOptions(engine.settings.Key(), engine.settings);
    EXPECT_EQ(loaded.Check, CHECK_WEEKLY);
    EXPECT_TRUE(loaded.Watcher()->ProxyUse);
    EXPECT_EQ(loaded.Watcher()->Proxy, "proxy.lan");
    EXPECT_EQ(loaded.Watcher()->ProxyPort, 3128);
    EXPECT_EQ(loaded.Watcher()->ProxyUser, "alice");
    EXPECT_EQ(loaded.Watcher()->ProxyPass, "s3cret");
}

TEST_F(VersionTest, PageEditsTheScheduleAndTheProxy)
{
    QWidget page;
    page.resize(400, 200);
    // The combo box has five entries, 0 to 4, so 7 fits none of them and the page must fall back
    // to the first entry.
    speeder->Check = 7;  // as a damaged setting could hold
    ASSERT_TRUE(speeder->OnCreateDesigner(&page));
    QComboBox* combo = speeder->CheckCombo();
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->currentIndex(), 0);
    combo->setCurrentIndex(3);
    // The test calls the change handler itself; it takes the selected index over into Check.
    speeder->KERNEL_OnChangeCheck();
    EXPECT_EQ(speeder->Check, 3);

    _proxyeditor* proxy = speeder->ProxyEditor();
    ASSERT_TRUE(proxy);
    EXPECT_FALSE(proxy->ProxyList()->isEnabled());  // starts unchecked
    EXPECT_FALSE(proxy->PassEdit()->isEnabled());
    // A real click, so the edit fields and the watcher's ProxyUse must both follow from the check
    // box's own signal.
    proxy->UseCheck()->click();
    EXPECT_TRUE(proxy->PortEdit()->isEnabled());
    EXPECT_TRUE(speeder->Watcher()->ProxyUse);
    proxy->PassEdit()->setText(QStringLiteral("pw"));
    EXPECT_EQ(proxy->PassEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(speeder->Watcher()->ProxyPass, "pw");
    proxy->UseCheck()->click();
    EXPECT_FALSE(proxy->UserList()->isEnabled());
    EXPECT_FALSE(speeder->Watcher()->ProxyUse);
    EXPECT_EQ(speeder->Watcher()->ProxyPass, "pw");  // the settings stay
}

} // namespace
} // namespace sorvane::test
