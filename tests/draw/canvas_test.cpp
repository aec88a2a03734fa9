/*
 * Checks the drawing canvas pixel by pixel on small in-memory images. A canvas paints straight
 * into the image it was built on, so a test draws through the canvas and then reads the image,
 * either as a set of points, as rows of letters or pixel by pixel. Lines and shapes are compared
 * with pictures written out by hand. Text is compared with a glyph mask drawn separately, once for
 * each raster operation.
 */
#include "pixel_art.h"

#include <draw_canvas.h>

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace sorvane;
using sorvane::test::PixelRows;

namespace {

QImage Blank(int w, int h, TColor color = clBlack)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ToQRgb(color));
    return image;
}

// Collects the pixels that match the colour exactly. A set carries no drawing order, so the
// expected points may be written in the direction of the line.
std::set<std::pair<int, int>> Lit(const QImage& image, TColor color)
{
    std::set<std::pair<int, int>> points;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (FromQRgb(image.pixel(x, y)) == color)
                points.insert({x, y});
    return points;
}

} // namespace

TEST(CanvasTest, LineToLeavesOutItsEndPoint)
{
    // Ties depend on the direction. From (0,0) to (4,2) the height at x=1 is 0.5 and stays 0;
    // drawn back from (4,2), the same point keeps y=1. The two lines therefore cover different
    // pixels. A line of no length draws nothing.
    struct Case {
        QPoint from, to;
        std::set<std::pair<int, int>> pixels;
    } cases[] = {
        {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
        {{2, 3}, {2, 0}, {{2, 3}, {2, 2}, {2, 1}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        // halves stay on the start side
        {{0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{4, 2}, {0, 0}, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        {{1, 0}, {0, 4}, {{1, 0}, {1, 1}, {1, 2}, {0, 3}}},
        {{0, 5}, {3, 0}, {{0, 5}, {1, 4}, {1, 3}, {2, 2}, {2, 1}}},
        {{3, 3}, {3, 3}, {}},
    };
    for (const Case& c : cases) {
        QImage image = Blank(8, 6);
        Canvas canvas(image);
        canvas.SetPenColor(clRed);
        canvas.MoveTo(c.from.x(), c.from.y());
        canvas.LineTo(c.to.x(), c.to.y());
        EXPECT_EQ(Lit(image, clRed), c.pixels) << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << "," << c.to.y();
        // The pen stops on the end point although that pixel was not painted, which lets the next
        // line start there.
        EXPECT_EQ(canvas.PenPos(), c.to);
    }
}

TEST(CanvasTest, PolylineCornersAreDrawnOnce)
{
    QImage image = Blank(5, 4);
    Canvas canvas(image);
    canvas.SetPenColor(clWhite);
    // The first line covers x=3 to x=1 and leaves out the corner (0,0), which the second line
    // paints as its own start.
    canvas.MoveTo(3, 0);
    canvas.LineTo(0, 0);
    canvas.LineTo(0, 4); // past the bottom: clipped
    EXPECT_EQ(PixelRows(image, {{clBlack, '.'}, {clWhite, '#'}}),
              (std::vector<std::string>{"####.", "#....", "#....", "#...."}));
}

TEST(CanvasTest, RectanglesExcludeRightAndBottomEdges)
{
    const std::initializer_list<test::Ink> legend = {{clBlack, '.'}, {clRed, 'P'}, {clBlue, 'B'}};
    {
        QImage image = Blank(6, 5);
        Canvas canvas(image);
        canvas.SetBrushColor(clBlue);
        // The four numbers are left, top, right and bottom. Right 5 and bottom 4 are left out, so
        // columns 1 to 4 and rows 1 to 3 are filled.
        canvas.FillRect({1, 1, 5, 4});
        EXPECT_EQ(PixelRows(image, legend), (std::vector<std::string>{"......", ".BBBB.", ".BBBB.", ".BBBB.", "......"}));
    }
    {
        QImage image = Blank(6, 5);
        Canvas canvas(image);
        canvas.SetBrushColor(clBlue);
        // The frame is one pixel wide, lies inside the same bounds and takes the brush colour, not
        // the pen's.
        canvas.FrameRect({1, 1, 5, 4});
        EXPECT_EQ(PixelRows(image, legend), (std::vector<std::string>{"......", ".BBBB.", ".B..B.", ".BBBB.", "......"}));
    }
    {
        QImage image = Blank(6, 5);
        Canvas canvas(image);
        canvas.SetPenColor(clRed);
        canvas.SetBrushColor(clBlue);
        canvas.Rectangle({1, 1, 5, 4});
        EXPECT_EQ(PixelRows(image, legend), (std::vector<std::string>{"......", ".PPPP.", ".PBBP.", ".PPPP.", "......"}));
    }
    {
        QImage image = Blank(6, 5);
        Canvas canvas(image);
        canvas.SetPenColor(clRed);
        canvas.SetBrushColor(clNone); // hollow
        canvas.Rectangle({0, 0, 6, 5});
        // With no brush colour the fill changes nothing, so the outline beneath it survives.
        canvas.FillRect({0, 0, 6, 5});
        EXPECT_EQ(PixelRows(image, legend), (std::vector<std::string>{"PPPPPP", "P....P", "P....P", "P....P", "PPPPPP"}));
    }
    {
        QImage image = Blank(3, 3);
        Canvas canvas(image);
        canvas.SetBrushColor(clBlue);
        // Only columns 0 and 1 of row 0 lie inside the image.
        canvas.FillRect({-5, -5, 2, 1}); // clipped
        canvas.FillRect({2, 2, 2, 9});   // empty
        canvas.FrameRect({1, 1, 1, 3});  // empty
        EXPECT_EQ(PixelRows(image, legend), (std::vector<std::string>{"BB.", "...", "..."}));
    }
}

TEST(CanvasTest, PixelsAndCopies)
{
    QImage image = Blank(4, 3);
    Canvas canvas(image);
    canvas.SetPixel(1, 1, clBtnHighlight);
    canvas.SetPixel(9, 9, clRed); // outside: ignored
    // The system colour was resolved when it was written, so it reads back as plain white. Column
    // 4 is one past the last, and reading it gives clNone.
    EXPECT_EQ(canvas.Pixel(1, 1), clWhite);
    EXPECT_EQ(canvas.Pixel(4, 0), clNone);

    QImage patch = Blank(3, 2, clRed);
    // Of the 3 by 2 patch only (2,2) and (3,2) land here. The next call shifts it left by two, so
    // just its last column shows, at x=0 in rows 0 and 1.
    canvas.Draw(2, 2, patch);  // partly outside
    canvas.Draw(-2, 0, patch); // partly outside on the left
    EXPECT_EQ(PixelRows(image, {{clBlack, '.'}, {clRed, 'R'}, {clWhite, 'W'}}),
              (std::vector<std::string>{"R...", "RW..", "..RR"}));
}

TEST(CanvasTest, DrawFrame3DRaisedAndHollow)
{
    const std::initializer_list<test::Ink> legend = {{clBlack, '.'}, {clWhite, 'L'}, {clGray, 'D'}, {clSilver, 'F'}};
    QImage image = Blank(6, 5);
    Canvas canvas(image);
    // The light edge owns the top right and bottom left corners, the dark edge the bottom right
    // one.
    DrawFrame3D(canvas, {0, 0, 5, 4}, clSilver, clWhite, clGray);
    EXPECT_EQ(PixelRows(image, legend), (std::vector<std::string>{"LLLLL.", "LFFFD.", "LFFFD.", "LDDDD.", "......"}));

    QImage hollow = Blank(4, 3);
    Canvas other(hollow);
    DrawFrame3D(other, {0, 0, 4, 3}, clNone, clWhite, clGray);
    EXPECT_EQ(PixelRows(hollow, legend), (std::vector<std::string>{"LLLL", "L..D", "LDDD"}));
}

// The parameter is the raster operation code.
class CanvasTextTest : public testing::TestWithParam<uint32_t> {};

// Each raster operation against a mask of the same text drawn independently.
TEST_P(CanvasTextTest, RasterOperationCombinesGlyphsWithThePicture)
{
    const uint32_t rop = GetParam();
    const FontRec font = MakeFont(QStringLiteral("Small Fonts"), 11, clSilver);
    const QString text = QStringLiteral("42%");
    QSize size;
    const auto mask = test::GlyphMask(ToQFont(font), text, &size);
    ASSERT_EQ(size.height(), 11);
    int glyphPixels = 0;
    for (const auto& row : mask)
        for (bool on : row)
            glyphPixels += on;
    // Guards against an empty mask, with which the glyph checks below would pass without testing
    // anything.
    ASSERT_GT(glyphPixels, 15);

    // A striped background so that XOR and copy differ from plain painting.
    QImage original(30, 16, QImage::Format_RGB32);
    // The stripes are three pixels wide: columns 0 to 2 are reddish, 3 to 5 blue, and so on.
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x)
            original.setPixel(x, y, (x / 3) % 2 ? qRgb(0, 0, 255) : qRgb(200, 40, 0));
    QImage image = original;
    Canvas canvas(image);
    canvas.SetFont(font);
    EXPECT_EQ(canvas.TextExtent(text), size);
    const int ox = 4, oy = 3;
    ASSERT_TRUE(canvas.TextRop(ox, oy, text, rop, clYellow));

    const QRgb silver = qRgb(192, 192, 192);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb before = original.pixel(x, y);
            const bool inBox = x >= ox && y >= oy && x < ox + size.width() && y < oy + size.height();
            const bool glyph = inBox && mask[y - oy][x - ox];
            // Copy replaces the whole text box, with yellow behind the glyphs. Invert and paint
            // touch glyph pixels only, so the yellow plays no part there. Silver inverted onto a
            // blue stripe gives (192, 192, 63). The mask is indexed only inside the box, because
            // inBox is tested first.
            QRgb expected = before;
            if (rop == SRCCOPY && inBox)
                expected = glyph ? silver : qRgb(255, 255, 0);
            else if (rop == SRCINVERT && glyph)
                expected = 0xFF000000 | ((before ^ silver) & 0xFFFFFF);
            else if (rop == SRCPAINT && glyph)
                expected = silver;
            ASSERT_EQ(image.pixel(x, y), expected) << "at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Modes, CanvasTextTest, testing::Values(SRCCOPY, SRCINVERT, SRCPAINT));

TEST(CanvasTest, UnknownRasterOperationDrawsNothingAndTextOutUsesTheBrush)
{
    QImage image = Blank(30, 12);
    Canvas canvas(image);
    canvas.SetFont(MakeFont(QStringLiteral("Small Fonts"), 11, clWhite));
    EXPECT_FALSE(canvas.TextRop(0, 0, QStringLiteral("W"), 0x00AA0029, clRed));
    EXPECT_EQ(image, Blank(30, 12));

    canvas.SetBrushColor(clBlue);
    canvas.TextOut(1, 0, QStringLiteral("W"));
    const QSize extent = canvas.TextExtent(QStringLiteral("W"));
    EXPECT_EQ(extent.height(), 11);
    int white = 0, blue = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x) {
            const TColor c = canvas.Pixel(x, y);
            const bool inCell = x >= 1 && x < 1 + extent.width() && y < 11;
            if (!inCell) {
                EXPECT_EQ(c, clBlack) << x << "," << y;
            }
            white += c == clWhite;
            blue += c == clBlue;
        }
    EXPECT_GT(white, 5);
    // Every pixel of the cell must be exactly white or blue: smoothed glyph edges or a gap in the
    // background would make the sum too small.
    EXPECT_EQ(white + blue, extent.width() * 11);
}
