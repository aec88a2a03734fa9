/*
 * Checks a gauge widget that keeps a ring buffer of samples and draws them as an oscillograph, a
 * spectrum, a progress bar or a gradient bar. Gauge builds a widget of fixed size and style
 * without text, Add feeds samples, and Picture turns the rendered image into rows of characters to
 * compare with worked tables. Other cases cover the frozen and cached modes, the moving grid and
 * resizing. The parameterized text tests render one gauge with and without its text and predict
 * each pixel from a glyph mask and the text mode.
 */
#include "pixel_art.h"

#include <qm_impulse.h>

#include <gtest/gtest.h>

#include <memory>

using namespace sorvane;
using sorvane::test::PixelRows;
using Rows = std::vector<std::string>;

namespace {

// The mixed colours are halfway points: 'l' lies between red and white and 'd' between red and
// black, for the edges of a shaded bar. 'm' lies between clGreen (0, 128, 0) and clYellow (255,
// 255, 0), which gives (128, 192, 0).
const std::initializer_list<test::Ink> kLegend = {
    {clBlack, '.'}, {clLime, 'G'}, {clRed, 'R'},  {clGray, 'D'},  {clWhite, 'W'},           {clBlue, 'B'},
    {RGB(255, 128, 128), 'l'}, {RGB(127, 0, 0), 'd'}, {clGreen, 'g'}, {clYellow, 'y'}, {clAqua, '+'},
    {RGB(128, 192, 0), 'm'},
};

// A gauge of the given size and style with no text; the one value 0 added
// at construction is in its history.
std::unique_ptr<_impulse> Gauge(int w, int h, _istyle style, _iart art)
{
    auto gauge = std::make_unique<_impulse>();
    gauge->resize(w, h);
    gauge->SetText(QString());
    gauge->SetStyle(style);
    gauge->SetArt(art);
    return gauge;
}

void Add(_impulse& gauge, std::initializer_list<uint32_t> values)
{
    for (uint32_t v : values)
        gauge.AddValue(v);
}

Rows Picture(_impulse& gauge) { return PixelRows(gauge.RenderImage(), kLegend); }

} // namespace

TEST(ImpulseTest, ConstructionDefaults)
{
    _impulse gauge;
    EXPECT_EQ(gauge.Max(), 100u);
    EXPECT_EQ(gauge.HistorySize(), 500u);
    EXPECT_EQ(gauge.Text(), QStringLiteral("%d%%"));
    EXPECT_EQ(gauge.Color(), clRed);
    EXPECT_EQ(gauge.Color2(), clGreen);
    EXPECT_EQ(gauge.Color3(), clYellow);
    EXPECT_EQ(gauge.Limit2(), 25);
    EXPECT_EQ(gauge.Limit3(), 75);
    EXPECT_EQ(gauge.StaticColor(), clBlack);
    EXPECT_EQ(gauge.BackColor(), clBlack);
    EXPECT_EQ(gauge.BorderColor1(), clBtnShadow);
    EXPECT_EQ(gauge.BorderColor2(), clBtnHighlight);
    EXPECT_EQ(gauge.GridColor(), 8421504);
    EXPECT_EQ(gauge.Style(), IMPULSE_OSCILLO);
    EXPECT_EQ(gauge.GridSpan(), 10);
    EXPECT_EQ(gauge.Art(), (_iart{IMPULSE_SHADED, IMPULSE_PERCENT}));
    EXPECT_EQ(gauge.TextMode(), SRCINVERT);
    EXPECT_EQ(gauge.Font().Color, clSilver);
    EXPECT_EQ(gauge.Progress(), 0u);
    EXPECT_EQ(gauge.size(), QSize(100, 100));
    EXPECT_EQ(gauge.RenderImage().size(), QSize(100, 100));
}

