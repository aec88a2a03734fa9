// The engine's tray icons: the first run's gauge icon, adding, colouring and
// deleting icons, and what a second start reads back. Offscreen there is no
// status area, which is also the engine without a tray host.
#include "../settings/qstring_print.h"
#include "engine_fixture.h"
#include "qm_hotkey.h"
#include "qm_impulse.h"
#include "sorv_main.h"
#include "sorv_sentinels.h"
#include "sorv_speeders.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// The tests share this lookup: it returns the first gauge of the first panel that has the given
// name and at least one gauge. It gives null when no panel matches, and also when that first entry
// is not a _gspeeder, since the cast fails and the search stops there.
struct TrayIconsTest : EngineFixture {
    static _gspeeder* FirstGauge(TPULSE& engine, const QString& kind)
    {
        for (_sentinel* s : engine.KSentinels)
            if (s->Name == kind && !s->Speeders().empty())
                return qobject_cast<_gspeeder*>(s->Speeders().front());
        return nullptr;
    }
};

} // namespace

TEST_F(TrayIconsTest, FirstRunIconShowsTheProcessorAndSurvivesARestart)
{
    // Declared outside the block so that the name outlives the first engine and can be compared
    // with what the second start shows.
    QString cpuName;
    {
        auto engine = Start();
        ASSERT_EQ(engine->KTrayContainer.Count(), 1);
        _traypulse* icon = engine->KTrayContainer.Item(0);
        _gspeeder* cpu = FirstGauge(*engine, "CPU Sentinel");
        ASSERT_NE(cpu, nullptr);
        cpuName = cpu->Name;
        // A link is held at both ends: the icon's bar knows its gauge, and the gauge knows its
        // icon and bar index. The ends must agree, so both are checked.
        EXPECT_EQ(icon->Linked(0), cpu);
        EXPECT_EQ(cpu->Tray(), icon);
        EXPECT_EQ(cpu->TrayBarIndex, 0);
        EXPECT_EQ(icon->Linked(1), FirstGauge(*engine, "Memory Sentinel"));
        // The hint joins the names of the two linked gauges with a slash, left bar first. Section
        // 0 is therefore the name on bar 0.
        EXPECT_EQ(icon->Hint().section('/', 0, 0), cpuName);
        EXPECT_EQ(icon->Style(), TRAY_GAUGE_BEOS);
        EXPECT_EQ(icon->PopupMenu(), engine->POP());
        // The bar follows the gauge.
        cpu->PaintValue(42);
        EXPECT_EQ(icon->KERNEL_GetBar(0)->Position(), cpu->Gauge()->Progress());
        EXPECT_TRUE(engine->MainTray().Visible());
        EXPECT_EQ(engine->MainTray().Hint(), "Sorvane");
        engine->FormClose();
        // The icon object is still read after FormClose, so closing must drop the links but leave
        // the icons in place.
        EXPECT_EQ(icon->Linked(0), nullptr);  // unlinked at shutdown
    }
    auto engine = Start();
    ASSERT_EQ(engine->KTrayContainer.Count(), 1);  // not a first run: no second icon
    _gspeeder* cpu = FirstGauge(*engine, "CPU Sentinel");
    EXPECT_EQ(engine->KTrayContainer.Item(0)->Linked(0), cpu);
    EXPECT_EQ(engine->KTrayContainer.Item(0)->Hint().section('/', 0, 0), cpuName);
    engine->FormClose();
}

