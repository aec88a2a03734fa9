// The engine on the offscreen platform with fake X11 pieces, as the engine
// tests start it: private settings (the test main's XDG folders), the data
// folder of the build.
#pragma once

#include "fake_platform.h"
#include "sorv_main.h"
#include "sorv_sentinels.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace sorvane::test {

struct EngineFixture : ::testing::Test {
    FakeKeyGrabber keys;
    FakeDisplayModes modes;
    FakeWindowShell shell;
    EnginePlatform Platform() { return {&modes, &keys, &shell}; }
    EngineFolders Folders() { return EngineFolders::ForExecutable(BinDir() + "/sorvaned"); }

    // A launched engine, its first events served.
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

} // namespace sorvane::test