TEST(ImpulseTest, RingBufferDrawsFromTheNewestBackToTheOneAfterTheTail)
{
    _impulse gauge;
    // Changing the size restarts the buffer: had the 0 from construction stayed, adding 1 would
    // already give {1}.
    gauge.SetHistorySize(5);
    // HistoryValues leaves out the sample at the tail, so the first value gives an empty list and
    // 1 never appears, though Progress reports it. A buffer of 5 settles at 3 values: adding 5 to
    // {4, 3, 2} pushes out 2 and yields {5, 4, 3}.
    const std::vector<std::vector<uint32_t>> expected = {
        {}, {2}, {3, 2}, {4, 3, 2}, {5, 4, 3}, {6, 5, 4}, {7, 6, 5},
    };
    for (uint32_t v = 1; v <= 7; ++v) {
        gauge.AddValue(v);
        EXPECT_EQ(gauge.HistoryValues(), expected[v - 1]) << "after " << v;
        EXPECT_EQ(gauge.Progress(), v);
    }
}

TEST(ImpulseTest, FrozenReplacesTheNewestSampleOnce)
{
    _impulse gauge;
    gauge.SetHistorySize(10);
    Add(gauge, {1, 2, 3});
    gauge.SetArt(gauge.Art().Add(IMPULSE_FROZEN));
    // The first value clears the flag, yet 70 stays only until the next one: 8 takes its place
    // while 3 and 2 remain. After that 9 is added in the ordinary way.
    gauge.SetProgress(70);
    EXPECT_EQ(gauge.Progress(), 70u);
    EXPECT_FALSE(gauge.Art().Has(IMPULSE_FROZEN));
    gauge.SetProgress(8); // the frozen sample is replaced, nothing was added
    EXPECT_EQ(gauge.HistoryValues(), (std::vector<uint32_t>{8, 3, 2}));
    gauge.SetProgress(9);
    EXPECT_EQ(gauge.HistoryValues(), (std::vector<uint32_t>{9, 8, 3, 2}));
}

TEST(ImpulseTest, FrozenDrawsTheBarStyle)
{
    auto frozen = Gauge(12, 6, IMPULSE_OSCILLO, {IMPULSE_SHADED});
    auto bar = Gauge(12, 6, IMPULSE_PROGRESSOR, {IMPULSE_SHADED});
    Add(*frozen, {60});
    Add(*bar, {60});
    frozen->SetArt(frozen->Art().Add(IMPULSE_FROZEN));
    EXPECT_EQ(Picture(*frozen), Picture(*bar));
}

TEST(ImpulseTest, HistorySizeZeroStoresNothing)
{
    auto gauge = Gauge(12, 8, IMPULSE_OSCILLO, {});
    gauge->SetStaticColor(clLime);
    gauge->SetHistorySize(0);
    Add(*gauge, {5, 100});
    EXPECT_EQ(gauge->Progress(), 0u);
    EXPECT_TRUE(gauge->HistoryValues().empty());
    // The frozen path also writes a sample, so it has to cope with a buffer without slots just as
    // the ordinary path does.
    gauge->SetArt(gauge->Art().Add(IMPULSE_FROZEN));
    gauge->AddValue(7);
    EXPECT_EQ(gauge->Progress(), 0u);
    gauge->SetStyle(IMPULSE_OSCILLO);
    const Rows empty = {"DDDDDDDDDDDD", "D..........D", "D..........D", "D..........D",
                        "D..........D", "D..........D", "D..........D", "DDDDDDDDDDDD"};
    EXPECT_EQ(Picture(*gauge), empty);
    // A buffer of 3 returns a single value: of 1 and 2 only 2 appears, because the tail sample is
    // left out.
    gauge->SetHistorySize(3); // and back to a working buffer
    Add(*gauge, {1, 2});
    EXPECT_EQ(gauge->HistoryValues(), (std::vector<uint32_t>{2}));
}