TEST_F(TrayIconsTest, DeletingAnIconInTheMiddleIsStoredAndReadBack)
{
    {
        auto engine = Start();
        _traypulse* second = engine->AddTray();
        _traypulse* third = engine->AddTray();
        ASSERT_EQ(engine->KTrayContainer.Count(), 3);
        // The first colour goes to the free part and the second to the load part, as the colours
        // read back below show: clAqua is TRAYBAR_FREE and clPurple is TRAYBAR_LOAD.
        EXPECT_EQ(engine->UpdateTrayColor(second, 0, clRed, clYellow), _OK);
        EXPECT_EQ(engine->UpdateTrayColor(third, 1, clAqua, clPurple), _OK);
        third->KERNEL_GetBar(0)->SetColor(TRAYBAR_STRIP, clTeal);
        third->SetStyle(TRAY_GAUGE_NT);
        // The processor gauge moves to the third icon's right bar.
        _gspeeder* cpu = FirstGauge(*engine, "CPU Sentinel");
        // Attaching a gauge that already has a bar moves it: the first icon's bar 0 must become
        // empty, or two icons would claim one gauge.
        ASSERT_EQ(cpu->AttachTray(third, 1), _OK);
        EXPECT_EQ(engine->KTrayContainer.Item(0)->Linked(0), nullptr);
        // Bar 0 of this icon has no gauge, so nothing stands before the slash.
        EXPECT_EQ(third->Hint(), "/" + cpu->Name);
        EXPECT_EQ(engine->DelTray(second), _OK);
        engine->FormClose();
        engine->Settings().SetKey("Options\\TrayContainer");
        // Read after FormClose, so these are the values the next start finds. The -1 makes a
        // missing total fail. Keys count from 1: with two icons left, "2" exists and "3" must be
        // gone, though three icons existed before the deletion.
        EXPECT_EQ(engine->Settings().ReadInteger("Total", -1), 2);
        EXPECT_TRUE(engine->Settings().KeyExists("2"));
        EXPECT_FALSE(engine->Settings().KeyExists("3"));
    }
    auto engine = Start();
    ASSERT_EQ(engine->KTrayContainer.Count(), 2);
    // Deleting index 1 moved the third icon from index 2 to index 1, so its style, colours and
    // link are expected here.
    _traypulse* moved = engine->KTrayContainer.Item(1);
    EXPECT_EQ(moved->Style(), TRAY_GAUGE_NT);
    EXPECT_EQ(moved->KERNEL_GetBar(1)->Color(TRAYBAR_LOAD), clPurple);
    EXPECT_EQ(moved->KERNEL_GetBar(1)->Color(TRAYBAR_FREE), clAqua);
    EXPECT_EQ(moved->KERNEL_GetBar(0)->Color(TRAYBAR_STRIP), clTeal);
    EXPECT_EQ(moved->KERNEL_GetBar(0)->Color(TRAYBAR_LOAD), clBlue);  // untouched: the default
    EXPECT_EQ(moved->Linked(1), FirstGauge(*engine, "CPU Sentinel"));  // the link followed the icon's new place
    EXPECT_EQ(engine->KTrayContainer.Item(0)->Linked(0), nullptr);
    engine->FormClose();
}

TEST_F(TrayIconsTest, RefusedInputsAndDeletedIcons)
{
    auto engine = Start();
    _traypulse* icon = engine->KTrayContainer.Item(0);
    _traypulse stranger;
    // This icon was never added to the engine's container, so colouring and deleting it are both
    // refused.
    EXPECT_EQ(engine->UpdateTrayColor(&stranger, 0, clRed, clRed), _ERROR);
    // An icon has bars 0 and 1, so index 2 is the first one out of range.
    EXPECT_EQ(engine->UpdateTrayColor(icon, 2, clRed, clRed), _ERROR);
    EXPECT_EQ(engine->DelTray(&stranger), _ERROR);
    EXPECT_FALSE(icon->Link(nullptr, 2, {}, {}));
    // A deleted icon leaves no gauge pointing at it.
    _gspeeder* cpu = FirstGauge(*engine, "CPU Sentinel");
    ASSERT_EQ(engine->DelTray(icon), _OK);
    EXPECT_EQ(cpu->Tray(), nullptr);
    // An index of -1 means no bar. It has to be reset together with the icon pointer, as 0 would
    // still name a real bar.
    EXPECT_EQ(cpu->TrayBarIndex, -1);
    cpu->PaintValue(10);  // paints without a tray
    EXPECT_EQ(engine->KTrayContainer.Count(), 0);
    engine->FormClose();
}

TEST_F(TrayIconsTest, DoubleClickRunsTheHotKeyActionAndNoTrayHostKeepsTheHideGuard)
{
    auto engine = Start();
    ASSERT_EQ(engine->State(), SORV_RUNNING);
    _traypulse* icon = engine->KTrayContainer.Item(0);
    // Each double click flips Options.Visible, so the first hides the panels and the second brings
    // them back.
    icon->KERNEL_DblClick();
    EXPECT_FALSE(engine->Options.Visible);
    icon->KERNEL_DblClick();
    EXPECT_TRUE(engine->Options.Visible);

    // No status area here: only the hot key can bring hidden panels back.
    engine->POPPopup();
    EXPECT_TRUE(engine->MenuItem("HideMENU")->isEnabled());
    engine->Hotkey()->KERNEL_UnRegister();
    engine->POPPopup();
    // The item is checked after a fresh POPPopup because the popup call brings its state up to
    // date. With neither hot key nor tray host, hidden panels could not be recalled, so hiding is
    // disabled.
    EXPECT_FALSE(engine->MenuItem("HideMENU")->isEnabled());
    EXPECT_TRUE(icon->ExplorerError());
    engine->FormClose();
}
