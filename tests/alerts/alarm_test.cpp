// Alarms on a fake wall clock: the countdown across midnight and across
// daylight-saving changes, buzzing exactly once in each of the three ways,
// the wait for a running engine, overdue and expiry, re-arming from the
// Alarm sentinel's page (snoozing), the page's proposals and refusals, and
// that a program or a sound never goes through a shell.
#include "fake_engine.h"
#include "qm_alarm.h"
#include "qm_yell.h"
#include "sorv_alarm_kind.h"
#include "sorv_alarm_page.h"
#include "test_support.h"
#include "xdg_open.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimeEdit>
#include <QUrl>

namespace sorvane::test {
namespace {

// A fixed zone with daylight saving keeps the expected countdowns the same on every machine. In
// 2026 its clocks change on 29 March and 25 October, the two dates used below.
const QTimeZone kBerlin("Europe/Berlin");

QDateTime Berlin(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), kBerlin); }

// Time in these tests is the member `now`: the alarm's Clock reads it through a captured `this`,
// so assigning `now` moves the clock without waiting. What an alarm sends out lands in the three
// string lists instead of on the desktop, and a test compares those lists. The engine is declared
// before the sentinel, so it exists first and is destroyed after it.
struct AlarmTest : ::testing::Test {
    FakeEngine engine;
    _alarmsentinel sentinel{nullptr};
    QDateTime now = Berlin(2026, 12, 16, 12, 0);
    QStringList messages, programs, sounds;

    // Clock, zone, time and outlets have to be in place before Start, because a due alarm begins
    // buzzing inside this call. Name, Format and AlarmMessage are set by the tests afterwards, so
    // SetDefaults cannot overwrite them.
    _salarm* MakeAlarm(const QDateTime& at, int buzz = BUZZ_MESSAGE)
    {
        auto* alarm = new _salarm(&sentinel);
        alarm->Clock = [this] { return now; };
        alarm->Zone = kBerlin;
        alarm->AlarmTime = at;
        alarm->Buzz = buzz;
        alarm->Execute = "the thing";
        alarm->Outlets.Message = [this](const QString& caption, const QString& text) { messages << caption + "|" + text; };
        // The comma operator appends the line first and then makes _OK the lambda's result.
        alarm->Outlets.Program = [this](const QString& line) { return programs << line, _OK; };
        alarm->Outlets.Sound = [this](const QString& file) { return sounds << file, _OK; };
        EXPECT_EQ(sentinel.AddSpeeder(alarm), _OK);
        alarm->SetDefaults();
        alarm->Ignite();
        alarm->Start();
        return alarm;
    }
    // The clock moves on and the alarm's own timer ticks.
    void Tick(_salarm* alarm, int seconds = 1)
    {
        // The clock has to move before the handler runs, since the handler judges the alarm by
        // `now`. Calling it directly means no event loop has to run.
        now = now.addSecs(seconds);
        alarm->KERNEL_OnTimer();
    }
    QString TextOf(_salarm* alarm) const { return alarm->TextLabel()->text(); }
};

