// The traffic readouts over fixture trees and over this machine's loopback:
// rates per second and per tick, the full scale, the interfaces that get
// readouts, and the dial-up link going online and offline.
#include "fake_engine.h"
#include "perf_fixture.h"
#include "qm_impulse.h"
#include "qm_slan.h"
#include "sorv_lan_kinds.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>

namespace sorvane::test {
namespace {

// Feeds the network sentinels with chosen interface counts and compares what their speeders show.
// Links writes the counts into a fixture tree, a PerfProvider reads them, and Start brings the
// speeders up; then a test repeats Set and RefreshPulse. The elapsed time is passed in and not
// measured, so rates come out exact without waiting. Counts are running totals, so the first
// refresh only sets a base and a rate needs a second one. The counter here gives each call a new
// directory, so tests don't share files.
std::string FixtureRoot()
{
    static std::atomic<int> next{0};
    return (ScratchDir() + QStringLiteral("/lan%1").arg(next++)).toStdString();
}

// Init makes the speeders, and the signals then start them. A test that must change a speeder
// before it starts takes these steps itself.
void Start(_sentinel& sentinel)
{
    sentinel.Init();
    sentinel.SignalSpeeders(SIGNAL_IGNITE);
    sentinel.SignalSpeeders(SIGNAL_APPEAR);
}

// Gives nullptr for an unknown name and also for a speeder of another class, so callers must check
// it before use.
_slan* Lan(_sentinel& sentinel, const QString& name)
{
    _result r;
    const int at = sentinel.FindSpeeder(name, true, r);
    return at < 0 ? nullptr : qobject_cast<_slan*>(sentinel.KERNEL_GetSpeeder(at));
}

struct Links {
    PerfFixture fixture{FixtureRoot()};
    Links()
    {
        fixture.WriteFile("sys/class/net/lo/type", "772\n");
        fixture.WriteFile("sys/class/net/eth0/type", "1\n");
        fixture.WriteFile("sys/class/net/wlan0/type", "1\n");
        fixture.WriteFile("sys/class/net/ppp0/type", "512\n");
    }
    // The arguments are totals, not amounts to add. Leaving dialUp false keeps ppp0 out of the
    // list, which is how a test hangs up; the type file written by the constructor doesn't depend
    // on it.
    void Set(uint64_t ethRx, uint64_t ethTx, bool dialUp = false, uint64_t pppRx = 0, uint64_t pppTx = 0)
    {
        std::vector<FixtureInterface> links = {
            {.Name = "lo", .RxBytes = 5000, .TxBytes = 5000},
            {.Name = "eth0", .RxBytes = ethRx, .TxBytes = ethTx, .SpeedMbps = 100},
            {.Name = "wlan0", .RxBytes = 1, .TxBytes = 1},
        };
        if (dialUp)
            links.push_back({.Name = "ppp0", .RxBytes = pppRx, .TxBytes = pppTx});
        fixture.SetInterfaces(links);
    }
};

TEST(LanSentinelTest, OnePairPerInterfaceWithoutLoopback)
{
    FakeEngine engine;
    Links links;
    links.Set(100, 100);
    PerfProvider provider{links.fixture.Roots()};
    _lansentinel sentinel{nullptr, &provider, links.fixture.Roots().sys};
    Start(sentinel);
    QStringList names;
    for (_speeder* s : sentinel.Speeders())
        names << s->Name + '|' + s->GetNick() + '|' + s->HelpAnchor();
    EXPECT_EQ(names, QStringList({"out eth0|out eth0|_slanout", "in eth0|in eth0|_slanin", "out wlan0|out wlan0|_slanout",
                                  "in wlan0|in wlan0|_slanin"}));
}

TEST(LanSentinelTest, UnlinkedSpeedersAreNotMade)
{
    FakeEngine engine;
    // Unlinking "out" drops the outgoing readout of both interfaces, so two of four speeders
    // remain and "in eth0" moves up to index 0.
    engine.unlinked = QStringList{QStringLiteral("out")};
    Links links;
    links.Set(100, 100);
    PerfProvider provider{links.fixture.Roots()};
    _lansentinel sentinel{nullptr, &provider, links.fixture.Roots().sys};
    Start(sentinel);
    ASSERT_EQ(sentinel.SpeederCount(), 2);
    EXPECT_EQ(sentinel.KERNEL_GetSpeeder(0)->Name, "in eth0");
}

TEST(LanSentinelTest, RatesPerSecondPerTickAndAGrowingScale)
{
    FakeEngine engine;
    Links links;
    links.Set(1'000'000'000, 2'000'000'000);  // counted since the link came up
    PerfProvider provider{links.fixture.Roots()};
    _lansentinel sentinel{nullptr, &provider, links.fixture.Roots().sys};
    Start(sentinel);
    _slan* in = Lan(sentinel, "in eth0");
    _slan* out = Lan(sentinel, "out eth0");
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->DetectedBandwidth(), 100'000'000);