// Worked tables: newest sample at x = W, the oldest drawn at the left; a value
// above Max sits at the top (y = 2); flat and shaded borders.
TEST(ImpulseTest, OscillographTable)
{
    auto gauge = Gauge(12, 8, IMPULSE_OSCILLO, {});
    gauge->SetStaticColor(clLime);
    // Counting back from 40 at x = 12, 120 falls at x = 11, 90 at 9, 75 at 7 and 100 at 5. So 100
    // is the only peak seen at y = 2: the one for 120 lies under the right border. Lines join
    // neighbouring samples, which fills the columns below the peaks.
    Add(*gauge, {0, 50, 100, 25, 75, 10, 90, 60, 120, 40});
    EXPECT_EQ(Picture(*gauge), (Rows{
                                   "DDDDDDDDDDDD",
                                   "D..........D",
                                   "D....G.....D",
                                   "D....G...G.D",
                                   "D....G.G.G.D",
                                   "D...G.GG.GGD",
                                   "D...G.GG.GGD",
                                   "DDDDDDDDDDDD",
                               }));
    gauge->SetArt({IMPULSE_SHADED});
    EXPECT_EQ(Picture(*gauge), (Rows{
                                   "DDDDDDDDDDDD",
                                   "D..........W",
                                   "D....G.....W",
                                   "D....G...G.W",
                                   "D....G.G.G.W",
                                   "D...G.GG.GGW",
                                   "D...G.GG.GGW",
                                   "DWWWWWWWWWWW",
                               }));
}

TEST(ImpulseTest, SpectrumTableKeepsEachSamplesColour)
{
    auto gauge = Gauge(12, 8, IMPULSE_SPECTRUM, {});
    Add(*gauge, {0, 50, 100, 25, 75});
    // Samples added earlier stay red: 100 at x = 5 and 75 at x = 7 came before this call, while 90
    // at x = 9 came after it.
    gauge->SetColor(clBlue);
    Add(*gauge, {10, 90, 60, 120, 40});
    EXPECT_EQ(Picture(*gauge), (Rows{
                                   "DDDDDDDDDDDD",
                                   "D..........D",
                                   "D....R.....D",
                                   "D....R...B.D",
                                   "D....R.R.B.D",
                                   "D....R.R.B.D",
                                   "D...RR.R.BBD",
                                   "DDDDDDDDDDDD",
                               }));
}

TEST(ImpulseTest, ProgressBarTables)
{
    auto gauge = Gauge(12, 6, IMPULSE_PROGRESSOR, {IMPULSE_SHADED});
    Add(*gauge, {60}); // b = round(12 / 100 × 60) − 1 = 6: shaded edges
    EXPECT_EQ(Picture(*gauge), (Rows{
                                   "DDDDDDDDDDDD",
                                   "Dlllld.....W",
                                   "DlRRRd.....W",
                                   "DlRRRd.....W",
                                   "Dldddd.....W",
                                   "DWWWWWWWWWWW",
                               }));
    // For the same value the plain fill runs through column b = 6, one further than the shaded
    // bar, whose dark right edge sits in column 5.
    gauge->SetArt({});
    EXPECT_EQ(Picture(*gauge), (Rows{
                                   "DDDDDDDDDDDD",
                                   "DRRRRRR....D",
                                   "DRRRRRR....D",
                                   "DRRRRRR....D",
                                   "DRRRRRR....D",
                                   "DDDDDDDDDDDD",
                               }));
    gauge->SetArt({IMPULSE_SHADED});
    // round(12 / 100 × 40) − 1 = 5 − 1 = 4, and the plain fill again reaches column b.
    Add(*gauge, {40}); // b = 4: too narrow for the shaded edge
    EXPECT_EQ(Picture(*gauge), (Rows{
                                   "DDDDDDDDDDDD",
                                   "DRRRR......W",
                                   "DRRRR......W",
                                   "DRRRR......W",
                                   "DRRRR......W",
                                   "DWWWWWWWWWWW",
                               }));
}

TEST(ImpulseTest, MaxZeroAndValuesAboveMax)
{
    auto bar = Gauge(12, 6, IMPULSE_PROGRESSOR, {});
    Add(*bar, {250}); // above Max: a full bar, b = 11
    // 250 counts as 100, so b = 12 − 1 = 11. Column 11 belongs to the border, which shows over the
    // fill and leaves ten red columns.
    EXPECT_EQ(Picture(*bar)[2], "DRRRRRRRRRRD");
    bar->SetMax(0); // no bar at all
    EXPECT_EQ(Picture(*bar)[2], "D..........D");

    auto line = Gauge(12, 8, IMPULSE_OSCILLO, {});
    line->SetStaticColor(clLime);
    Add(*line, {100, 100, 100});
    line->SetMax(0); // background and border only
    for (const std::string& row : Picture(*line))
        EXPECT_EQ(row.find('G'), std::string::npos) << row;
}

