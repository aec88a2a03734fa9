/*
 * Checks, on plain rectangles without real windows, which sentinels move along when one of them
 * changes and how far. CollectShiftable takes the layout before the change and returns a plan with
 * the indices of the followers; ShiftOffset then compares that plan with the changed reference
 * window. The plan has to be collected first, since the offset is the difference between the two
 * states.
 */
#include "sorv_shift.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {
// V makes a window of a column and H one of a row; they differ only in the last flag. The flag
// after the rectangle is the opposite of hidden.
ShiftWindow V(int x, int y, int w, int h, bool hidden = false) { return {QRect(x, y, w, h), !hidden, hidden, false}; }
ShiftWindow H(int x, int y, int w, int h, bool hidden = false) { return {QRect(x, y, w, h), !hidden, hidden, true}; }
} // namespace

TEST(ShiftSentinels, CollectsTheTouchingChain)
{
    // The first window ends at y 50, so a neighbour at 51 still touches and one at 52 does not. In
    // the row, the third window sits 5 pixels lower and still follows.
    const struct {
        const char* what;
        std::vector<ShiftWindow> windows;
        int reference;
        std::vector<int> followers;
    } cases[] = {
        {"three stacked, the middle one", {V(0, 0, 150, 50), V(0, 50, 150, 40), V(0, 90, 150, 30)}, 1, {2}},
        {"three stacked, the bottom one", {V(0, 0, 150, 50), V(0, 50, 150, 40), V(0, 90, 150, 30)}, 2, {}},
        {"the top one takes the whole column", {V(0, 0, 150, 50), V(0, 50, 150, 40), V(0, 90, 150, 30)}, 0, {1, 2}},
        {"one pixel of slack", {V(0, 0, 150, 50), V(0, 51, 150, 40)}, 0, {1}},
        {"two pixels apart", {V(0, 0, 150, 50), V(0, 52, 150, 40)}, 0, {}},
        {"beside, not below", {V(0, 0, 150, 50), V(200, 50, 150, 40)}, 0, {}},
        {"horizontal: to the right", {H(0, 0, 100, 30), H(100, 0, 80, 30), H(180, 5, 50, 30)}, 0, {1, 2}},
        {"horizontal: below is not a follower", {H(0, 0, 100, 30), H(0, 30, 80, 30)}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ShiftPlan plan = CollectShiftable(c.windows, c.reference);
        EXPECT_EQ(plan.followers, c.followers);
    }
}

TEST(ShiftSentinels, HiddenSentinelsAreCarriedButDoNotExtendTheChain)
{
    // A hidden sentinel sits where the next one starts (it left no gap).
    std::vector<ShiftWindow> w = {V(0, 0, 150, 50), V(0, 50, 150, 40, true), V(0, 50, 150, 30), V(0, 80, 150, 20)};
    // Windows 1 and 2 both start at y 50. The chain runs from 0 to 2, which ends at 80 where 3
    // begins; 1 is merely taken along.
    const ShiftPlan plan = CollectShiftable(w, 0);
    EXPECT_EQ(plan.followers, (std::vector<int>{1, 2, 3}));
}

TEST(ShiftSentinels, Offsets)
{
    std::vector<ShiftWindow> w = {V(0, 0, 150, 50), V(0, 50, 150, 40), V(0, 90, 150, 30)};
    ShiftPlan plan = CollectShiftable(w, 1);
    // Hidden: the lower one moves up by the hidden one's height.
    ShiftWindow now = w[1];
    now.windowVisible = false;
    // A hidden window counts as height 0, so 0 - 40 gives -40.
    EXPECT_EQ(ShiftOffset(plan, now), QPoint(0, -40));
    // Grown by 10 while visible.
    now = w[1];
    now.rect.setHeight(50);
    // The new height less the planned one: 50 - 40 = 10.
    EXPECT_EQ(ShiftOffset(plan, now), QPoint(0, 10));
    // A horizontal one that became narrower.
    std::vector<ShiftWindow> h = {H(0, 0, 100, 30), H(100, 0, 80, 30)};
    plan = CollectShiftable(h, 0);
    ShiftWindow narrower = h[0];
    narrower.rect.setWidth(70);
    // A row shifts by the change in width, 70 - 100 = -30, and leaves y alone.
    EXPECT_EQ(ShiftOffset(plan, narrower), QPoint(-30, 0));
    // Shown again: a hidden horizontal one pushes its followers right.
    h[0].windowVisible = false;
    // Collected anew while the window is hidden, so the plan counts its width as 0 and showing it
    // gives the full 100.
    plan = CollectShiftable(h, 0);
    ShiftWindow shown = h[0];
    shown.windowVisible = true;
    EXPECT_EQ(ShiftOffset(plan, shown), QPoint(100, 0));
}
