// The pure geometry of the docking windows: snapping by tables, the sizing
// edges, the minimum size and stored positions brought back onto the screens.
#include "sorv_glider.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// Feeds plain rectangles and points to the window geometry functions and compares their results,
// without creating a window. Each test is a table: a row holds the input and the expected result,
// a loop runs the function once per row, and a mismatch prints the row's name or its input. The
// rows share no state, so their order is free and a new case is just another row. Many rows come
// in pairs on either side of a limit, so a boundary moved by one pixel fails exactly one of them.
// Rectangles are written as x, y, width, height.
const QSize kScreen(1280, 1024);

struct SnapCase {
    const char* name;
    QRect proposed;
    // The order matters here: when two partners are equally far away and their centres are too,
    // the first in this list decides.
    std::vector<QRect> others;
    int stick;
    bool control, shift;
    // Only the top left corner is compared, because snapping moves a window and leaves its size
    // alone. A window 100 wide at the right screen edge is therefore expected at x = 1280 - 100 =
    // 1180.
    QPoint expected;
};

TEST(SnapGlider, Table)
{
    // Edges count as left + width, so the right edge is 400, while QRect::right() would give 399.
    // A window 100 wide docks at x = 300 - 100 = 200 on the left side or x = 400 on the right
    // side, without a gap or an overlap.
    const QRect other(300, 300, 100, 50);  // right edge 400, bottom 350
    // Two rows worked through. "to a partner's left, tops aligned": the right edge 195 + 100 = 295
    // is 5 short of 300, so x becomes 200; the tops 305 and 300 are also 5 apart, so y becomes
    // 300. "between two partners": x goes from 206 to 200, the first partner's right edge, and y
    // from 356 to 350, the second's bottom. Since both axes have docked, x is not then aligned
    // with the second partner's left at 210, nor y kept level with the first partner's top at 356.
    const SnapCase cases[] = {
        // screen edges: |distance| <= Stick
        {"left edge within stick", {7, 500, 100, 50}, {}, 10, false, false, {0, 500}},
        {"left edge at stick", {10, 500, 100, 50}, {}, 10, false, false, {0, 500}},
        {"left edge beyond stick", {11, 500, 100, 50}, {}, 10, false, false, {11, 500}},
        {"overhanging the left edge", {-10, 500, 100, 50}, {}, 10, false, false, {0, 500}},
        {"far over the left edge", {-11, 500, 100, 50}, {}, 10, false, false, {-11, 500}},
        {"right edge", {1175, 500, 100, 50}, {}, 10, false, false, {1180, 500}},
        {"over the right edge", {1190, 500, 100, 50}, {}, 10, false, false, {1180, 500}},
        {"top and bottom", {500, 4, 100, 50}, {}, 10, false, false, {500, 0}},
        {"bottom edge", {500, 980, 100, 50}, {}, 10, false, false, {500, 974}},
        {"corner", {1176, 969, 100, 50}, {}, 10, false, false, {1180, 974}},
        // Stick 0: only an exact edge, never another window
        {"stick 0 exact edge", {0, 500, 100, 50}, {}, 0, false, false, {0, 500}},
        {"stick 0 one off", {1, 500, 100, 50}, {}, 0, false, false, {1, 500}},
        {"stick 0 no partner", {197, 300, 100, 50}, {other}, 0, false, false, {197, 300}},
        // partners: |offset| < Stick and overlapping on the other axis
        {"to a partner's left, tops aligned", {195, 305, 100, 50}, {other}, 10, false, false, {200, 300}},
        {"to a partner's left, offset at stick", {190, 305, 100, 50}, {other}, 10, false, false, {190, 305}},
        {"to a partner's right", {404, 320, 100, 50}, {other}, 10, false, false, {400, 320}},
        {"tops too far apart to align", {195, 310, 100, 50}, {other}, 10, false, false, {200, 310}},
        {"bottoms aligned", {195, 275, 100, 70}, {other}, 10, false, false, {200, 280}},
        {"touching corner still overlaps", {195, 350, 100, 50}, {other}, 10, false, false, {200, 350}},
        {"no vertical overlap", {195, 351, 100, 50}, {other}, 10, false, false, {195, 351}},
        {"below a partner, lefts aligned", {305, 353, 100, 50}, {other}, 10, false, false, {300, 350}},
        {"above a partner", {330, 244, 100, 50}, {other}, 10, false, false, {330, 250}},
        {"below a partner, rights aligned", {345, 353, 60, 50}, {other}, 10, false, false, {340, 350}},
        {"no horizontal overlap", {401, 353, 100, 50}, {other}, 10, false, false, {401, 353}},
        {"diagonal corner snaps neither", {404, 353, 100, 50}, {other}, 10, false, false, {404, 353}},
        // both axes: no alignment afterwards
        {"between two partners", {206, 356, 90, 40},
         {QRect(100, 356, 100, 40), QRect(210, 300, 100, 50)}, 10, false, false, {200, 350}},
        // the smallest |offset| wins
        {"nearer partner wins", {195, 300, 100, 50},
         {QRect(301, 300, 100, 50), QRect(0, 280, 199, 100)}, 10, false, false, {199, 300}},
        // equal offsets: the nearer centre wins, whatever the list order
        {"tie, nearer centre first", {195, 150, 100, 50},
         {QRect(300, 160, 100, 50), QRect(90, 60, 100, 50)}, 12, false, false, {200, 160}},
        {"tie, nearer centre last", {195, 150, 100, 50},
         {QRect(90, 60, 100, 50), QRect(300, 160, 100, 50)}, 12, false, false, {200, 160}},
        {"tie, equal centres: the first (right)", {195, 150, 100, 50},
         {QRect(300, 150, 100, 50), QRect(90, 150, 100, 50)}, 10, false, false, {200, 150}},
        {"tie, equal centres: the first (left)", {195, 150, 100, 50},
         {QRect(90, 150, 100, 50), QRect(300, 150, 100, 50)}, 10, false, false, {190, 150}},
        // Control or Shift: screen edges only
        {"control: no partner", {195, 305, 100, 50}, {other}, 10, true, false, {195, 305}},
        {"control: screen edge still", {6, 305, 100, 50}, {other}, 10, true, false, {0, 305}},
        {"shift: no partner", {404, 320, 100, 50}, {other}, 10, false, true, {404, 320}},
        {"shift: screen edge still", {1185, 320, 100, 50}, {other}, 10, false, true, {1180, 320}},
    };
    for (const SnapCase& c : cases) {
        // The screen is given as a size only, so its top left corner is 0, 0 and the edges to snap
        // to are 0, 1280 and 1024.
        const SnapContext context{kScreen, c.stick, c.control, c.shift};
        EXPECT_EQ(SnapGlider(c.proposed, c.others, context), c.expected) << c.name;
    }
}