TEST_F(AlarmTest, CountdownIsRealTimeAcrossMidnightAndDaylightSaving)
{
    // The expected text is elapsed time, not the difference of the wall clocks: both
    // daylight-saving cases read two hours apart, yet one hour and three hours remain.
    const struct {
        const char* what;
        QDateTime from, at;
        const char* picture;
        const char* left;
    } cases[] = {
        {"past midnight", Berlin(2026, 12, 16, 23, 50), Berlin(2026, 12, 17, 0, 10), "hh:nn:ss", "00:20:00"},
        // 01:30 CET to 03:30 CEST: the clock skips an hour
        {"spring forward", Berlin(2026, 3, 29, 1, 30), Berlin(2026, 3, 29, 3, 30), "hh:nn:ss", "01:00:00"},
        // 01:30 CEST to 03:30 CET: the clock repeats an hour
        {"fall back", Berlin(2026, 10, 25, 1, 30), Berlin(2026, 10, 25, 3, 30), "hh:nn:ss", "03:00:00"},
        {"days ahead", Berlin(2026, 12, 16, 10, 0), Berlin(2026, 12, 18, 11, 0, 5), "dd hh:nn:ss", "02 01:00:05"},
    };
    // Each pass adds another alarm to the same sentinel, but only the newest is ticked, so the
    // earlier ones send no further messages.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now = c.from;
        _salarm* alarm = MakeAlarm(c.at);
        alarm->Format = c.picture;
        alarm->Display();
        EXPECT_EQ(TextOf(alarm), c.left);
        EXPECT_EQ(alarm->AlarmState, ALARM_WAITING);
        // One second early it still waits; at the moment it buzzes.
        now = c.at.addSecs(-1);
        alarm->Display();
        EXPECT_EQ(alarm->AlarmState, ALARM_WAITING);
        // This second brings `now` exactly to the alarm time, so the moment itself already counts
        // as due.
        Tick(alarm);
        EXPECT_EQ(alarm->AlarmState, ALARM_BUZZING);
        EXPECT_EQ(TextOf(alarm), "Buzzing...");
        // Stored as the zone's wall clock and read back as the same moment.
        EXPECT_EQ(_salarm::FromDayNumber(_salarm::ToDayNumber(c.at, kBerlin), kBerlin), c.at);
    }
    // One message for each of the four cases.
    EXPECT_EQ(messages.size(), 4);
}

