// Time readouts: pictures applied to moments and lengths of time, the clock
// on a fake wall clock, the up-time on a fake boot clock, and the own timer.
#include "fake_engine.h"
#include "perf_fixture.h"
#include "qm_picture.h"
#include "qm_time.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace sorvane::test {
namespace {

constexpr int64_t kHour = 3600000;
constexpr int64_t kDay = 24 * kHour;

const QLocale kLocale(QLocale::English, QLocale::UnitedKingdom);

QString Apply(const QString& picture, const PictureValue& value)
{
    QString text;
    return FormatPicture(picture, value, text, kLocale) ? text : QStringLiteral("<failed>");
}

TEST(Picture, MomentsAndLengthsOfTime)
{
    // Wednesday, 16 December 2026, 19:05:09.042
    const PictureValue evening = PictureValue::Moment(QDateTime(QDate(2026, 12, 16), QTime(19, 5, 9, 42)));
    struct Case {
        const char* picture;
        PictureValue value;
        const char* text;
    };
    const Case cases[] = {
        {"hh:nn", evening, "19:05"},
        {"hh:mm", evening, "19:05"},  // "m" after an hour is a minute
        {"hh:mm:ss   dd/mm/yyyy", evening, "19:05:09   16/12/2026"},
        {"d.m.yy", evening, "16.12.26"},
        {"ddd dddd mmm mmmm", evening, "Wed Wednesday Dec December"},
        {"h:nn am/pm", evening, "7:05 pm"},
        {"hh ampm", evening, "07 pm"},  // the locale's marker
        {"h a/p", PictureValue::Moment(QDateTime(QDate(2026, 1, 1), QTime(0, 30))), "12 a"},
        {"s.zzz z", evening, "9.042 42"},
        {"'at' hh \"o'clock\"", evening, "at 19 o'clock"},
        {"hh:mm:ss dd \"days\"", PictureValue::Elapsed(2 * kDay + 3 * kHour), "03:00:00 02 days"},
        {"dd hh:nn", PictureValue::Elapsed(kHour), "00 01:00"},
        // 40 days from 1 January: one month and 9 days
        {"m dd", PictureValue::Elapsed(40 * kDay), "1 09"},
        {"dd hh:nn:ss", PictureValue::Left(40 * kDay + 61000), "40 00:01:01"},
        {"hh:nn \"open", evening, "<failed>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apply(QString::fromUtf8(c.picture), c.value), QString::fromUtf8(c.text)) << c.picture;

    // A kept text is filled anew, not added to.
    QString kept = QStringLiteral("the text before");
    ASSERT_TRUE(FormatPicture(QStringLiteral("hh:nn"), evening, kept, kLocale));
    EXPECT_EQ(kept, QStringLiteral("19:05"));
}

// The wall clock read through the C library is Qt's local time, also right
// after the zone changed and in zones a quarter or half hour off.
TEST(Picture, NowIsTheLocalTime)
{
    const QByteArray saved = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    for (const char* zone : {"XYZ-5:45", "ABC+3:30", "UTC0"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        bool compared = false;
        for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
            const QDateTime before = QDateTime::currentDateTime();
            const PictureValue now = PictureValue::Now();
            const QDateTime after = QDateTime::currentDateTime();
            if (before.toSecsSinceEpoch() != after.toSecsSinceEpoch())
                continue;  // a second went by meanwhile
            PictureValue expected = PictureValue::Moment(before);
            expected.Millisecond = now.Millisecond;
            EXPECT_TRUE(now == expected) << now.Day << "/" << now.Month << "/" << now.Year << " " << now.Hour << ":"
                                         << now.Minute << ":" << now.Second << " weekday " << now.DayOfWeek;
            compared = true;
        }
        EXPECT_TRUE(compared);
    }
    if (hadZone)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    tzset();
}

struct TimeTest : ::testing::Test {
    FakeEngine engine;
    _sentinel sentinel{nullptr};

    template <class S>
    S* Plugged(S* speeder)
    {
        EXPECT_EQ(sentinel.AddSpeeder(speeder), _OK);
        speeder->Plug();
        speeder->Ignite();
        return speeder;
    }
};

TEST_F(TimeTest, ClockShowsTheWallClockAndItsFailures)
{
    auto* clock = Plugged(new _sclock(&sentinel));
    EXPECT_EQ(clock->IconMuseum, 5);
    QDateTime now(QDate(2026, 3, 29), QTime(1, 59, 59));
    clock->Clock = [&now] { return PictureValue::Moment(now); };
    clock->Format = QStringLiteral("hh:nn:ss dd/mm");
    clock->Display();
    EXPECT_EQ(clock->TextLabel()->text(), QStringLiteral("01:59:59 29/03"));
    now = now.addSecs(1);
    clock->KERNEL_OnTimer();
    EXPECT_EQ(clock->TextLabel()->text(), QStringLiteral("02:00:00 29/03"));

    clock->Format = QStringLiteral("hh 'open");
    clock->Display();
    EXPECT_TRUE(clock->Options.Has(SPEEDER_ERROR));
    EXPECT_EQ(clock->TextLabel()->text(), QStringLiteral("<59>"));
}

// The own timer turns just after each multiple of its period on the wall
// clock (a clock's seconds turn with the real ones), again and again.
TEST_F(TimeTest, OwnTimerTurnsWithTheWallClockAndRefusesLessThanASecond)
{
    auto* clock = Plugged(new _sclock(&sentinel));
    ASSERT_NE(clock->TimeTimer(), nullptr);
    EXPECT_EQ(clock->GetFrequency(), 1000);
    // How far past a multiple of the period the timer will fire.
    const auto phase = [clock](int period) {
        const int64_t due = QDateTime::currentMSecsSinceEpoch() + clock->TimeTimer()->remainingTime();
        const int64_t past = due % period;
        return past > period / 2 ? past - period : past;
    };
    clock->Start();
    EXPECT_TRUE(clock->TimeTimer()->isActive());
    EXPECT_LE(std::abs(phase(1000)), 15);
    QElapsedTimer waited;
    waited.start();
    const QString before = clock->TextLabel()->text();
    while (clock->TextLabel()->text() == before && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NE(clock->TextLabel()->text(), before);
    EXPECT_TRUE(clock->TimeTimer()->isActive());  // armed for the next turn
    EXPECT_LE(std::abs(phase(1000)), 15);

    EXPECT_EQ(clock->SetFrequency(500), _ERROR);
    EXPECT_FALSE(clock->TimeTimer()->isActive());
    EXPECT_EQ(clock->SetFrequency(2000), _OK);
    EXPECT_TRUE(clock->TimeTimer()->isActive());
    EXPECT_EQ(clock->GetFrequency(), 2000);
    EXPECT_LE(std::abs(phase(2000)), 15);
    clock->Stop();
    EXPECT_FALSE(clock->TimeTimer()->isActive());
}

class FakeBootClock final : public PerfClock {
public:
    PerfClockReading Now() override { return Reading; }
    PerfClockReading Reading{};
};

TEST_F(TimeTest, UpTimeFromTheBootClock)
{
    static std::atomic<int> next{0};
    PerfFixture fixture{(ScratchDir() + QStringLiteral("/uptime%1").arg(next++)).toStdString()};
    fixture.SetStat(std::vector<FixtureCpu>{{.Number = 0, .User = 10, .Idle = 10}});
    fixture.SetLoadavg("0.00 0.00 0.00 1/10 99\n");
    FakeBootClock boot;
    PerfProvider provider{fixture.Roots(), &boot};
    auto* live = Plugged(new _srunning(&sentinel, &provider));
    EXPECT_EQ(live->IconMuseum, 7);

    const struct {
        int64_t bootNs;
        const char* text;
    } cases[] = {
        {(2 * kDay + 3 * kHour) * 1000000, "03:00:00 02 days"},
        // past 49.7 days, where a 32-bit millisecond count wraps
        {(50 * kDay + 5000) * 1000000, "00:00:05 19 days"},  // 1 month (31 days) and 19 days
    };
    for (const auto& c : cases) {
        boot.Reading.BootTimeNs = c.bootNs;
        boot.Reading.WallTimeNs += 2'000'000'000;  // a new block each time
        live->Display();
        EXPECT_EQ(live->TextLabel()->text(), QString::fromUtf8(c.text));
    }
    int64_t ms = 0;
    ASSERT_TRUE(live->Uptime(ms));
    EXPECT_EQ(ms, 50 * kDay + 5000);
}

} // namespace
} // namespace sorvane::test
