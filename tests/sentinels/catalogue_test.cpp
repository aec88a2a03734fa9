/*
 * Checks the table of built-in sentinel kinds, the lookup of alerts and logs, and the recreation
 * of stored speeders. The first test walks the table and a list of expected values in step,
 * creating one sentinel for each entry. The second fills an alert sentinel by hand and searches it
 * by alert number. The third writes class numbers into the fake engine's settings and loads a
 * sentinel from them, which must pick the speeder classes registered for its kind. Each test has a
 * fake engine of its own, so stored settings do not pass from one to the next.
 */
#include "fake_engine.h"
#include "sorv_alert_kinds.h"
#include "sorv_registry.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

TEST(Catalogue, EveryKindInPluggingOrder)
{
    FakeEngine engine;
    // Rows are matched to the table by position, not by name, so a new kind needs its row at the
    // same place. The loop runs to SENTINEL_KIND_COUNT and not to the length of this list, so both
    // must have the same number of entries.
    const struct {
        const char* name;
        const char* anchor;
        int caption, icon, minOs;
        _sentinelart options;
    } expected[] = {
        {"Drive Sentinel", "_drivessentinel", 120, 2, 0, {SENTINEL_BORDER}},
        {"CPU Sentinel", "_cpusentinel", 121, 0, 0, {SENTINEL_BORDER, SENTINEL_SPEEDER_ENGINE}},
        {"Memory Sentinel", "_memsentinel", 122, 1, 0, {SENTINEL_BORDER}},
        {"FSR Sentinel", "_fsrsentinel", 123, 3, 0, {SENTINEL_BORDER, SENTINEL_SPEEDER_ENGINE}},
        {"Audio Sentinel", "_audiosentinel", 124, 6, 0, {SENTINEL_BORDER, SENTINEL_DYNAMIC}},
        {"System Sentinel", "_syssentinel", 125, 10, 0, {SENTINEL_BORDER}},
        {"IP Sentinel", "_ipsentinel", 221, 12, 0, {SENTINEL_BORDER}},
        {"NT Sentinel", "_ntsentinel", 134, 36, 7, {SENTINEL_BORDER, SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC}},
        {"Process Sentinel", "_processsentinel", 136, 42, 7, {SENTINEL_BORDER, SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC}},
        {"Alert Sentinel", "_alertsentinel", 222, 44, 0, {SENTINEL_BORDER, SENTINEL_NO_PULSE, SENTINEL_DYNAMIC}},
        {"Log Sentinel", "_logsentinel", 223, 45, 0, {SENTINEL_BORDER, SENTINEL_NO_PULSE, SENTINEL_DYNAMIC}},
        {"Mail Sentinel", "_mailsentinel", 130, 13, 0, {SENTINEL_BORDER, SENTINEL_DYNAMIC}},
        {"File System Sentinel", "_fssentinel", 132, 30, 0, {SENTINEL_BORDER, SENTINEL_DYNAMIC}},
        {"LAN Sentinel", "_lansentinel", 128, 20, 7, {SENTINEL_BORDER, SENTINEL_SPEEDER_ENGINE}},
        {"Net Sentinel", "_netsentinel", 126, 12, 0, {SENTINEL_BORDER, SENTINEL_DYNAMIC}},
        {"Kernel Sentinel", "_kernelsentinel", 127, 4, 7, {SENTINEL_BORDER, SENTINEL_SPEEDER_ENGINE, SENTINEL_HIDDEN}},
        {"RAS Sentinel", "_rassentinel", 129, 23, 7, {SENTINEL_BORDER, SENTINEL_SPEEDER_ENGINE, SENTINEL_HIDDEN}},
        {"Alarm Sentinel", "_alarmsentinel", 131, 26, 0, {SENTINEL_BORDER, SENTINEL_DYNAMIC}},
        {"Motherboard Sentinel", "_mbmsentinel", 135, 37, 0, {SENTINEL_BORDER, SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC}},
        {"Desktop Sentinel", "_desktopsentinel", 133, 31, 0, {SENTINEL_BORDER, SENTINEL_DYNAMIC}},
        {"Sorvane Sentinel", "_svsentinel", 164, 43, 0, {SENTINEL_BORDER, SENTINEL_DYNAMIC, SENTINEL_HIDDEN}},
    };
    const auto& table = InternalSentinelTable();
    for (int k = 0; k < SENTINEL_KIND_COUNT; ++k) {
        const auto& e = expected[k];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(table[size_t(k)].name, e.name);
        EXPECT_EQ(table[size_t(k)].minOsClass, e.minOs);
        // The sentinel is created without an owner, so the pointer deletes it at the end of each
        // round.
        std::unique_ptr<_sentinel> s(table[size_t(k)].create(nullptr));
        EXPECT_EQ(s->Name, e.name);
        EXPECT_EQ(s->HelpAnchor(), e.anchor);
        EXPECT_EQ(s->CaptionText, e.caption);
        EXPECT_EQ(s->IconIndex, e.icon);
        EXPECT_EQ(s->Options, e.options);
        // The expected caption is the number in angle brackets: 120 gives "<120>".
        EXPECT_EQ(s->Caption(), QStringLiteral("<%1>").arg(e.caption));
    }
}

