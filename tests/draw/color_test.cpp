/*
 * Pins down the colour arithmetic with worked values. System colours are first resolved to plain
 * ones, and shading and gradients then change each channel separately. The rounding fixed by the
 * MulDiv cases, with halves going away from zero, also shows in the expected shades and gradient
 * steps.
 */
#include <draw_color.h>

#include <gtest/gtest.h>

#include <climits>

using namespace sorvane;

TEST(ColorTest, SystemColoursResolveThroughTheFixedPalette)
{
    struct Case {
        TColor in;
        TColor out;
    } cases[] = {
        {clBtnFace, RGB(192, 192, 192)},
        {clBtnShadow, RGB(128, 128, 128)},
        {clBtnHighlight, RGB(255, 255, 255)},
        {clWindow, RGB(255, 255, 255)},
        {clWindowText, RGB(0, 0, 0)},
        {clHighlight, RGB(0, 0, 128)},
        {clInfoBk, RGB(255, 255, 225)},
        {SystemColor(200), clBlack}, // beyond the palette
        {clRed, clRed},
        {0x00123456, 0x00123456},
        {clNone, clNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToRGB(c.in), c.out) << std::hex << c.in;
    // Stored integers keep the classic meaning.
    EXPECT_EQ(clGray, 8421504);
    EXPECT_EQ(clBtnFace, TColor(0x8000000F));
    EXPECT_EQ(ToQRgb(clRed), qRgb(255, 0, 0));
    EXPECT_EQ(ToQRgb(clBtnShadow), qRgb(128, 128, 128));
    EXPECT_EQ(FromQRgb(qRgb(1, 2, 3)), RGB(1, 2, 3));
}

TEST(ColorTest, MulDivRoundsHalvesAwayFromZero)
{
    // 255*50/100 is 127.5 and gives 128; 7/-2 is -3.5 and gives -4. A zero divisor or a result too
    // large for int gives -1. 65536*65536 does not fit in 32 bits, yet the quotient does, so the
    // product needs a wider type.
    struct Case {
        int a, b, c, result;
    } cases[] = {
        {1, 1, 2, 1},     {-1, 1, 2, -1},   {1, -1, 2, -1},   {3, 1, 2, 2},        {-3, 1, 2, -2},
        {5, 1, 4, 1},     {3, 1, 4, 1},     {255, 50, 100, 128}, {63, 50, 100, 32}, {12, 127, 24, 64},
        {7, 1, -2, -4},   {-7, 1, -2, 4},   {10, 3, 0, -1},   {INT_MAX, 2, 1, -1}, {INT_MIN, 1, 1, INT_MIN},
        {65536, 65536, 65536, 65536},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
}

TEST(ColorTest, LightenAndDarkenMoveEachChannel)
{
    // Half of 255 is rounded to 128 before it is added or taken away, hence 128 when lightening
    // but 127 when darkening.
    EXPECT_EQ(Lighten(clRed, 50), RGB(255, 128, 128));
    EXPECT_EQ(Darken(clRed, 50), RGB(127, 0, 0));
    EXPECT_EQ(Lighten(clBtnFace, 50), RGB(224, 224, 224)); // system colour resolved first
    EXPECT_EQ(Darken(clBtnFace, 50), RGB(96, 96, 96));
    EXPECT_EQ(Lighten(RGB(10, 20, 30), 0), RGB(10, 20, 30));
    EXPECT_EQ(Lighten(RGB(10, 20, 30), 100), clWhite);
    EXPECT_EQ(Darken(RGB(10, 20, 30), 100), clBlack);
    EXPECT_EQ(Lighten(RGB(10, 20, 30), 300), clWhite); // clamped, no channel spill
    EXPECT_EQ(Darken(RGB(10, 20, 30), 300), clBlack);
}

TEST(ColorTest, GradientStepsFromStartToEnd)
{
    // green (0,128,0) to yellow (255,255,0) in 25 steps
    EXPECT_EQ(Gradient(clGreen, clYellow, 1, 25), RGB(0, 128, 0));
    // Steps count from 1, so step 13 of 25 is 12/24 of the way: red 0+128, green 128+64.
    EXPECT_EQ(Gradient(clGreen, clYellow, 13, 25), RGB(128, 192, 0)); // 127.5 and 63.5 round up
    EXPECT_EQ(Gradient(clGreen, clYellow, 25, 25), RGB(255, 255, 0));
    EXPECT_EQ(Gradient(clGreen, clYellow, 26, 25), clYellow); // beyond the zone: end colour
    EXPECT_EQ(Gradient(clYellow, clRed, 1, 1), clYellow);     // one step: start colour
    EXPECT_EQ(Gradient(clYellow, clRed, 1, 0), clRed);        // empty zone: beyond it
    // The change is rounded, not the result: 255-128 leaves 127.
    EXPECT_EQ(Gradient(clWhite, clBlack, 2, 3), RGB(127, 127, 127)); // -127.5 rounds away from zero
    EXPECT_EQ(Gradient(clBtnHighlight, clBtnShadow, 2, 2), RGB(128, 128, 128));
}