TEST_F(AlarmTest, BuzzesOnceThenTurnsOverdueAndExpires)
{
    // The pointer to member names the list that the case should fill, so one loop body can check
    // all three ways of buzzing.
    const struct {
        int buzz;
        QStringList AlarmTest::*outlet;
        const char* expected;
    } cases[] = {
        {BUZZ_MESSAGE, &AlarmTest::messages, "<52>|wake up"},
        {BUZZ_PROGRAM, &AlarmTest::programs, "the thing"},
        {BUZZ_SOUND, &AlarmTest::sounds, "the thing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buzz);
        messages.clear(), programs.clear(), sounds.clear();
        _salarm* alarm = MakeAlarm(now.addSecs(2), c.buzz);
        alarm->AlarmMessage = "wake up";
        // Jumps straight to the alarm time. The icon numbers follow the state: 26 waiting, 27
        // buzzing, 28 overdue.
        Tick(alarm, 2);
        EXPECT_EQ(alarm->IconMuseum, 27);
        EXPECT_TRUE(alarm->TextLabel()->font().bold());
        for (int s = 0; s < 8; ++s)
            Tick(alarm);
        EXPECT_EQ(alarm->AlarmState, ALARM_BUZZING);  // 8 seconds after: still buzzing
        // The ninth second after the alarm time ends the buzzing. The tenth, ticked further down,
        // sets the expired option and stops the timer.
        Tick(alarm);
        EXPECT_EQ(alarm->AlarmState, ALARM_OVERDUE);
        EXPECT_EQ(TextOf(alarm), "overdue");
        EXPECT_EQ(alarm->IconMuseum, 28);
        EXPECT_FALSE(alarm->TextLabel()->font().bold());
        EXPECT_EQ(this->*c.outlet, QStringList{c.expected});
        // The sum over all three lists shows that the other two outlets stayed silent.
        EXPECT_EQ(messages.size() + programs.size() + sounds.size(), 1);
        EXPECT_TRUE(alarm->Buzzed);

        Tick(alarm);
        EXPECT_TRUE(alarm->Options.Has(SPEEDER_EXPIRED));
        EXPECT_FALSE(alarm->TimeTimer()->isActive());
        alarm->Start();  // an expired alarm does not start again
        EXPECT_FALSE(alarm->TimeTimer()->isActive());
    }
}

TEST_F(AlarmTest, MessageWaitsForTheRunningEngine)
{
    // Has to be set before MakeAlarm, which already starts an alarm that is a minute late.
    engine.running = false;
    _salarm* alarm = MakeAlarm(now.addSecs(-60));  // due when it starts
    EXPECT_EQ(alarm->AlarmState, ALARM_BUZZING);
    Tick(alarm);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(alarm->Buzzed);
    engine.running = true;
    // The first tick with a running engine delivers the message; the second shows that it is not
    // sent again.
    Tick(alarm);
    Tick(alarm);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(AlarmTest, SnoozingFromThePageArmsItAgain)
{
    // Five minutes to midnight, so that ten more minutes also change the date.
    now = Berlin(2026, 12, 16, 23, 55);
    _salarm* alarm = MakeAlarm(now);
    for (int s = 0; s < 11; ++s)
        Tick(alarm);
    ASSERT_EQ(alarm->AlarmState, ALARM_OVERDUE);
    Tick(alarm);
    ASSERT_TRUE(alarm->Options.Has(SPEEDER_EXPIRED));

    QWidget sentinelPage, speederPage;
    sentinelPage.resize(300, 200);
    // The sentinel has a clock of its own, apart from the alarm's, and the page is created with
    // it.
    sentinel.Clock = [this] { return now; };
    ASSERT_TRUE(sentinel.OnCreateDesigner(&sentinelPage, &speederPage, alarm));
    AlarmSentinelPage* page = sentinel.Page();
    EXPECT_EQ(page->NameEdit()->text(), "alarm");
    page->TenMinutesButton()->click();
    // The button changes the time on the page; this call carries it into the alarm and arms it
    // again.
    sentinel.OnDesignerUpdateSpeeder(alarm);
    EXPECT_EQ(alarm->AlarmState, ALARM_WAITING);
    EXPECT_FALSE(alarm->Options.Has(SPEEDER_EXPIRED));
    EXPECT_FALSE(alarm->Buzzed);
    EXPECT_EQ(alarm->IconMuseum, 26);
    EXPECT_TRUE(alarm->TimeTimer()->isActive());
    // Twelve ticks have passed, so `now` is 23:55:12 and 588 seconds more give 00:05:00. The ten
    // minutes are thus added to the old alarm time of 23:55:00, not to the current time.
    EXPECT_EQ(alarm->AlarmTime, now.addSecs(10 * 60 - 12)) << alarm->AlarmTime.toString().toStdString();
    Tick(alarm, 10 * 60);
    EXPECT_EQ(alarm->AlarmState, ALARM_BUZZING);
    // One message from the first buzz and one from the snoozed alarm.
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(AlarmTest, PageProposesAndRefusesNames)
{
    // Local time without kBerlin here, because the page's date and time are compared as local
    // values.
    now = QDateTime(QDate(2026, 12, 16), QTime(23, 50));
    sentinel.Clock = [this] { return now; };
    MakeAlarm(now.addSecs(3600))->Name = "Alarm 1";
    MakeAlarm(now.addSecs(3600))->Name = "wake";
    QWidget sentinelPage, speederPage;
    sentinelPage.resize(300, 200);
    ASSERT_TRUE(sentinel.OnCreateDesigner(&sentinelPage, &speederPage, nullptr));
    AlarmSentinelPage* page = sentinel.Page();
    // Two alarms exist, so the proposal is number 3, although "alarm 2" is not taken.
    EXPECT_EQ(page->NameEdit()->text(), "alarm 3");
    // 14.4 minutes ahead: past midnight, and the date follows.
    EXPECT_EQ(page->AlarmTime(), QDateTime(QDate(2026, 12, 17), QTime(0, 4, 24)));
    now = QDateTime(QDate(2026, 12, 16), QTime(23, 55));
    page->NowButton()->click();
    // The buttons add to the time shown: Now sets 23:55, ten minutes make it 00:05 on the 17th,
    // and the hour below makes it 01:05.
    page->TenMinutesButton()->click();
    EXPECT_EQ(page->DatePicker()->date(), QDate(2026, 12, 17));
    EXPECT_EQ(page->TimePicker()->time(), QTime(0, 5));
    page->HourButton()->click();
    EXPECT_EQ(page->AlarmTime(), QDateTime(QDate(2026, 12, 17), QTime(1, 5)));

    // Counts the visible message windows and closes them, so the next call starts from zero.
    const auto yells = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* y = qobject_cast<TYellWIZARD*>(w); y && y->isVisible()) {
                ++n;
                y->close();
            }
        return n;
    };
    // An empty name, a taken name in other letter case, and a name with the backslash that
    // separates the levels of a settings key.
    for (const char* refused : {"", "WAKE", "a\\b"}) {
        SCOPED_TRACE(refused);
        page->NameEdit()->setText(refused);
        // A pointer that is not null, and is not dereferenced, shows that a refusal resets the
        // result.
        _speeder* made = reinterpret_cast<_speeder*>(1);
        EXPECT_EQ(sentinel.OnDesignerAddSpeeder(made), _ERROR);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(sentinel.SpeederCount(), 2);
        EXPECT_EQ(yells(), QString(refused) == "WAKE" ? 1 : 0);  // only a taken name is shown
    }
    page->NameEdit()->setText("alarm 3");
    _speeder* made = nullptr;
    ASSERT_EQ(sentinel.OnDesignerAddSpeeder(made), _OK);
    auto* alarm = qobject_cast<_salarm*>(made);
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(sentinel.SpeederCount(), 3);
    // The refusals left the page's time as the buttons had set it.
    EXPECT_EQ(alarm->AlarmTime, QDateTime(QDate(2026, 12, 17), QTime(1, 5)));
    EXPECT_TRUE(alarm->TimeTimer()->isActive());
    // Renaming an alarm to another's name is refused and shown too.
    page->NameEdit()->setText("alarm 1");
    sentinel.OnDesignerUpdateSpeeder(alarm);
    EXPECT_EQ(alarm->Name, "alarm 3");
    EXPECT_EQ(yells(), 1);
}

// Waits for a file that a started program writes.
QByteArray AwaitFile(const QString& path)
{
    // Gives up after ten seconds with an empty array, so a program that did not start fails the
    // caller's comparison instead of hanging the test.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray all = f.readAll();
            if (all.endsWith("\n"))
                return all;
        }
        QThread::msleep(20);
    }
    return {};
}