TEST(Catalogue, AlertAndLogLookUpTheirSpeeders)
{
    FakeEngine engine;
    struct OwnAlert : AlertSink {
        uint32_t AlertID() const override { return 42; }
        void Fire(const QString&, const QString&) override {}
    } alert;
    // A speeder that hands out an alert through AlertOwner but does not own it; the alert is a
    // local of the test, declared before the sentinel, and so outlives it.
    struct AlertSpeeder : _tspeeder, AlertOwner {
        AlertSpeeder(_sentinel* s, AlertSink* a) : _tspeeder(s), alert(a) {}
        AlertSink* OwnedAlert() const override { return alert; }
        AlertSink* alert;
    };
    _alertsentinel alerts(nullptr);
    // The plain speeder takes position 0, so finding the alert at 1 shows that the search passes
    // over speeders without one.
    Discard(alerts.AddSpeeder(new ProbeSpeeder<_tspeeder>(&alerts, "plain")), "checked through its effect below");
    Discard(alerts.AddSpeeder(new AlertSpeeder(&alerts, &alert)), "checked through its effect below");
    int index = -1;
    EXPECT_EQ(alerts.FindAlert(42, index), &alert);
    EXPECT_EQ(index, 1);
    // The index still holds 1 from the successful search, so the -1 below proves that a failed one
    // resets it.
    EXPECT_EQ(alerts.FindAlert(7, index), nullptr);
    EXPECT_EQ(index, -1);
    _logsentinel logs(nullptr);
    EXPECT_EQ(logs.FindLog(1, index), nullptr);
}

namespace {
// A kind of this test only, with one class for ClassID 3 and one for any
// other ClassID.
struct RegistryKind : _sentinel {
    // The same text appears in the settings paths of the test below; the two have to agree for the
    // stored speeders to be found.
    static constexpr const char* KindName = "Registry Test Sentinel";
    explicit RegistryKind(QWidget* owner = nullptr) : _sentinel(owner)
    {
        Describe(KindName, 119, 10, {SENTINEL_DYNAMIC});
    }
};
struct ClassThree : ProbeSpeeder<_tspeeder> {
    explicit ClassThree(_sentinel* owner) : ProbeSpeeder(owner, "three") {}
};
struct AnyClass : ProbeSpeeder<_gspeeder> {
    explicit AnyClass(_sentinel* owner) : ProbeSpeeder(owner, "any") {}
};
// Both classes are bound to RegistryKind alone. Number 3 has an exact match, while a number such
// as 9 falls to the class for any number.
SORVANE_SPEEDER_CLASS(RegistryKind, 3, ClassThree);
SORVANE_SPEEDER_CLASS(RegistryKind, ANY_CLASS_ID, AnyClass);
} // namespace

TEST(Catalogue, StoredSpeedersAreRecreatedThroughTheirKindsClasses)
{
    FakeEngine engine;
    _lair& s = engine.settings;
    for (const auto& [name, classId] : {std::pair{"a", 3}, {"b", 9}}) {
        // SetKey chooses where the following write goes, so each speeder gets its ClassID under
        // its own key.
        s.SetKey(QStringLiteral("Sentinels\\Registry Test Sentinel\\Speeders\\") + name);
        ASSERT_EQ(s.WriteInteger("ClassID", classId), _OK);
    }
    RegistryKind kind;
    // The loop left the settings at the key of "b"; they have to point at the kind itself before
    // it loads.
    s.SetKey("Sentinels\\Registry Test Sentinel");
    ASSERT_EQ(kind.LoadOptions(s.Key(), s), _OK);
    ASSERT_EQ(kind.SpeederCount(), 2);
    EXPECT_NE(dynamic_cast<ClassThree*>(kind.KERNEL_GetSpeeder(0)), nullptr);
    EXPECT_NE(dynamic_cast<AnyClass*>(kind.KERNEL_GetSpeeder(1)), nullptr);
    // The speeder keeps the stored number 9, although its class was registered for any number.
    EXPECT_EQ(kind.KERNEL_GetSpeeder(1)->ClassID, 9);

    // Another kind has none of these classes.
    _sentinel other(nullptr);
    // Starting from _OK shows that the failed call itself sets the error.
    _result result = _OK;
    EXPECT_EQ(SpawnRegisteredSpeeder(&other, 3, result), nullptr);
    EXPECT_EQ(result, _ERROR);
}