    // Each row builds on the one before, so their order matters. For the incoming side, 4000 bytes
    // in 2000 ms give 2000 a second; the scale grows to 2100, 5 percent above that, and the bar is
    // 2000 / 2100, or 95 percent. At 500 ms the 300 bytes are shown as they are, not doubled, with
    // a bar of 300 / 2100, or 14. The drop to 10 shows 0 but becomes the new base, so 60 then
    // gives 50 and a bar of 2.
    const struct {
        const char* name;
        uint64_t rx, tx;
        uint32_t elapsed;
        double inRate, outRate, inScale;
        uint32_t inBar;  // the rate's share of the full scale
    } steps[] = {
        {"the first read only primes", 1'000'000'000, 2'000'000'000, 1000, 0, 0, 100, 0},
        {"per second over two seconds", 1'000'004'000, 2'000'001'000, 2000, 2000, 500, 2100, 95},
        {"per tick under 800 ms", 1'000'004'300, 2'000'001'010, 500, 300, 10, 2100, 14},
        {"a count that went back shows nothing", 10, 10, 1000, 0, 0, 2100, 0},
        {"the scale never shrinks", 60, 10, 1000, 50, 0, 2100, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        links.Set(step.rx, step.tx);
        ASSERT_EQ(sentinel.RefreshPulse(step.elapsed), _OK);
        EXPECT_DOUBLE_EQ(in->Free, step.inRate);
        EXPECT_DOUBLE_EQ(out->Free, step.outRate);
        EXPECT_DOUBLE_EQ(in->Total, step.inScale);
        EXPECT_EQ(in->Gauge()->Progress(), step.inBar);
    }
}

TEST(LanSentinelTest, FixedScaleFromTheDetectedOrTheUserBandwidth)
{
    FakeEngine engine;
    Links links;
    links.Set(0, 0);
    PerfProvider provider{links.fixture.Roots()};
    _lansentinel sentinel{nullptr, &provider, links.fixture.Roots().sys};
    sentinel.Init();
    _slan* in = Lan(sentinel, "in eth0");
    ASSERT_TRUE(in);
    // As loaded settings would leave it before the speeders start.
    in->Autoband = false;
    sentinel.SignalSpeeders(SIGNAL_IGNITE);
    sentinel.SignalSpeeders(SIGNAL_APPEAR);
    // Bandwidth is in bits and Total in bytes, so the detected 100 Mbit/s give 12,500,000.
    EXPECT_DOUBLE_EQ(in->Total, 100'000'000 / 8);
    in->Bandwidth = 8000;
    // The user's 8000 bits win over the detected value passed in: 8000 / 8 = 1000 bytes.
    in->SetBandwidth(in->DetectedBandwidth());
    EXPECT_DOUBLE_EQ(in->Total, 1000);
    links.Set(100'000, 0);
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    EXPECT_DOUBLE_EQ(in->Total, 1000);  // no Autoband: a rate beyond the scale leaves it
}

TEST(LanSentinelTest, OwnFrequencyReadsOnlyThatSpeeder)
{
    FakeEngine engine;
    Links links;
    links.Set(0, 0);
    PerfProvider provider{links.fixture.Roots()};
    _lansentinel sentinel{nullptr, &provider, links.fixture.Roots().sys};
    Start(sentinel);
    _slan* in = Lan(sentinel, "in eth0");
    _slan* out = Lan(sentinel, "out eth0");
    // Sets the base of both speeders to 0, from which the rates below are counted.
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    ASSERT_EQ(in->SetFrequency(2000), _OK);
    links.Set(2000, 2000);
    in->RefreshPulse(2000);  // reads the counts, shown at its next refresh
    in->RefreshPulse(2000);
    EXPECT_DOUBLE_EQ(in->Free, 1000);
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    // This is 2000 bytes over 1000 ms, counted from a base that is still 0. Had the two refreshes
    // of in also read the counts for out, the difference would now be 0.
    EXPECT_DOUBLE_EQ(out->Free, 2000);
}

TEST(RasSentinelTest, DialUpLinkGoesOnlineAndOffline)
{
    FakeEngine engine;
    Links links;
    links.Set(0, 0, true, 100, 100);
    PerfProvider provider{links.fixture.Roots()};
    _rassentinel sentinel{nullptr, &provider, links.fixture.Roots().sys};
    sentinel.Options.Remove(SENTINEL_HIDDEN);  // the kind starts hidden
    Start(sentinel);
    ASSERT_EQ(sentinel.SpeederCount(), 2);
    // The incoming speeder comes first here, the other way round from the LAN sentinel.
    auto* in = qobject_cast<_sras*>(sentinel.KERNEL_GetSpeeder(0));
    auto* out = qobject_cast<_sras*>(sentinel.KERNEL_GetSpeeder(1));
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->Name, "inbound");
    EXPECT_EQ(out->GetNick(), "outbound");

    // Each step lasts 1000 ms, so a rate is the plain difference: 1100 - 100 = 1000 and 300 - 100
    // = 200. Hanging up drops the base, so dialling again at 50 shows 0, and the next step counts
    // from there: 150 - 50 = 100 and 80 - 50 = 30.
    const struct {
        const char* name;
        bool dialUp;
        uint64_t rx, tx;
        bool online;
        double inRate, outRate;
    } steps[] = {
        {"online from the start", true, 100, 100, true, 0, 0},
        {"rates while online", true, 1100, 300, true, 1000, 200},
        {"hung up", false, 0, 0, false, 0, 0},
        {"dialled again: the counts start anew", true, 50, 50, true, 0, 0},
        {"rates again", true, 150, 80, true, 100, 30},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        links.Set(0, 0, step.dialUp, step.rx, step.tx);
        ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
        EXPECT_EQ(sentinel.Online(), step.online);
        // The speeders outlive the link: the same objects are used through all steps, and while
        // offline Instance is -1 and the labels are empty.
        EXPECT_EQ(in->Instance != -1, step.online);
        EXPECT_EQ(in->Options.Has(SPEEDER_NO_VALUES), !step.online);
        if (step.online) {
            EXPECT_EQ(in->Interface, "ppp0");
            EXPECT_DOUBLE_EQ(in->Free, step.inRate);
            EXPECT_DOUBLE_EQ(out->Free, step.outRate);
        } else {
            EXPECT_TRUE(in->FreeLabel()->text().isEmpty());
            EXPECT_TRUE(in->TotalLabel()->text().isEmpty());
            EXPECT_TRUE(out->Options.Has(SPEEDER_NOTICE));
        }
    }
}

TEST(RasSentinelTest, OfflineAtStartShowsTheNotice)
{
    FakeEngine engine;
    Links links;
    links.Set(0, 0);
    PerfProvider provider{links.fixture.Roots()};
    _rassentinel sentinel{nullptr, &provider, links.fixture.Roots().sys};
    sentinel.Options.Remove(SENTINEL_HIDDEN);
    Start(sentinel);
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    for (_speeder* s : sentinel.Speeders()) {
        EXPECT_TRUE(s->Options.Has(SPEEDER_NOTICE));
        EXPECT_EQ(qobject_cast<_gspeeder*>(s)->Gauge()->Text(), "<46>");
    }
}

// Real traffic over this machine's loopback: the sentinel makes no readout
// for it, and a readout put on it counts what the test sent.
TEST(LanSentinelTest, LoopbackTrafficIsCountedButNotShown)
{
    FakeEngine engine;
    PerfProvider provider;
    _lansentinel sentinel{nullptr, &provider};
    Start(sentinel);
    for (_speeder* s : sentinel.Speeders())
        EXPECT_NE(NetLinkKind("/sys", qobject_cast<_slan*>(s)->Interface.toStdString()), LinkKind::Loopback) << s->Name.toStdString();

    // The probe is added after Start and has missed both signals, so its reader, its interface and
    // its start are supplied by hand.
    auto* probe = new _slanin(&sentinel);
    probe->KEngine = sentinel.Reader();
    probe->Interface = QStringLiteral("lo");
    ASSERT_EQ(sentinel.AddSpeeder(probe), _OK);
    probe->Start();
    // Takes the counts before the transfer as the base; without it the traffic would fall into the
    // first read, which shows no rate.
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* receiver = server.nextPendingConnection();
    ASSERT_TRUE(sender.waitForConnected(5000));
    constexpr qint64 kBytes = 4 << 20;
    sender.write(QByteArray(kBytes, 'x'));
    qint64 received = 0;
    QElapsedTimer clock;
    clock.start();
    // Both ends live on this thread and no event loop runs, so these waits are what moves the
    // data. They are short because a long wait on one end would hold up the other.
    while (received < kBytes && clock.elapsed() < 10000) {
        sender.waitForBytesWritten(50);
        if (receiver->waitForReadyRead(50))
            received += receiver->readAll().size();
    }
    ASSERT_EQ(received, kBytes);
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    // The refresh is told 1000 ms whatever the transfer took, so Free is the byte difference
    // itself. It may exceed the 4,194,304 bytes sent, as the interface also counts packet headers
    // and the traffic of other programs.
    EXPECT_GE(probe->Free, double(kBytes));
}

} // namespace
} // namespace sorvane::test
