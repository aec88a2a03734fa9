// Screen facts on a real X server: a RandR mode switch reaches _metrics as one
// change event with the old and the new size.
#include "qm_metrics.h"
#include "x11_client.h"
#include "x11_display.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

using test::WaitUntil;
using test::XClient;

// The added mode runs at 52000000 / (1200 × 722) = 60.02 Hz, which matches the 60 asked for below.
// The start size is read from the server through a separate client, so _metrics is not compared
// with itself.
TEST(MetricsX11, ModeSwitchFiresOneChangeEvent)
{
    XClient x;
    const auto [width, height] = x.RootSize();
    ASSERT_TRUE(x.AddMode(960, 720, 52000000, 1200, 722));

    _metrics metrics;
    EXPECT_EQ(metrics.ScreenX(), width);
    EXPECT_EQ(metrics.ScreenY(), height);
    EXPECT_EQ(metrics.ScreenBits(), X11RootDepth());
    int events = 0;
    metrics.OnScreenChange = [&](_metrics& sender) {
        ++events;
        EXPECT_EQ(&sender, &metrics);
    };

    const ScreenResDialogs dialogs{[](int n) { return QString::number(n); }, [](const QString& text) {
                                       ADD_FAILURE() << "error box " << text.toStdString();
                                   }};
    ASSERT_EQ(SetScreenRes(DisplayModes::Native(), 960, 720, X11RootDepth(), 60, dialogs), _OK);
    ASSERT_TRUE(WaitUntil([&] { return events > 0; }));
    // The condition never holds, so this runs the event loop for the full 300 ms and its result is
    // of no interest. A second event for the same switch would arrive here and break the count of
    // 1.
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(metrics.OldScreenX(), width);
    EXPECT_EQ(metrics.OldScreenY(), height);
    EXPECT_EQ(metrics.ScreenX(), 960);
    EXPECT_EQ(metrics.ScreenY(), 720);
    EXPECT_EQ(metrics.WorkArea().width(), 960);

    // On the way back the old size must be 960, so the old values follow each switch and do not
    // stay at the size found at the start.
    ASSERT_EQ(SetScreenRes(DisplayModes::Native(), width, height, X11RootDepth(), 0, dialogs), _OK);
    ASSERT_TRUE(WaitUntil([&] { return events == 2; }));
    EXPECT_EQ(metrics.OldScreenX(), 960);
    EXPECT_EQ(metrics.ScreenX(), width);
}

} // namespace
} // namespace sorvane
