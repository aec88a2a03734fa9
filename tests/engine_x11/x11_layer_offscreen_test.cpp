// The X11 layer away from X11 (offscreen platform), and its pure helpers.
#include "x11_display.h"
#include "x11_keys.h"
#include "x11_modes.h"
#include "x11_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace sorvane {
namespace {

// The layer must report its absence by its return values, without crashing. The first assertion
// matters: on a real X server the calls below would act and give other answers.
TEST(X11Offscreen, EveryCallDoesNothingAndSaysSo)
{
    ASSERT_FALSE(X11Available());
    EXPECT_EQ(X11Root(), 0u);
    EXPECT_EQ(X11Atom("_NET_WM_STATE"), 0u);

    QWidget window;
    // Showing the widget creates its native window; before that windowHandle() would be null. The
    // shell calls thus get a real window, and their refusal comes from the platform.
    window.show();
    WindowShell& shell = WindowShell::Native();
    EXPECT_EQ(shell.SetDockState(window.windowHandle()), _UNSUPPORTED);
    EXPECT_EQ(shell.SetWindowClass(window.windowHandle(), "a", "B"), _UNSUPPORTED);
    EXPECT_EQ(shell.SetOpacity(window.windowHandle(), 128), _UNSUPPORTED);
    EXPECT_EQ(shell.SetShape(window.windowHandle(), QRegion(0, 0, 2, 2)), _UNSUPPORTED);
    EXPECT_EQ(shell.ClearShape(window.windowHandle()), _UNSUPPORTED);

    EXPECT_EQ(KeyGrabber::Native().Grab({'w', X11_CONTROL}, [] {}), GRAB_UNAVAILABLE);
    // Nothing was granted, so this releases a key that is not held; the check is that the call
    // returns.
    KeyGrabber::Native().Ungrab({'w', X11_CONTROL});

    EXPECT_TRUE(DisplayModes::Native().Modes().empty());
    EXPECT_EQ(DisplayModes::Native().Switch({800, 600, 24, 60}), MODE_FAILED);
}

// The rate is the clock divided by htotal × vtotal: 25175000 / (800 × 525) = 59.94, given as 60.
// Flag 0x10 doubles it and 0x20 halves it. A zero in any of the three factors must give 0, not a
// division by zero.
TEST(ModeRate, DotClockOverPixelsOfAFrame)
{
    struct Case {
        uint32_t clock;
        int htotal, vtotal;
        uint32_t flags;
        int rate;
    } cases[] = {
        {148500000, 2200, 1125, 0, 60},    // 1920x1080 at exactly 60
        {65000000, 1344, 806, 0, 60},      // 60.004
        {25175000, 800, 525, 0, 60},       // 59.94 rounds up
        {74250000, 2200, 1125, 0x10, 60},  // interlaced 1080i: 30 frames, 60 fields
        {25175000, 800, 525, 0x20, 30},    // double scan halves it
        {0, 800, 525, 0, 0},               // no timings: hardware default
        {25175000, 0, 525, 0, 0},
        {25175000, 800, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModeRate(c.clock, c.htotal, c.vtotal, c.flags), c.rate) << c.clock << " " << c.flags;
}

TEST(RegionWithoutColor, KeepsEveryPixelOfAnotherColour)
{
    const QRgb key = qRgb(255, 0, 255);
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(key);
    QPainter painter(&image);
    painter.fillRect(1, 1, 3, 2, Qt::black);     // a block: one band of two rows
    painter.fillRect(6, 1, 1, 2, Qt::white);     // same rows, second run
    painter.fillRect(0, 4, 8, 1, qRgb(254, 0, 255));  // nearly the key is not the key
    painter.end();
    // Written with setPixel() because a painter in its default mode would leave the pixel
    // unchanged when drawing a fully transparent colour.
    image.setPixel(7, 5, qRgba(255, 0, 255, 0));  // the key with another alpha is still the key

    const QRegion region = RegionWithoutColor(image, key);
    QRegion expected(1, 1, 3, 2);
    expected += QRect(6, 1, 1, 2);
    expected += QRect(0, 4, 8, 1);
    EXPECT_EQ(region, expected);
    // Checks the same region pixel by pixel, independent of how it is split into rectangles. The
    // mask takes alpha out of both sides of the comparison.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(region.contains(QPoint(x, y)), (image.pixel(x, y) & RGB_MASK) != (key & RGB_MASK)) << x << "," << y;
    }
}

// The limits: an image all in the key colour and a null image both give an empty region, and an
// image without the key gives its full 5 × 3 rectangle.
TEST(RegionWithoutColor, AllKeyIsEmptyNoKeyIsWhole)
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    EXPECT_TRUE(RegionWithoutColor(image, qRgb(1, 2, 3)).isEmpty());
    EXPECT_EQ(RegionWithoutColor(image, qRgb(0, 0, 0)), QRegion(0, 0, 5, 3));
    EXPECT_TRUE(RegionWithoutColor(QImage(), qRgb(0, 0, 0)).isEmpty());
}

} // namespace
} // namespace sorvane