TEST(ImpulseTest, GradientBarTables)
{
    // z1 and z2 apply Limit2 = 25 and Limit3 = 75 to the inner width 12. Zone 1 runs green,
    // halfway, yellow in columns 1 to 3. Zone 3 starts in column 10 with m = 2 steps, yellow then
    // red, and column 12 beyond them keeps the end colour.
    auto gauge = Gauge(14, 5, IMPULSE_GRADIENT, {IMPULSE_SHADED});
    // z1 = trunc(12 × 25 / 100) = 3, z2 = 9, m = 14 − 9 − 3 = 2
    Add(*gauge, {100});
    EXPECT_EQ(Picture(*gauge), (Rows{
                                   "DDDDDDDDDDDDDD",
                                   "DgmyyyyyyyyRRW",
                                   "DgmyyyyyyyyRRW",
                                   "DgmyyyyyyyyRRW",
                                   "DWWWWWWWWWWWWW",
                               }));
    // Step 4 of zone 1 and the first step of zone 2 share column 4, so six steps fill only five
    // columns.
    Add(*gauge, {50}); // six steps: columns 1..4 of zone 1, then 4 and 5
    EXPECT_EQ(Picture(*gauge)[2], "Dgmyyy.......W");
    // IMPULSE_SOLID swaps the gradient for the shaded one-colour bar: round(14 / 100 × 50) − 1 =
    // 6, with the dark edge in column 5.
    gauge->SetArt({IMPULSE_SHADED, IMPULSE_SOLID});
    EXPECT_EQ(Picture(*gauge), (Rows{
                                   "DDDDDDDDDDDDDD",
                                   "Dlllld.......W",
                                   "DlRRRd.......W",
                                   "Dldddd.......W",
                                   "DWWWWWWWWWWWWW",
                               }));
}

TEST(ImpulseTest, GradientZonesAtWidth102)
{
    // An inner width of 100 lets the limits be read as columns: z1 = 25, z2 = 75 and m = 102 − 75
    // − 3 = 24.
    auto gauge = Gauge(102, 6, IMPULSE_GRADIENT, {IMPULSE_SHADED});
    Add(*gauge, {100});
    const QImage& image = gauge->RenderImage();
    auto at = [&](int x) { return FromQRgb(image.pixel(x, 2)); };
    EXPECT_EQ(at(1), clGreen);                  // zone 1 starts in Color2
    // Step 1 is the start colour and the last step the end colour, so step 24 of 25 is 23/24 of
    // the way: red is 255 × 23 / 24 = 244 and green 128 + 127 × 23 / 24 = 250.
    EXPECT_EQ(at(24), RGB(244, 250, 0));         // Gradient(green, yellow, 24, 25)
    EXPECT_EQ(at(25), clYellow);                // its last step
    EXPECT_EQ(at(26), clYellow);                // zone 2 from 26 (over step 26 of zone 1)
    EXPECT_EQ(at(75), clYellow);
    EXPECT_EQ(at(76), clYellow);                // zone 3 starts in Color3
    EXPECT_EQ(at(77), RGB(255, 244, 0));         // Gradient(yellow, red, 2, 24)
    EXPECT_EQ(at(99), clRed);
    EXPECT_EQ(at(100), clRed);                  // beyond m: the end colour
    EXPECT_EQ(at(101), clWhite);                // border
    gauge->SetLimit2(50); // a plain field: no repaint until the next change
    EXPECT_EQ(FromQRgb(gauge->RenderImage().pixel(40, 2)), clYellow);
    gauge->SetColor(clRed);
    gauge->Update();
    // With z1 now at 50, column 40 lies inside the run from green to yellow.
    EXPECT_NE(FromQRgb(gauge->RenderImage().pixel(40, 2)), clYellow);
}

