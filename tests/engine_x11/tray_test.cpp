// The tray icon's pictures, pixel by pixel from worked tables, and when the
// icon is handed to the status area again.
#include "pixel_art.h"
#include "qm_tray.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

using namespace sorvane;
using sorvane::test::PixelRows;

namespace {

using Rows = std::vector<std::string>;

// Left bar: load R, free F, strip N; right bar: load B, free Y, strip P.
void Paint(_tray& tray, uint32_t left, uint32_t right)
{
    // One row for each bar, one column for each role, in the order of the _traybarcolor values 0
    // to 3. The third column is the frame colour. All eight colours differ, so a swapped bar or
    // role shows up as a wrong letter.
    const TColor colors[2][4] = {{clRed, clLime, clBlack, clNavy}, {clBlue, clYellow, clMaroon, clPurple}};
    for (int bar = 0; bar < 2; ++bar) {
        for (int role = 0; role < 4; ++role)
            tray.KERNEL_GetBar(bar)->SetColor(_traybarcolor(role), colors[bar][role]);
        tray.KERNEL_GetBar(bar)->SetPosition(bar == 0 ? left : right);
    }
}

// 'k' and 'm' stand for the two frame colours, which no segment picture contains; either letter in
// one would mean that the frame role was drawn there.
const std::initializer_list<sorvane::test::Ink> kLegend = {
    {clRed, 'R'},  {clLime, 'F'},   {clNavy, 'N'},  {clBlue, 'B'}, {clYellow, 'Y'}, {clPurple, 'P'},
    {clGray, 'g'}, {clSilver, 's'}, {clBlack, 'k'}, {clWhite, 'W'}, {clMaroon, 'm'},
};
// The same for the solid bars, whose gap is the button face (classic silver).
const std::initializer_list<sorvane::test::Ink> kSolidLegend = {
    {clRed, 'R'}, {clLime, 'F'}, {clBlue, 'B'}, {clYellow, 'Y'}, {clBtnFace, 'c'}, {clBlack, 'k'}, {clMaroon, 'm'}, {clWhite, 'W'},
};

} // namespace

// Rows 0 and 15 are the edges. Between them the odd rows keep the free colour, and the seven even
// rows are the segments, lit from row 14 upwards. At 50 % the level is 14 × 50 / 100 = 7, which
// lights rows 8, 10, 12 and 14. At 7 % it is 0.98, cut to 0, and nothing lights.
TEST(TrayPicture, SegmentMeter)
{
    const struct {
        uint32_t left, right;
        Rows picture;
    } cases[] = {
        // 8 % lights one segment (14 × 8 / 100 = 1), 100 % all seven.
        {8, 100, {"gggggggsgggggggs", "gFFFFFFsgYYYYYYs", "gNNNNNNsgBBBBBBs", "gFFFFFFsgYYYYYYs", "gNNNNNNsgBBBBBBs", "gFFFFFFsgYYYYYYs",
                  "gNNNNNNsgBBBBBBs", "gFFFFFFsgYYYYYYs", "gNNNNNNsgBBBBBBs", "gFFFFFFsgYYYYYYs", "gNNNNNNsgBBBBBBs", "gFFFFFFsgYYYYYYs",
                  "gNNNNNNsgBBBBBBs", "gFFFFFFsgYYYYYYs", "gRRRRRRsgBBBBBBs", "gsssssssgsssssss"}},
        // 7 % lights none, 50 % four.
        {7, 50, {"gggggggsgggggggs", "gFFFFFFsgYYYYYYs", "gNNNNNNsgPPPPPPs", "gFFFFFFsgYYYYYYs", "gNNNNNNsgPPPPPPs", "gFFFFFFsgYYYYYYs",
                 "gNNNNNNsgPPPPPPs", "gFFFFFFsgYYYYYYs", "gNNNNNNsgBBBBBBs", "gFFFFFFsgYYYYYYs", "gNNNNNNsgBBBBBBs", "gFFFFFFsgYYYYYYs",
                 "gNNNNNNsgBBBBBBs", "gFFFFFFsgYYYYYYs", "gNNNNNNsgBBBBBBs", "gsssssssgsssssss"}},
    };
    for (const auto& c : cases) {
        _tray tray;
        tray.SetStyle(TRAY_GAUGE_NT);
        Paint(tray, c.left, c.right);
        EXPECT_EQ(PixelRows(tray.Picture(), kLegend), c.picture) << c.left << "/" << c.right;
    }
}

