// The sensor reader over shares published by the test (both layouts, with
// short, exact and oversized shares) and over hwmon fixture trees (with and
// without labels, a device that vanished), and the gauge's texts.
#include "fake_engine.h"
#include "hwmon.h"
#include "qm_impulse.h"
#include "sorv_mbm_kind.h"
#include "test_support.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sorvane::test {
namespace {

// Feeds the sensor reader from shared memory blocks or small hwmon trees and checks the values,
// names and gauge texts that come out. For shares, a test fills a byte vector with Put and
// PutText, publishes it through Shares and opens a reader on the same prefix, with a root that
// does not exist so hwmon cannot answer. For hwmon, the sentinel gets a fresh prefix under which
// nothing is published. Shared memory names are visible across the system, so the prefix joins the
// process id and a running number to keep tests and parallel runs apart.
std::string NewPrefix()
{
    static std::atomic<int> next{0};
    return "sorvtest" + std::to_string(getpid()) + "_" + std::to_string(next++) + "_";
}

// Shares published under a prefix of the test's own, removed at its end.
struct Shares {
    std::string prefix = NewPrefix();
    std::vector<std::string> made;
    // Shared memory objects outlive the process that made them, so they have to be unlinked by
    // name.
    ~Shares()
    {
        for (const std::string& name : made)
            shm_unlink(name.c_str());
    }
    void Publish(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string full = "/" + prefix + name;
        const int fd = shm_open(full.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Sets the exact size of the share, which is what the short, exact and oversized cases
        // turn on.
        ASSERT_EQ(ftruncate(fd, off_t(bytes.size())), 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        // Closing the descriptor keeps the object; the reader opens it later by name.
        close(fd);
        made.push_back(full);
    }
};

// Stores a value in the machine's own byte order at any offset, growing the vector with zeros if
// needed. memcpy is used because offsets need not be aligned for T.
template <class T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value)
{
    if (bytes.size() < offset + sizeof value)
        bytes.resize(offset + sizeof value);
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Writes no closing zero: a text ends at the zero bytes already around it, or where the reader
// cuts the field.
void PutText(std::vector<uint8_t>& bytes, size_t offset, const char* text)
{
    if (bytes.size() < offset + std::strlen(text))
        bytes.resize(offset + std::strlen(text));
    std::memcpy(bytes.data() + offset, text, std::strlen(text));
}

// Fills a block in the old layout: 4-byte temperatures from 0, 8-byte voltages from 40 and 4-byte
// fans from 120. The voltage is thus number 1 at byte 48 and the fan number 2 at byte 128.
std::vector<uint8_t> OldValues(size_t size)
{
    std::vector<uint8_t> b(size);
    Put<int32_t>(b, 0, 45);
    Put<double>(b, 40 + 8, 3.3);
    Put<int32_t>(b, 120 + 8, 2400);
    // Put may have grown the vector, so the requested size is restored.
    b.resize(size);
    return b;
}

std::vector<uint8_t> OldNames()
{
    // The block is 32 fields of 11 bytes, with ten names for each kind: voltages start at 110 and
    // fans at 220. Vcore is voltage 1 and Chassis fan 2, matching the values in OldValues.
    std::vector<uint8_t> b(352);
    PutText(b, 0, "CPU");
    PutText(b, 110 + 11, "Vcore");
    PutText(b, 220 + 22, "Chassis");
    return b;
}

TEST(SensorShares, OldLayoutWithShortExactAndOversizedShares)
{
    struct Case {
        const char* name;
        size_t size;
        bool readable;
    };
    // 200 bytes is the least the reader accepts; one byte less is refused, and extra bytes at the
    // end do no harm.
    const Case cases[] = {{"short", 199, false}, {"exact", 200, true}, {"oversized", 4096, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine engine;
        Shares shares;
        shares.Publish(kShareNames, OldNames());
        shares.Publish(kShareData, OldValues(c.size));
        _mbm reader(nullptr, shares.prefix, "/nonexistent");
        // The layout is recognised even when the values share is too short; only Refresh reports
        // that.
        EXPECT_EQ(reader.Layout(), SENSOR_LAYOUT_OLD);
        EXPECT_EQ(reader.Refresh() == _OK, c.readable);
        EXPECT_EQ(reader.Unavailable(), !c.readable);
        if (!c.readable)
            continue;
        EXPECT_EQ(reader.GetDataText(0, 0), QStringLiteral("45"));
        EXPECT_EQ(reader.GetDataText(1, 1), QStringLiteral("3.30"));
        EXPECT_EQ(reader.GetDataText(2, 2), QStringLiteral("2400"));
        EXPECT_EQ(reader.GetSensorName(1, 1), QStringLiteral("Vcore"));
        reader.Fahrenheit = 1;
        // 45 * 9 / 5 + 32 = 113.
        EXPECT_EQ(reader.GetTemperature(0), 113);
    }
}

// Builds a block in the new layout: 88 bytes of head, then slots of 80 bytes. The head has 8-byte
// index records from byte 8, with the type in the first byte and the count 4 bytes in, so more
// than ten records would run into the slots. Slots are used up in the order of the records.
std::vector<uint8_t> NewShare(const std::vector<std::pair<uint8_t, int32_t>>& records, size_t slotCount)
{
    std::vector<uint8_t> b(88 + 80 * slotCount);
    Put<double>(b, 0, 519.0);
    for (size_t k = 0; k < records.size(); ++k) {
        Put<uint8_t>(b, 8 + 8 * k, records[k].first);
        Put<int32_t>(b, 8 + 8 * k + 4, records[k].second);
    }
    for (size_t s = 0; s < slotCount; ++s) {
        PutText(b, 88 + 80 * s + 1, ("Sensor" + std::to_string(s) + "-long").c_str());  // 12+ characters
        // Every slot gets its own value, 10.7 for slot 0 and 22.7 for slot 12, so a test can tell
        // which slot was read.
        Put<double>(b, 88 + 80 * s + 16, 10.0 + double(s) + 0.7);
    }
    return b;
}

TEST(SensorShares, NewLayoutWalksIndexRecordsWithinTheShare)
{
    FakeEngine engine;
    Shares shares;
    // 12 temperatures (two too many), then 2 voltages starting at slot 12.
    shares.Publish(kShareNew, NewShare({{1, 12}, {2, 2}}, 14));
    _mbm reader(nullptr, shares.prefix, "/nonexistent");
    // CheckAvailable answers false when a source was found.
    ASSERT_FALSE(reader.CheckAvailable());
    EXPECT_EQ(reader.Layout(), SENSOR_LAYOUT_NEW);
    ASSERT_EQ(reader.Refresh(), _OK);
    EXPECT_EQ(reader.GetTemperature(9), 19);  // 19.7 toward zero
    // The voltage comes from slot 12, so the two temperatures beyond the ten that fit are dropped
    // but their slots are still stepped over.
    EXPECT_DOUBLE_EQ(reader.GetVoltage(0), 22.7);
    EXPECT_EQ(reader.GetSensorName(0, 0), QStringLiteral("Sensor0-l"));  // nine characters kept
    EXPECT_EQ(reader.GetSensorName(1, 1), QStringLiteral("Sensor13-"));

    // A share whose records point past its end is refused and changes nothing.
    Shares cut;
    // Three sensors are announced but only two slots exist: the third would start at 88 + 2 * 80 =
    // 248, exactly where the share ends.
    cut.Publish(kShareNew, NewShare({{1, 3}}, 2));
    _mbm shortReader(nullptr, cut.prefix, "/nonexistent");
    EXPECT_EQ(shortReader.Refresh(), _ERROR);
    EXPECT_TRUE(shortReader.Unavailable());

    // A type-0 record ends the values walk but not the names walk.
    Shares gap;
    // Slot 0 belongs to the temperature and slot 1 to the fan, as the empty record takes no slot.
    // The fan's value stays 0 although slot 1 holds 11.7, while its name is still read from there.
    gap.Publish(kShareNew, NewShare({{1, 1}, {0, 0}, {3, 1}}, 2));
    _mbm gapReader(nullptr, gap.prefix, "/nonexistent");
    ASSERT_EQ(gapReader.Refresh(), _OK);
    EXPECT_EQ(gapReader.GetFan(0), 0);
    EXPECT_EQ(gapReader.GetSensorName(2, 0), QStringLiteral("Sensor1-l"));

    // Both layouts published: the older one is chosen.
    shares.Publish(kShareNames, OldNames());
    SensorLayout layout{};
    ASSERT_TRUE(SensorShares(shares.prefix).Probe(layout));
    EXPECT_EQ(layout, SENSOR_LAYOUT_OLD);
}

std::string HwmonTree(const std::map<QString, std::map<QString, QByteArray>>& devices)
{
    static std::atomic<int> next{0};
    const QString root = QStringLiteral("sys%1").arg(next++);
    // Made even without devices, so the empty tree tests a machine with no sensors, not a missing
    // folder.
    QDir().mkpath(ScratchDir() + "/" + root + "/class/hwmon");
    for (const auto& [dir, files] : devices)
        for (const auto& [file, content] : files)
            WriteScratchFile(root + "/class/hwmon/" + dir + "/" + file, content + "\n");
    return (ScratchDir() + "/" + root).toStdString();
}

TEST(Hwmon, StableOrderByNameAndPathWithLabels)
{
    // The folder numbers run against the device names on purpose: acpitz is in hwmon2 but must
    // come first. Temperatures are in thousandths of a degree and voltages in millivolts.
    const std::string root = HwmonTree({
        {"hwmon0", {{"name", "nct6775"}, {"in0_input", "1104"}, {"fan2_input", "1200"}, {"fan1_input", "900"}}},
        {"hwmon1", {{"name", "coretemp"}, {"temp2_input", "45000"}, {"temp2_label", "Core 0"}, {"temp10_input", "51500"}}},
        {"hwmon2", {{"name", "acpitz"}, {"temp1_input", "27800"}}},
        {"hwmon3", {{"name", "gone"}, {"temp1_label", "vanished"}}},  // its input went with the device
    });
    SensorRecords r;
    ASSERT_TRUE(ReadHwmon(root, r));
    // Without a label the name is made of the device and the channel; with one, as for Core 0, the
    // label stands alone.
    EXPECT_EQ(r.Names[0][0], QStringLiteral("acpitz temp1"));
    // 27.8 is rounded to 28 here, whereas the share readings are cut toward zero.
    EXPECT_EQ(r.Temperatures[0], 28);
    EXPECT_EQ(r.Names[0][1], QStringLiteral("Core 0"));
    EXPECT_EQ(r.Temperatures[1], 45);
    EXPECT_EQ(r.Names[0][2], QStringLiteral("coretemp temp10"));  // channels by number, not by name
    // A label without an input file yields no sensor, so the vanished device takes no place in the
    // list.
    EXPECT_TRUE(r.Names[0][3].isEmpty());
    EXPECT_DOUBLE_EQ(r.Voltages[0], 1.104);
    EXPECT_EQ(r.Fans[0], 900);
    EXPECT_EQ(r.Fans[1], 1200);
    EXPECT_FALSE(ReadHwmon(HwmonTree({}), r));
}

TEST(MotherboardSentinel, HwmonFeedsTheGaugeWhenNoShareExists)
{
    FakeEngine engine;
    const std::string root = HwmonTree({{"hwmon0", {{"name", "k10temp"}, {"temp1_input", "45000"}, {"temp1_label", "Tctl"}}}});
    _mbmsentinel sentinel(nullptr, NewPrefix(), root);
    EXPECT_EQ(sentinel.Reader().Source(), SENSOR_SOURCE_HWMON);
    QWidget page;
    page.resize(300, 200);
    ASSERT_TRUE(sentinel.OnCreateDesigner(&page, nullptr, nullptr));
    EXPECT_EQ(sentinel.SensorCOMBO()->itemText(0), QStringLiteral("Tctl"));
    _speeder* added = nullptr;
    // The page lists sensors but selects none at first, so adding has to fail.
    EXPECT_EQ(sentinel.OnDesignerAddSpeeder(added), _ERROR);  // no sensor chosen yet
    sentinel.SensorCOMBO()->setCurrentIndex(0);
    ASSERT_EQ(sentinel.OnDesignerAddSpeeder(added), _OK);
    auto* gauge = qobject_cast<_smbm*>(added);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->Name, QStringLiteral("Tctl"));
    EXPECT_EQ(gauge->Total, 200);
    // 1 selects Fahrenheit, so 45 degrees read as 113.
    gauge->TemperatureUnits = 1;
    gauge->RefreshPulse(0);
    EXPECT_EQ(gauge->ValueText(), QStringLiteral("113 <13>"));
    EXPECT_EQ(gauge->Free, 113);
    // 113 of 200 is 56.5 percent, shown as 56.
    EXPECT_EQ(gauge->Gauge()->Progress(), 56u);
    EXPECT_EQ(gauge->TotalLabel()->text(), QStringLiteral("<9>-Tctl"));
}

// The gauge's page acts at once: unit text, limit and (temperatures only)
// the scale; the sentinel's page moves an existing gauge to another sensor.
TEST(MotherboardSentinel, PagesSetUnitLimitScaleAndSensor)
{
    FakeEngine engine;
    const std::string root = HwmonTree({{"hwmon0", {{"name", "k10temp"}, {"temp1_input", "45000"}, {"temp1_label", "Tctl"}, {"fan1_input", "900"}}}});
    _mbmsentinel sentinel(nullptr, NewPrefix(), root);
    QWidget sentinelPage;
    sentinelPage.resize(300, 200);
    ASSERT_TRUE(sentinel.OnCreateDesigner(&sentinelPage, nullptr, nullptr));
    sentinel.SensorCOMBO()->setCurrentIndex(0);
    _speeder* added = nullptr;
    ASSERT_EQ(sentinel.OnDesignerAddSpeeder(added), _OK);
    auto* gauge = qobject_cast<_smbm*>(added);
    ASSERT_NE(gauge, nullptr);
    gauge->RefreshPulse(0);

    QWidget page;
    page.resize(300, 200);
    ASSERT_TRUE(gauge->OnCreateDesigner(&page));
    auto* unit = page.findChild<QLineEdit*>("UnitEDIT");
    auto* limit = page.findChild<QSpinBox*>("LimitSPIN");
    auto* scale = page.findChild<QComboBox*>("UnitsCOMBO");
    ASSERT_TRUE(unit && limit && scale);
    EXPECT_EQ(limit->value(), 200);
    EXPECT_EQ(scale->currentIndex(), 0);

    // The line edit's signal applies the text at once, so ValueText changes without another
    // refresh.
    unit->setText("deg");
    EXPECT_EQ(gauge->Extension, QStringLiteral("deg"));
    EXPECT_EQ(gauge->ValueText(), QStringLiteral("45 deg"));
    limit->setValue(90);
    EXPECT_EQ(gauge->Total, 90);
    gauge->RefreshPulse(0);
    // 45 of the new limit of 90 is 50 percent.
    EXPECT_EQ(gauge->Gauge()->Progress(), 50u);
    scale->setCurrentIndex(1);
    EXPECT_EQ(gauge->TemperatureUnits, 1);
    gauge->RefreshPulse(0);
    EXPECT_EQ(gauge->ValueText(), QStringLiteral("113 deg"));

    // The same gauge moved to the fan: a fan's page has no temperature scale.
    sentinel.DeviceCOMBO()->setCurrentIndex(2);
    // Choosing a device kind refills the sensor list; selecting entry 0 of an empty list would
    // choose nothing.
    ASSERT_GT(sentinel.SensorCOMBO()->count(), 0);
    sentinel.SensorCOMBO()->setCurrentIndex(0);
    sentinel.OnDesignerUpdateSpeeder(gauge);
    EXPECT_EQ(gauge->DeviceID, 2);
    // No RefreshPulse was called since the move, so the update itself has to read the fan.
    EXPECT_EQ(gauge->Free, 900);
    QWidget fanPage;
    fanPage.resize(300, 200);
    ASSERT_TRUE(gauge->OnCreateDesigner(&fanPage));
    EXPECT_NE(fanPage.findChild<QSpinBox*>("LimitSPIN"), nullptr);
    EXPECT_EQ(fanPage.findChild<QComboBox*>("UnitsCOMBO"), nullptr);
}

TEST(MotherboardSentinel, WithoutAnySourceTheGaugeShowsNoSensorData)
{
    FakeEngine engine;
    _mbmsentinel sentinel(nullptr, NewPrefix(), (ScratchDir() + "/nosys").toStdString());
    EXPECT_TRUE(sentinel.Reader().Unavailable());
    EXPECT_EQ(sentinel.Reader().GetDeviceCount(0), 0);
    QWidget page;
    page.resize(300, 200);
    ASSERT_TRUE(sentinel.OnCreateDesigner(&page, nullptr, nullptr));
    EXPECT_EQ(sentinel.SensorCOMBO()->count(), 0);
    EXPECT_EQ(page.findChild<QLabel*>("StatusLABEL")->text(), QStringLiteral("<115>"));

    // The page offers no sensor to choose, so the gauge is built directly and pointed at a device
    // by hand.
    auto* gauge = new _smbm(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(gauge), _OK);
    gauge->SetDevice(1);
    gauge->RefreshPulse(0);
    EXPECT_TRUE(gauge->Offline());
    // -1 marks the lack of a reading and cannot be confused with a fan standing still at 0.
    EXPECT_EQ(gauge->Free, -1);
    EXPECT_EQ(gauge->Gauge()->Text(), QStringLiteral("<5>"));
}

TEST(MotherboardSentinel, RealHwmonWhenThisMachineHasIt)
{
    FakeEngine engine;
    SensorRecords r;
    // What this machine has decides whether the test can run, so the sensors are probed directly
    // before the sentinel is built.
    if (!ReadHwmon("/sys", r))
        GTEST_SKIP() << "no hwmon sensors here";
    // The fresh prefix keeps shares out, so the sentinel has to arrive at hwmon by itself.
    _mbmsentinel sentinel(nullptr, NewPrefix());
    EXPECT_FALSE(sentinel.Reader().CheckAvailable());
    EXPECT_EQ(sentinel.Reader().Source(), SENSOR_SOURCE_HWMON);
}

} // namespace
} // namespace sorvane::test