TEST(AlarmOutletsTest, ProgramAndSoundNeverGoThroughAShell)
{
    const QString dir = ScratchDir() + "/alarm_outlets";
    // The recorder appends, so output left by an earlier run would spoil the comparison.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    // A recorder: one argument per line.
    const QString recorder = dir + "/record";
    const QString script = "#!/bin/sh\nout=\"$(dirname \"$0\")/$(basename \"$0\").args\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n";
    for (const QString& name : {recorder, dir + "/xdg-open"}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script.toUtf8());
        // Linux refuses to run a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    AlarmOutlets outlets = AlarmOutlets::Desktop();
    // Only the double quotes have a meaning here. The rest is split at spaces, so "$(touch", the
    // path with its bracket and ";id" arrive as plain arguments.
    ASSERT_EQ(outlets.Program(recorder + " \"two words\" $(touch " + dir + "/pwned) ;id"), _OK);
    EXPECT_EQ(AwaitFile(recorder + ".args"), "two words\n$(touch\n" + (dir + "/pwned)").toUtf8() + "\n;id\n");

    const QByteArray path = qgetenv("PATH");
    // Putting the directory first makes a search for xdg-open find the recorder.
    qputenv("PATH", (dir + ":").toUtf8() + path);
    const QString sound = dir + "/-r $(id) x:y.wav";
    const _result opened = outlets.Sound(sound);
    // Restored before the assertion, which leaves the test when it fails and would otherwise keep
    // the changed PATH for later tests.
    qputenv("PATH", path);
    ASSERT_EQ(opened, _OK);
    const QByteArray argument = AwaitFile(dir + "/xdg-open.args").trimmed();
    EXPECT_TRUE(argument.startsWith("file:///")) << argument.toStdString();
    // The file name has a dash, spaces, brackets and a colon; decoding the URL has to give back
    // exactly the same path.
    EXPECT_EQ(QUrl(QString::fromUtf8(argument)).toLocalFile(), sound);
    EXPECT_FALSE(QFile::exists(dir + "/pwned"));
}

} // namespace
} // namespace sorvane::test