TEST(GliderHitTest, EdgesOfFivePixels)
{
    // Valid points run from 0 to 99 across and 0 to 39 down. With bands five pixels deep the right
    // edge covers x 95 to 99 and the bottom edge y 35 to 39; x = 100 or y = 40 is already outside.
    const QSize size(100, 40);
    struct Case {
        QPoint point;
        // Whether the top and bottom bands count. The left and right bands work with either value.
        bool vertical;
        _glideredge edge;
    } cases[] = {
        {{99, 20}, false, GLIDER_EDGE_RIGHT}, {{95, 20}, false, GLIDER_EDGE_RIGHT}, {{94, 20}, false, GLIDER_EDGE_NONE},
        {{0, 20}, false, GLIDER_EDGE_LEFT},   {{4, 20}, false, GLIDER_EDGE_LEFT},   {{5, 20}, false, GLIDER_EDGE_NONE},
        // top and bottom only when the sentinel may grow vertically
        {{50, 0}, false, GLIDER_EDGE_NONE},   {{50, 39}, false, GLIDER_EDGE_NONE},
        {{50, 0}, true, GLIDER_EDGE_TOP},     {{50, 4}, true, GLIDER_EDGE_TOP},     {{50, 5}, true, GLIDER_EDGE_NONE},
        {{50, 39}, true, GLIDER_EDGE_BOTTOM}, {{50, 35}, true, GLIDER_EDGE_BOTTOM}, {{50, 34}, true, GLIDER_EDGE_NONE},
        // corners: right before left before top and bottom
        {{99, 0}, true, GLIDER_EDGE_RIGHT},   {{0, 39}, true, GLIDER_EDGE_LEFT},
        // outside the window
        {{100, 20}, true, GLIDER_EDGE_NONE},  {{-1, 20}, true, GLIDER_EDGE_NONE},   {{50, 40}, true, GLIDER_EDGE_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GliderHitTest(c.point, size, c.vertical), c.edge) << c.point.x() << "," << c.point.y() << " " << c.vertical;
    // A window narrower than two edges: the right edge comes first.
    EXPECT_EQ(GliderHitTest({3, 5}, QSize(8, 10), false), GLIDER_EDGE_RIGHT);
    // In a window 8 wide the right band covers x 3 to 7 and the left band 0 to 4, so they share 3
    // and 4. The point at 3 went to the right edge; 2 lies in the left band alone.
    EXPECT_EQ(GliderHitTest({2, 5}, QSize(8, 10), false), GLIDER_EDGE_LEFT);
}

TEST(ResizeGlider, OppositeEdgeStaysAndMinimumHolds)
{
    // The right edge is at 180 and the bottom at 140; these stay fixed when the left or top edge
    // is dragged. Dragging the left edge by 70 would leave a width of 10, so the minimum of 18
    // applies and x becomes 180 - 18 = 162, not 170. Likewise the top edge dragged by 30 stops at
    // 140 - 18 = 122.
    const QRect start(100, 100, 80, 40);
    struct Case {
        _glideredge edge;
        // Offset from the starting rectangle. Only the part along the dragged edge's axis counts:
        // the right edge with {30, 7} widens the window by 30 and leaves the height at 40.
        QPoint delta;
        QRect expected;
    } cases[] = {
        {GLIDER_EDGE_RIGHT, {30, 7}, {100, 100, 110, 40}},
        {GLIDER_EDGE_RIGHT, {-70, 0}, {100, 100, 18, 40}},
        {GLIDER_EDGE_LEFT, {-20, 5}, {80, 100, 100, 40}},
        {GLIDER_EDGE_LEFT, {70, 0}, {162, 100, 18, 40}},
        {GLIDER_EDGE_TOP, {9, -10}, {100, 90, 80, 50}},
        {GLIDER_EDGE_TOP, {0, 30}, {100, 122, 80, 18}},
        {GLIDER_EDGE_BOTTOM, {0, 15}, {100, 100, 80, 55}},
        {GLIDER_EDGE_BOTTOM, {0, -100}, {100, 100, 80, 18}},
        {GLIDER_EDGE_NONE, {50, 50}, {100, 100, 80, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResizeGlider(start, c.edge, c.delta), c.expected) << c.edge << " " << c.delta.x() << "," << c.delta.y();
}

TEST(PlaceGliderOnScreens, Table)
{
    // Two screens side by side, the right one taller.
    const std::vector<QRect> two{{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    struct Case {
        const char* name;
        // A position is kept while at least 18 pixels remain visible: 150 wide at x = -132 shows
        // 18 and stays, at -133 it shows 17 and moves to 0. The size is raised to 18 by 18 before
        // the position is settled; {1270, 1020, 5, 3} therefore ends at 1280 - 18 = 1262 and 1024
        // - 18 = 1006, fully on the screen.
        QRect stored;
        // A window that has to move goes to the nearest of these. At {1000, 1050} the first screen
        // is 26 pixels above and the second begins 130 pixels to the right, so y becomes 1024 - 60
        // = 964. With an empty list there is nowhere to move to: the position stays and only the
        // size is raised.
        std::vector<QRect> screens;
        // The size never shrinks to fit: 1500 by 1100 on a screen of 1280 by 1024 is put at 0, 0,
        // so that its top left corner is visible.
        QRect expected;
    } cases[] = {
        {"on the first screen", {100, 200, 150, 60}, two, {100, 200, 150, 60}},
        {"on the second screen", {2000, 900, 150, 60}, two, {2000, 900, 150, 60}},
        {"across both screens", {1200, 300, 150, 60}, two, {1200, 300, 150, 60}},
        {"a grip left on the left edge", {-132, 300, 150, 60}, two, {-132, 300, 150, 60}},
        {"less than a grip on the left edge", {-133, 300, 150, 60}, two, {0, 300, 150, 60}},
        {"less than a grip on the bottom edge", {300, 1007, 150, 60}, two, {300, 964, 150, 60}},
        {"far left", {-5000, 300, 150, 60}, two, {0, 300, 150, 60}},
        {"far right", {9000, 500, 150, 60}, two, {3050, 500, 150, 60}},
        {"far above", {500, -3000, 150, 60}, two, {500, 0, 150, 60}},
        {"far below the first", {100, 5000, 150, 60}, two, {100, 964, 150, 60}},
        {"far below the second", {2000, 5000, 150, 60}, two, {2000, 1020, 150, 60}},
        {"far to the top left", {-7000, -7000, 150, 60}, two, {0, 0, 150, 60}},
        {"in the gap below the shorter screen", {1000, 1050, 150, 60}, two, {1000, 964, 150, 60}},
        {"at the far end of the coordinates", {2147483000, 100, 100, 50}, two, {3100, 100, 100, 50}},
        {"larger than the nearest screen", {-9000, 0, 1500, 1100}, {two[0]}, {0, 0, 1500, 1100}},
        // sizes below the minimum are raised, on screen or off
        {"tiny", {100, 100, 3, 2}, two, {100, 100, 18, 18}},
        {"empty and negative", {100, 100, -40, 0}, two, {100, 100, 18, 18}},
        {"tiny and far away", {-500, -500, 1, 1}, two, {0, 0, 18, 18}},
        {"tiny, in the bottom right corner", {1270, 1020, 5, 3}, {two[0]}, {1262, 1006, 18, 18}},
        {"no screens known", {-5000, 0, 5, 5}, {}, {-5000, 0, 18, 18}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceGliderOnScreens(c.stored, c.screens), c.expected) << c.name;
}

} // namespace
} // namespace sorvane
