// The engine's life on the offscreen platform with fake X11 pieces.
#include "fake_platform.h"
#include "qm_hotkey.h"
#include "sorv_registry.h"
#include "sorv_glider.h"
#include "sorv_main.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>

using namespace sorvane;
using namespace sorvane::test;

namespace {

struct EngineTest : ::testing::Test {
    FakeKeyGrabber keys;
    FakeDisplayModes modes;
    FakeWindowShell shell;
    EnginePlatform Platform() { return {&modes, &keys, &shell}; }
    EngineFolders Folders() { return EngineFolders::ForExecutable(BinDir() + "/sorvaned"); }

    std::unique_ptr<TPULSE> Start(const SorvaneInputs& inputs = {})
    {
        auto engine = std::make_unique<TPULSE>(inputs, Folders(), Platform());
        EXPECT_EQ(engine->Launch(), _OK);
        QCoreApplication::processEvents();
        return engine;
    }
    static _sentinel* Named(TPULSE& e, const QString& name)
    {
        for (_sentinel* s : e.KSentinels)
            if (s->Name == name)
                return s;
        return nullptr;
    }
};

KeyCombo ComboOf(uint32_t hotVKey)
{
    return {VirtualKeyToKeysym(HotVKeyKey(hotVKey)), HotModToX11(HotVKeyModifiers(hotVKey))};
}

} // namespace

TEST_F(EngineTest, FirstRunPlugsEveryKindAndStacksTheVisibleOnes)
{
    auto engine = Start();
    EXPECT_EQ(engine->State(), SORV_RUNNING);
    EXPECT_TRUE(engine->FirstRun());
    ASSERT_EQ(engine->KSentinels.size(), size_t(SENTINEL_KIND_COUNT));
    int top = 0;
    for (_sentinel* s : engine->KSentinels) {
        TGLIDER* g = engine->GliderOf(s);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Sentinel(), s);
        if (s->Options.Has(SENTINEL_HIDDEN)) {
            EXPECT_FALSE(g->isVisible()) << s->Name.toStdString();
            continue;
        }
        EXPECT_TRUE(g->isVisible()) << s->Name.toStdString();
        EXPECT_EQ(g->geometry().topLeft(), QPoint(0, top)) << s->Name.toStdString();
        EXPECT_EQ(g->width(), 150);
        top += g->height();
    }
    EXPECT_EQ(engine->Launch(), _ERROR);  // once only
    EXPECT_TRUE(engine->TIMER.isActive());
    EXPECT_EQ(engine->TIMER.interval(), 1000);
}

TEST_F(EngineTest, UnpluggedKindsAreLeftOut)
{
    SorvaneInputs inputs;
    inputs.UnpluggedSentinels = {0, 7};
    auto engine = Start(inputs);
    EXPECT_EQ(engine->KSentinels.size(), size_t(SENTINEL_KIND_COUNT - 2));
    EXPECT_EQ(Named(*engine, "Drive Sentinel"), nullptr);
    EXPECT_EQ(Named(*engine, "NT Sentinel"), nullptr);
    EXPECT_EQ(engine->KSentinels.front()->Name, "CPU Sentinel");
}

TEST_F(EngineTest, ShutdownSavesOnceAndTheNextStartRestores)
{
    {
        auto engine = Start();
        _sentinel* cpu = Named(*engine, "CPU Sentinel");
        _sentinel* memory = Named(*engine, "Memory Sentinel");
        engine->ExchangeSentinels(cpu, memory);
        engine->GliderOf(memory)->move(300, 200);
        memory->SetSentinelOption({SENTINEL_HORIZONTAL}, true);
        Named(*engine, "System Sentinel")->HideSentinel();
        engine->Options.Priority = 7;
        engine->FormClose();
        EXPECT_EQ(engine->State(), SORV_STOPPED);
        // A second close saves nothing more and changes nothing.
        engine->Settings().SetKey("Options");
        engine->Settings().WriteInteger("Update", 1234);
        engine->FormClose();
        engine->Shutdown();
        engine->Settings().SetKey("Options");
        EXPECT_EQ(engine->Settings().ReadInteger("Update", 0), 1234);
        engine->Settings().WriteInteger("Update", 1000);
    }
    auto engine = Start();
    EXPECT_FALSE(engine->FirstRun());
    EXPECT_EQ(engine->Options.Priority, 2);  // an invalid class became normal
    EXPECT_EQ(engine->KSentinels[1]->Name, "Memory Sentinel");
    EXPECT_EQ(engine->KSentinels[2]->Name, "CPU Sentinel");
    _sentinel* memory = Named(*engine, "Memory Sentinel");
    EXPECT_TRUE(memory->IsHorizontal());
    EXPECT_EQ(engine->GliderOf(memory)->pos(), QPoint(300, 200));
    EXPECT_TRUE(Named(*engine, "System Sentinel")->Options.Has(SENTINEL_HIDDEN));
    EXPECT_FALSE(engine->GliderOf(Named(*engine, "System Sentinel"))->isVisible());
    engine->FormClose();
}

