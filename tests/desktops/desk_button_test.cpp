// The desk button's picture, pixel by pixel: pressed with its text for the
// current desk, raised without text for the others, the knob at the left.
#include "qm_desk_button.h"

#include <QImage>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// Colours apart from each other, so every pixel tells which one drew it.
const DeskColors kColors = {0x0000FF /*fill current*/, 0x00FF00 /*fill other*/, 0x800000 /*dark*/,
                            0x00FFFF /*light*/,        0xFFFF00 /*knob current*/, 0xFF00FF /*knob other*/,
                            0x000000 /*text*/,         0xFFFFFF /*kept*/};

struct Pixel {
    int x, y;
    TColor current, other;
};

// A 40 x 18 button: the frame's top-left lines cover the top row and the
// left column (corners included), the bottom-right ones the bottom row from
// x = 1 and the right column below the top row; the knob is the frame of
// (3, 3)-(8, 15), 5 pixels wide and 6 less high than the button.
const Pixel kPixels[] = {
    {0, 0, 0x800000, 0x00FFFF},   {20, 0, 0x800000, 0x00FFFF}, {39, 0, 0x800000, 0x00FFFF},
    {0, 9, 0x800000, 0x00FFFF},   {0, 16, 0x800000, 0x00FFFF}, {0, 17, 0x800000, 0x00FFFF},
    {1, 17, 0x00FFFF, 0x800000},  {39, 17, 0x00FFFF, 0x800000}, {39, 9, 0x00FFFF, 0x800000},
    {12, 15, 0x0000FF, 0x00FF00}, {10, 9, 0x0000FF, 0x00FF00},  // fill
    {3, 3, 0x800000, 0x800000},   {7, 3, 0x800000, 0x800000},  {3, 14, 0x800000, 0x800000},  // knob: dark edges
    {4, 13, 0xFFFF00, 0xFF00FF},  {5, 8, 0xFFFF00, 0xFF00FF},  // knob fill
    {4, 14, 0x00FFFF, 0x00FFFF},  {7, 14, 0x00FFFF, 0x00FFFF}, {7, 8, 0x00FFFF, 0x00FFFF},   // light edges
    {8, 8, 0x0000FF, 0x00FF00},   // right of the knob
};

int TextPixels(Canvas& canvas, int left, int right)
{
    int count = 0;
    for (int y = 1; y < 17; ++y)
        for (int x = left; x < right; ++x)
            count += canvas.Pixel(x, y) == kColors[6];
    return count;
}

TEST(DeskButton, PixelsOfTheCurrentAndTheOtherDesks)
{
    for (bool current : {true, false}) {
        QImage image(40, 18, QImage::Format_RGB32);
        image.fill(Qt::gray);
        Canvas canvas(image);
        DrawDeskButton(canvas, TRect{0, 0, 40, 18}, current, kColors, "On");
        for (const Pixel& p : kPixels)
            EXPECT_EQ(canvas.Pixel(p.x, p.y), current ? p.current : p.other)
                << (current ? "current " : "other ") << p.x << "," << p.y;
        canvas.SetFont(FontRec{QStringLiteral("Small Fonts"), 7});
        const int textLeft = 40 - 4 - canvas.TextWidth("On");
        // The text ends 4 pixels left of the right edge; only the current desk has one.
        EXPECT_EQ(TextPixels(canvas, textLeft, 36) > 0, current);
        EXPECT_EQ(TextPixels(canvas, 9, textLeft), 0);
        EXPECT_EQ(TextPixels(canvas, 36, 39), 0);
    }
}

TEST(DeskButton, DefaultColours)
{
    const DeskColors colors = DefaultDeskColors();
    EXPECT_EQ(colors[0], clBtnFace);
    EXPECT_EQ(colors[1], colors[0]);
    EXPECT_EQ(colors[2], Darken(clBtnFace, 50));
    EXPECT_EQ(colors[3], Lighten(clBtnFace, 50));
    EXPECT_EQ(colors[4], clHighlight);
    EXPECT_EQ(colors[6], clWindowText);
}

} // namespace
} // namespace sorvane