// The load fills the 14 inner rows from the bottom without gaps. At 25 % it takes 4 rows, 11 to
// 14, and at 75 % it takes 10 rows, 5 to 14. Both cases are needed to pin the rounding: rounding
// halves up would give 4 and 11, cutting them off 3 and 10.
TEST(TrayPicture, SolidBars)
{
    const struct {
        uint32_t left, right;
        Rows picture;
    } cases[] = {
        // The outline of both bars takes the left bar's frame colour.
        {0, 100, {"kkkkkkkcckkkkkkk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk",
                  "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk",
                  "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kkkkkkkcckkkkkkk"}},
        // 25 % is 3.5 rows and 75 % 10.5: halves go to the even row count.
        {25, 75, {"kkkkkkkcckkkkkkk", "kFFFFFkcckYYYYYk", "kFFFFFkcckYYYYYk", "kFFFFFkcckYYYYYk", "kFFFFFkcckYYYYYk", "kFFFFFkcckBBBBBk",
                  "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kFFFFFkcckBBBBBk", "kRRRRRkcckBBBBBk",
                  "kRRRRRkcckBBBBBk", "kRRRRRkcckBBBBBk", "kRRRRRkcckBBBBBk", "kkkkkkkcckkkkkkk"}},
    };
    for (const auto& c : cases) {
        _tray tray;
        tray.SetStyle(TRAY_GAUGE_BEOS);
        Paint(tray, c.left, c.right);
        EXPECT_EQ(PixelRows(tray.Picture(), kSolidLegend), c.picture) << c.left << "/" << c.right;
    }
}

TEST(TrayPicture, SolidBarLevelsAndClamping)
{
    // Position → first load row of the left bar (15: none).
    const struct {
        uint32_t position;
        int firstLoadRow;
    } cases[] = {{0, 15}, {3, 15}, {4, 14}, {50, 8}, {99, 1}, {100, 1}, {250, 1}};
    for (const auto& c : cases) {
        _tray tray;
        tray.SetStyle(TRAY_GAUGE_BEOS);
        Paint(tray, c.position, 0);
        // The stored position is limited as well, not just the drawing: 250 reads back as 100.
        EXPECT_EQ(tray.KERNEL_GetBar(0)->Position(), std::min<uint32_t>(c.position, 100));
        // Column 3 lies inside the left bar, clear of its outline, and the 14 inner rows give one
        // letter each. The expected string always has that length too, as (n - 1) + (15 - n) = 14.
        const std::string column = sorvane::test::PixelColumn(tray.Picture(), 3, kLegend, 1, 14);
        EXPECT_EQ(column, std::string(size_t(c.firstLoadRow - 1), 'F') + std::string(size_t(15 - c.firstLoadRow), 'R')) << c.position;
    }
}

TEST(TrayPicture, IconStyleCopiesTheIcon)
{
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    _tray tray;
    // No style is set, so this also shows that a new tray draws its icon and not a gauge.
    tray.SetIcon(icon);
    EXPECT_EQ(PixelRows(tray.Picture(), kLegend), Rows(16, std::string(16, 'R')));
}

TEST(TrayIcon, HintBarsAndUpdates)
{
    _tray tray;
    tray.SetStyle(TRAY_GAUGE_BEOS);
    // Read after SetStyle(), so the counts below do not depend on whether a change of style is
    // itself an update.
    const int start = tray.Updates();
    tray.SetHint(QString(70, 'x'));
    EXPECT_EQ(tray.Hint(), QString(63, 'x'));
    tray.SetHint(QString(80, 'x'));  // the same once cut: nothing to show again
    tray.KERNEL_GetBar(0)->SetPosition(40);
    tray.KERNEL_GetBar(0)->SetPosition(40);
    tray.KERNEL_GetBar(1)->SetColor(TRAYBAR_LOAD, clBlue);  // already blue
    // One update for the cut hint and one for position 40. The three calls that leave their value
    // as it was add none.
    EXPECT_EQ(tray.Updates(), start + 2);
    tray.SetVisible(false);
    tray.KERNEL_GetBar(0)->SetPosition(60);
    EXPECT_EQ(tray.Updates(), start + 2);  // nothing is drawn while hidden
    tray.SetVisible(true);
    // Showing the icon again costs a single update, which also covers the move to 60 made while it
    // was hidden.
    EXPECT_EQ(tray.Updates(), start + 3);
    ASSERT_NE(tray.SystemIcon(), nullptr);
    EXPECT_EQ(tray.SystemIcon()->toolTip(), QString(63, 'x'));
    // Only 0 and 1 name a bar; a number outside that range gives null and not the nearest bar.
    EXPECT_EQ(tray.KERNEL_GetBar(2), nullptr);
    EXPECT_EQ(tray.KERNEL_GetBar(-1), nullptr);
}

// The signals are emitted by hand, so no status area or mouse is needed. The list is checked
// without running the event loop, so each handler must have run before its call returns.
TEST(TrayIcon, ClickKinds)
{
    _tray tray;
    QStringList seen;
    tray.OnClick = [&](_tray&) { seen << "click"; };
    tray.OnDblClick = [&](_tray&) { seen << "double"; };
    tray.OnRightClick = [&](_tray&, QPoint p) { seen << QString("right %1,%2").arg(p.x()).arg(p.y()); };
    // Makes sure that the system icon exists before its signals are used.
    tray.KERNEL_UpdateIcon();
    ASSERT_NE(tray.SystemIcon(), nullptr);
    emit tray.SystemIcon()->activated(QSystemTrayIcon::Trigger);
    emit tray.SystemIcon()->activated(QSystemTrayIcon::DoubleClick);
    // Takes its own path because the activated signal carries a reason but no position, and the
    // handler needs the point.
    tray.KERNEL_RightClick(QPoint(3, 4));
    EXPECT_EQ(seen, QStringList({"click", "double", "right 3,4"}));
}
