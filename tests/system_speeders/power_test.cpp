// The power readout over power-supply fixture trees: a machine without a
// battery, mains with a charging battery, battery power, a critical
// battery, and a device battery that is not the system's.
#include "fake_engine.h"
#include "qm_battery.h"
#include "qm_impulse.h"
#include "test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace sorvane::test {
namespace {

// A sysfs root with the given supplies: name → {file → content}.
std::string PowerTree(const std::map<QString, std::map<QString, QByteArray>>& supplies)
{
    static std::atomic<int> next{0};
    const QString root = QStringLiteral("power%1").arg(next++);
    // Made even when there are no supplies: an empty folder reads as a desktop on mains, while a
    // missing one makes the reading fail.
    QDir().mkpath(ScratchDir() + "/" + root + "/class/power_supply");
    // Each content gets a line end, as sysfs files have, so the reader must cope with it.
    for (const auto& [name, files] : supplies)
        for (const auto& [file, content] : files)
            WriteScratchFile(root + "/class/power_supply/" + name + "/" + file, content + "\n");
    return (ScratchDir() + "/" + root).toStdString();
}

const std::map<QString, QByteArray> kMainsOnline{{"type", "Mains"}, {"online", "1"}};
const std::map<QString, QByteArray> kMainsOffline{{"type", "Mains"}, {"online", "0"}};

// Describes a system battery that is present. The capacity_level file exists only when a level is
// given, so tests can also cover batteries that report just a percentage.
std::map<QString, QByteArray> Battery(const char* status, const char* capacity, const char* level = nullptr)
{
    std::map<QString, QByteArray> files{{"type", "Battery"}, {"present", "1"}, {"status", status}, {"capacity", capacity}};
    if (level)
        files["capacity_level"] = level;
    return files;
}

TEST(PowerStatus, ReadsTheClassicStatusFromSupplyTrees)
{
    struct Case {
        const char* name;
        std::map<QString, std::map<QString, QByteArray>> supplies;
        uint8_t ac, flag, percent;
    };
    auto mouse = Battery("Discharging", "10");
    // Without the scope check this battery would turn the expected 128 and 255 into a flag of its
    // own and 10 percent.
    mouse["scope"] = "Device";
    const Case cases[] = {
        {"no supply at all: a desktop on mains", {}, 1, 128, 255},
        {"mains only", {{"AC", kMainsOnline}}, 1, 128, 255},
        {"mains, battery charging", {{"AC", kMainsOnline}, {"BAT0", Battery("Charging", "50", "Normal")}}, 1, 8, 50},
        {"battery, discharging, high", {{"AC", kMainsOffline}, {"BAT0", Battery("Discharging", "80")}}, 0, 1, 80},
        {"battery, critical", {{"AC", kMainsOffline}, {"BAT0", Battery("Discharging", "3", "Critical")}}, 0, 4, 3},
        {"no mains supply: the battery decides", {{"BAT0", Battery("Discharging", "20")}}, 0, 2, 20},
        {"a mouse's battery is not the system's", {{"AC", kMainsOnline}, {"hid-mouse", mouse}}, 1, 128, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerStatus status;
        ASSERT_TRUE(ReadPowerStatus(PowerTree(c.supplies), status));
        EXPECT_EQ(status.ACLineStatus, c.ac);
        EXPECT_EQ(status.BatteryFlag, c.flag);
        EXPECT_EQ(status.LifePercent, c.percent);
    }
    PowerStatus status;
    // This folder is never created, so there is no supply folder to list.
    EXPECT_FALSE(ReadPowerStatus((ScratchDir() + "/no-sysfs").toStdString(), status));
}

TEST(PowerSpeeder, ShowsNoticeChargeOrChargingAsThePowerChanges)
{
    FakeEngine engine;
    ProbeSentinel sentinel;
    const std::string root = PowerTree({{"AC", kMainsOnline}, {"BAT0", Battery("Full", "100", "Full")}});
    auto* power = new _spower(&sentinel, root);
    ASSERT_EQ(sentinel.AddSpeeder(power), _OK);
    power->Ignite();

    // On mains with a full battery: the notice once, then only alert and log.
    power->RefreshPulse(0);
    EXPECT_TRUE(power->Options.Has(SPEEDER_NOTICE));
    EXPECT_EQ(power->Gauge()->Text(), QStringLiteral("<6>"));
    EXPECT_EQ(power->IconMuseum, 18);

    // Unplugged: the charge in percent, the battery icon.
    const QString supplies = QString::fromStdString(root) + "/class/power_supply/";
    // WriteScratchFile takes a path relative to the scratch folder, so mid cuts off that folder
    // and the slash after it. The files are rewritten in place, and the same speeder finds the new
    // state at its next refresh.
    WriteScratchFile(QString(supplies + "AC/online").mid(ScratchDir().size() + 1), "0\n");
    WriteScratchFile(QString(supplies + "BAT0/status").mid(ScratchDir().size() + 1), "Discharging\n");
    WriteScratchFile(QString(supplies + "BAT0/capacity").mid(ScratchDir().size() + 1), "42\n");
    // The level has to change along with the percentage; left at "Full" it would contradict the 42
    // percent.
    WriteScratchFile(QString(supplies + "BAT0/capacity_level").mid(ScratchDir().size() + 1), "Normal\n");
    power->RefreshPulse(0);
    // The notice from the first refresh must be gone, or the gauge would go on showing its text in
    // place of the charge.
    EXPECT_FALSE(power->Options.HasAny({SPEEDER_NOTICE, SPEEDER_ERROR}));
    EXPECT_EQ(power->Free, 42);
    EXPECT_EQ(power->Gauge()->Progress(), 42u);  // the charge itself, not what is used
    EXPECT_EQ(power->IconMuseum, 19);

    // Plugged in while charging: "charging (n%)".
    WriteScratchFile(QString(supplies + "AC/online").mid(ScratchDir().size() + 1), "1\n");
    WriteScratchFile(QString(supplies + "BAT0/status").mid(ScratchDir().size() + 1), "Charging\n");
    // Capacity was not rewritten, so the 42 percent from the step before appears in the note.
    power->RefreshPulse(0);
    EXPECT_EQ(power->GaugeNote, QStringLiteral("<8> (42%)"));
    // While charging, the note takes the place of the plain percentage, so one bit must be set and
    // the other cleared.
    EXPECT_TRUE(power->GaugeText & GAUGE_NOTE);
    EXPECT_FALSE(power->GaugeText & GAUGE_PERCENT);
}

TEST(PowerSpeeder, UnreadableStatusShowsPowerUnknown)
{
    FakeEngine engine;
    ProbeSentinel sentinel;
    auto* power = new _spower(&sentinel, (ScratchDir() + "/no-sysfs").toStdString());
    ASSERT_EQ(sentinel.AddSpeeder(power), _OK);
    power->RefreshPulse(0);
    EXPECT_EQ(power->Battery().Error, BATTERY_ERROR_WIN32);
    EXPECT_TRUE(power->Options.Has(SPEEDER_ERROR));
    EXPECT_EQ(power->Gauge()->Text(), QStringLiteral("<7>"));
}

} // namespace
} // namespace sorvane::test