TEST_F(EngineTest, HotKeyTogglesOnlyWhileRunning)
{
    TPULSE engine({}, Folders(), Platform());
    engine.KERNEL_OnHotKey();  // still starting: refused
    EXPECT_TRUE(engine.Options.Visible);
    engine.Launch();
    ASSERT_EQ(engine.State(), SORV_LAUNCHING);
    keys.Press(ComboOf(engine.Hotkey()->HotVKey()));
    EXPECT_TRUE(engine.Options.Visible);  // launching: refused
    QCoreApplication::processEvents();
    ASSERT_EQ(engine.State(), SORV_RUNNING);
    keys.Press(ComboOf(engine.Hotkey()->HotVKey()));
    EXPECT_FALSE(engine.Options.Visible);
    for (_sentinel* s : engine.KSentinels)
        EXPECT_FALSE(engine.GliderOf(s)->isVisible());
    keys.Press(ComboOf(engine.Hotkey()->HotVKey()));
    EXPECT_TRUE(engine.Options.Visible);
    EXPECT_TRUE(engine.GliderOf(Named(engine, "CPU Sentinel"))->isVisible());
    EXPECT_FALSE(engine.GliderOf(Named(engine, "Kernel Sentinel"))->isVisible());  // hidden itself
    engine.FormClose();
}

TEST_F(EngineTest, MenuForASentinel)
{
    auto engine = Start();
    _sentinel* cpu = Named(*engine, "CPU Sentinel");
    ASSERT_EQ(engine->BuildMenu(cpu, QPoint(5, 500), QPoint(10, 10), false), _OK);
    QList<QAction*> actions = engine->POP()->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "CPU Sentinel");
    EXPECT_FALSE(actions[0]->isEnabled());  // no speeder under the mouse
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(engine->SelectedSentinel(), cpu);
    EXPECT_FALSE(engine->MenuItem("HideSpeederMENU")->isEnabled());
    EXPECT_FALSE(engine->MenuItem("DeleteSpeederMENU")->isEnabled());
    EXPECT_TRUE(engine->MenuItem("HideSentinelMENU")->text().endsWith(": \"CPU Sentinel\""));

    // A second right click replaces the sub-menu.
    _sentinel* memory = Named(*engine, "Memory Sentinel");
    engine->BuildMenu(memory, QPoint(5, 5), QPoint(10, 10), false);
    actions = engine->POP()->actions();
    EXPECT_EQ(actions[0]->text(), "Memory Sentinel");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isSeparator());
    EXPECT_TRUE(engine->MenuItem("HideSentinelMENU")->text().endsWith(": \"Memory Sentinel\""));
    engine->FormClose();
}

TEST_F(EngineTest, HidingASentinelPullsTheOnesBelowUp)
{
    auto engine = Start();
    _sentinel* cpu = Named(*engine, "CPU Sentinel");
    _sentinel* memory = Named(*engine, "Memory Sentinel");
    const int cpuHeight = engine->GliderOf(cpu)->height();
    const QPoint memoryBefore = engine->GliderOf(memory)->pos();
    engine->BuildMenu(cpu, QPoint(2, 2), QPoint(0, 0), false);
    engine->HideSentinelMENUClick();
    EXPECT_TRUE(cpu->Options.Has(SENTINEL_HIDDEN));
    EXPECT_EQ(engine->GliderOf(memory)->pos(), memoryBefore - QPoint(0, cpuHeight));
    engine->FormClose();
}

TEST_F(EngineTest, ScreenRecordsOnePerResolution)
{
    auto engine = Start();
    engine->AddScreenPosition(1, 2, 1024, 768);
    engine->AddScreenPosition(3, 4, 1280, 1024);
    engine->AddScreenPosition(5, 6, 1024, 768);
    ASSERT_GE(engine->ScreenRecords().size(), 2u);
    int matches = 0;
    for (const ScreenRecord& r : engine->ScreenRecords())
        if (r.XRes == 1024 && r.YRes == 768) {
            ++matches;
            EXPECT_EQ(r.X, 5);
        }
    EXPECT_EQ(matches, 1);
    engine->FormClose();
}