TEST(ImpulseTest, GridLinesDotsAndMovingGrid)
{
    auto gauge = Gauge(14, 12, IMPULSE_OSCILLO, {IMPULSE_GRID});
    // With Max at 0 no graph is drawn, so the tables show the grid alone.
    gauge->SetMax(0);
    gauge->SetGridSpan(5);
    gauge->SetGridColor(clAqua);
    EXPECT_EQ(Picture(*gauge), (Rows{
                                   "DDDDDDDDDDDDDD",
                                   "D....+....+..D",
                                   "D....+....+..D",
                                   "D....+....+..D",
                                   "D....+....+..D",
                                   "D++++++++++++D",
                                   "D....+....+..D",
                                   "D....+....+..D",
                                   "D....+....+..D",
                                   "D....+....+..D",
                                   "D++++++++++++D",
                                   "DDDDDDDDDDDDDD",
                               }));
    gauge->SetArt({IMPULSE_GRID, IMPULSE_GRID_DOTS});
    EXPECT_EQ(Picture(*gauge), (Rows{
                                   "DDDDDDDDDDDDDD",
                                   "D....+....+..D",
                                   "D............D",
                                   "D............D",
                                   "D............D",
                                   "D............D",
                                   "D....+....+..D",
                                   "D............D",
                                   "D............D",
                                   "D............D",
                                   "D............D",
                                   "DDDDDDDDDDDDDD",
                               }));
    gauge->SetArt({IMPULSE_GRID, IMPULSE_GRID_MOVE});
    // Each added value shifts the vertical lines one pixel left, so two move them from 5 and 10 to
    // 3 and 8. The horizontal lines stay in place.
    Add(*gauge, {1, 1});
    EXPECT_EQ(Picture(*gauge)[1], "D..+....+....D");
    EXPECT_EQ(Picture(*gauge)[5], "D++++++++++++D");
    Add(*gauge, {1, 1, 1}); // five values: back where it started
    EXPECT_EQ(Picture(*gauge)[1], "D....+....+..D");
    gauge->SetGridSpan(0); // ignored: no grid
    EXPECT_EQ(Picture(*gauge)[5], "D............D");
}

TEST(ImpulseTest, GridOffsetWrapsWhenTheSpanShrinks)
{
    auto gauge = Gauge(14, 6, IMPULSE_OSCILLO, {IMPULSE_GRID, IMPULSE_GRID_MOVE, IMPULSE_GRID_DOTS});
    gauge->SetMax(0);
    gauge->SetGridColor(clAqua);
    Add(*gauge, {1, 1, 1, 1, 1, 1, 1, 1}); // offset 8 of span 10: lines at x = 2 and 12
    // Lines fall at k × span − offset: 10 − 8 = 2 and 20 − 8 = 12.
    EXPECT_EQ(Picture(*gauge)[1], "D.+.........+D");
    // The offset survives a change of span and can then exceed it, so it has to be wrapped before
    // it is used for drawing.
    gauge->SetGridSpan(4); // offset 8 mod 4 = 0: lines at 4, 8, 12
    EXPECT_EQ(Picture(*gauge)[1], "D...+...+...+D");
    Add(*gauge, {1}); // (8 + 1) mod 4 = 1: lines at 3, 7, 11
    EXPECT_EQ(Picture(*gauge)[1], "D..+...+...+.D");
    Add(*gauge, {1, 1, 1}); // wraps to 0 again
    EXPECT_EQ(Picture(*gauge)[1], "D...+...+...+D");
}

TEST(ImpulseTest, CachedModeRedrawsOnlyOnUpdateAfterAChange)
{
    auto gauge = Gauge(20, 10, IMPULSE_PROGRESSOR, {IMPULSE_CACHED});
    // QImage::cacheKey changes when the pixels are altered, so an equal key means nothing was
    // painted in between.
    const qint64 first = gauge->RenderImage().cacheKey();
    gauge->SetColor(clBlue);
    Add(*gauge, {50});
    EXPECT_EQ(gauge->RenderImage().cacheKey(), first); // only marked
    // Column 3 lies inside the bar for 50, where b = round(20 / 100 × 50) − 1 = 9, yet it shows
    // the background until Update.
    EXPECT_EQ(FromQRgb(gauge->RenderImage().pixel(3, 3)), clBlack);
    gauge->Update();
    const qint64 drawn = gauge->RenderImage().cacheKey();
    EXPECT_NE(drawn, first);
    EXPECT_EQ(FromQRgb(gauge->RenderImage().pixel(3, 3)), clBlue);
    gauge->Update(); // nothing changed since: nothing drawn
    gauge->SetColor(clBlue);
    gauge->Update();
    EXPECT_EQ(gauge->RenderImage().cacheKey(), drawn);

    gauge->SetArt({}); // leaving the cached mode draws at once, and so does every change
    const qint64 uncached = gauge->RenderImage().cacheKey();
    EXPECT_NE(uncached, drawn);
    gauge->SetBackColor(clBlack); // unchanged value: no drawing
    EXPECT_EQ(gauge->RenderImage().cacheKey(), uncached);
    gauge->SetBackColor(clWhite);
    EXPECT_NE(gauge->RenderImage().cacheKey(), uncached);
}

