// The Desktop panel of a running engine (offscreen): its first run's two
// desks compared with a kept screenshot, and the engine's own windows that
// the built-in sticky rules keep on every desk.
//
// The kept screenshot is tests/desktops/desktop_panel.png. After a wanted
// change of the picture, run the test once with SORVANE_UPDATE_SCREENSHOTS=1
// to write it anew, look at it, and commit it.
#include "engine_fixture.h"
#include "sorv_desktop_kind.h"
#include "sorv_glider.h"
#include "sorv_options_dialog.h"

#include <QImage>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

struct DesktopPanelTest : test::EngineFixture {};

TEST_F(DesktopPanelTest, TwoDesksLookAsTheKeptScreenshot)
{
    auto engine = Start();
    auto* sentinel = dynamic_cast<_desktopsentinel*>(Named(*engine, "Desktop Sentinel"));
    ASSERT_NE(sentinel, nullptr);
    ASSERT_EQ(sentinel->SpeederCount(), 2);
    const QImage shown = sentinel->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Each button is the picture of its desk: desk 1 current, with its text.
    for (int i = 0; i < 2; ++i) {
        auto* desk = qobject_cast<_sdesk*>(sentinel->KERNEL_GetSpeeder(i));
        const QRect box = desk->PaintBox()->geometry();
        QImage picture(box.size(), QImage::Format_RGB32);
        Canvas canvas(picture);
        DrawDeskButton(canvas, TRect{0, 0, box.width(), box.height()}, i == 0, desk->Colors(), "active");
        EXPECT_EQ(shown.copy(box), picture) << desk->Name.toStdString();
    }

    const QString kept = test::SourceDir() + "/tests/desktops/desktop_panel.png";
    if (qEnvironmentVariableIsSet("SORVANE_UPDATE_SCREENSHOTS")) {
        ASSERT_TRUE(shown.save(kept, "PNG"));
        GTEST_SKIP() << "written " << kept.toStdString();
    }
    const QImage expected(kept);
    ASSERT_FALSE(expected.isNull()) << "no kept screenshot at " << kept.toStdString();
    EXPECT_EQ(shown, expected.convertToFormat(QImage::Format_RGB32))
        << "the panel differs from the kept screenshot; see " << (test::ScratchDir() + "/desktop_panel.png").toStdString()
        << (shown.save(test::ScratchDir() + "/desktop_panel.png") ? "" : " (not written)");
    engine->FormClose();
}

TEST_F(DesktopPanelTest, TheEnginesOwnWindowsCarryTheStickyClassNamesAndCaptions)
{
    auto engine = Start();
    auto* sentinel = dynamic_cast<_desktopsentinel*>(Named(*engine, "Desktop Sentinel"));
    ASSERT_NE(sentinel, nullptr);
    TOPTIONS* options = engine->OptionsDialog();
    ASSERT_NE(options, nullptr);
    options->show();
    EXPECT_EQ(shell.ClassName, "TOPTIONS");
    const int rule = sentinel->Desktop().FindStickyWindow("TOPTIONS", options->windowTitle());
    ASSERT_NE(rule, -1);
    EXPECT_TRUE(sentinel->Desktop().StickyRules()[size_t(rule)].builtIn);
    options->hide();
    EXPECT_NE(sentinel->Desktop().FindStickyWindow("TGLIDER", engine->GliderOf(sentinel)->windowTitle()), -1);
    engine->FormClose();
}

} // namespace
} // namespace sorvane