TEST(ImpulseTest, PaintingCopiesThePictureAndFollowsTheSize)
{
    auto gauge = Gauge(30, 12, IMPULSE_GRADIENT, {IMPULSE_SHADED});
    Add(*gauge, {70});
    // grab() runs the paint event into a pixmap, whose format depends on the platform; converting
    // it allows a comparison of whole images.
    const QImage shown = gauge->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, gauge->RenderImage());
    gauge->resize(40, 9);
    EXPECT_EQ(gauge->RenderImage().size(), QSize(40, 9));
    EXPECT_EQ(FromQRgb(gauge->RenderImage().pixel(39, 4)), clWhite);
    gauge->resize(0, 0);
    EXPECT_TRUE(gauge->RenderImage().isNull());
    // At size 0 by 0 there is no image to paint on, and adding a value still has to get through.
    Add(*gauge, {10});
}

// ---- text over the graph -------------------------------------------------

namespace {

struct TextCase {
    _istyle style;
    uint32_t mode;
};

class ImpulseTextTest : public testing::TestWithParam<TextCase> {};

// Renders the same gauge with and without text and checks the difference
// against a glyph mask of the expected text at the expected place.
void ExpectText(_impulse& gauge, const QString& expectedText, QPoint origin, uint32_t mode)
{
    // QImage copies share their data until one is written, so this one keeps the text pixels when
    // SetText redraws the gauge.
    const QImage with = gauge.RenderImage();
    const QString text = gauge.Text();
    gauge.SetText(QString());
    const QImage without = gauge.RenderImage();
    // Puts the text back, because callers go on to use the same gauge with its format string.
    gauge.SetText(text);

    QSize size;
    const auto mask = test::GlyphMask(ToQFont(gauge.Font()), expectedText, &size);
    int glyphs = 0;
    const QRgb ink = ToQRgb(gauge.Font().Color);
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb base = without.pixel(x, y);
            const bool inBox = x >= origin.x() && y >= origin.y() && x < origin.x() + size.width()
                               && y < origin.y() + size.height();
            const bool glyph = inBox && mask[y - origin.y()][x - origin.x()];
            glyphs += glyph;
            // A pixel keeps the picture without text unless the mode touches it. SRCCOPY fills the
            // whole text box, ink for glyphs and the back colour elsewhere. SRCINVERT XORs glyph
            // pixels only: white ink over navy 000080 gives FFFF7F. Alpha is set by hand there,
            // since XOR of two opaque values would clear it. SRCPAINT inks the glyphs and lets the
            // rest show through.
            QRgb expected = base;
            if (mode == SRCCOPY && inBox)
                expected = glyph ? ink : ToQRgb(gauge.BackColor());
            else if (mode == SRCINVERT && glyph)
                expected = 0xFF000000 | ((base ^ ink) & 0xFFFFFF);
            else if (mode == SRCPAINT && glyph)
                expected = ink;
            ASSERT_EQ(with.pixel(x, y), expected) << "at " << x << "," << y << " for " << expectedText.toStdString();
        }
    // Without this, an empty mask would let a gauge that draws no text pass.
    EXPECT_GT(glyphs, 10);
}

} // namespace

TEST_P(ImpulseTextTest, PercentageTextPlacedAndCombined)
{
    const TextCase c = GetParam();
    auto gauge = Gauge(100, 20, c.style, {IMPULSE_SHADED, IMPULSE_PERCENT, IMPULSE_GRID});
    gauge->SetText(QStringLiteral("%d%%"));
    gauge->SetFont(MakeFont(QStringLiteral("Small Fonts"), 11, clWhite));
    gauge->SetBackColor(clNavy);
    gauge->SetTextMode(c.mode);
    Add(*gauge, {30, 42});

    const bool bar = c.style == IMPULSE_PROGRESSOR || c.style == IMPULSE_GRADIENT;
    // The bar styles put the text 4 pixels from the right edge and centre it in the height of 20;
    // the graph styles put it at (2, 2). The extent is measured per text, as 100% is wider than
    // 42%.
    auto origin = [&](const QString& text) {
        const QSize extent = TextExtent(gauge->Font(), text);
        return bar ? QPoint(100 - extent.width() - 4, (20 - extent.height()) / 2) : QPoint(2, 2);
    };
    ExpectText(*gauge, QStringLiteral("42%"), origin(QStringLiteral("42%")), c.mode);
    Add(*gauge, {180}); // above Max
    ExpectText(*gauge, QStringLiteral("100%"), origin(QStringLiteral("100%")), c.mode);
    // The held value is still 180, but with Max at 0 there is no ratio to form and the text reads
    // 0%.
    gauge->SetMax(0);
    ExpectText(*gauge, QStringLiteral("0%"), origin(QStringLiteral("0%")), c.mode);
}

// Each of the two text positions meets all three modes: the progress bar covers them on the right,
// the oscillograph and the spectrum together at the top left.
INSTANTIATE_TEST_SUITE_P(StylesAndModes, ImpulseTextTest,
                         testing::Values(TextCase{IMPULSE_PROGRESSOR, SRCINVERT}, TextCase{IMPULSE_PROGRESSOR, SRCCOPY},
                                         TextCase{IMPULSE_PROGRESSOR, SRCPAINT}, TextCase{IMPULSE_GRADIENT, SRCINVERT},
                                         TextCase{IMPULSE_OSCILLO, SRCINVERT}, TextCase{IMPULSE_SPECTRUM, SRCCOPY},
                                         TextCase{IMPULSE_OSCILLO, SRCPAINT}));

TEST(ImpulseTest, PlainTextIsNotFormatted)
{
    auto gauge = Gauge(100, 20, IMPULSE_PROGRESSOR, {IMPULSE_SHADED});
    gauge->SetFont(MakeFont(QStringLiteral("Small Fonts"), 11, clWhite));
    // IMPULSE_PERCENT is not set, so the string is drawn as it stands and %d is not replaced by
    // 40.
    gauge->SetText(QStringLiteral("no %d"));
    Add(*gauge, {40});
    const QSize extent = TextExtent(gauge->Font(), QStringLiteral("no %d"));
    ExpectText(*gauge, QStringLiteral("no %d"), QPoint(100 - extent.width() - 4, (20 - extent.height()) / 2), SRCINVERT);
}

TEST(ImpulseTest, NoTextWhenTooLowOrUnknownMode)
{
    for (int height : {8, 10}) {
        auto gauge = Gauge(60, height, IMPULSE_PROGRESSOR, {IMPULSE_SHADED, IMPULSE_PERCENT});
        gauge->SetFont(MakeFont(QStringLiteral("Small Fonts"), 11, clWhite));
        Add(*gauge, {40});
        const QImage empty = gauge->RenderImage();
        gauge->SetText(QStringLiteral("%d%%"));
        EXPECT_EQ(gauge->RenderImage(), empty) << height; // 11-pixel font: no text
    }
    auto gauge = Gauge(60, 11, IMPULSE_PROGRESSOR, {IMPULSE_SHADED, IMPULSE_PERCENT});
    gauge->SetFont(MakeFont(QStringLiteral("Small Fonts"), 11, clWhite));
    Add(*gauge, {40});
    const QImage empty = gauge->RenderImage();
    gauge->SetText(QStringLiteral("%d%%"));
    EXPECT_NE(gauge->RenderImage(), empty); // exactly the cell height: drawn
    // A mode other than the three tested above leaves the picture as it is without text.
    gauge->SetTextMode(0x00AA0029);
    EXPECT_EQ(gauge->RenderImage(), empty);
}
