/*
 * Works out which windows move along with a reference window and how far. CollectShiftable()
 * records the state before the change and ShiftOffset() compares it with the state afterwards, so
 * they must run in that order. An invalid reference gives a plan without followers.
 */
#include "sorv_shift.h"

#include <algorithm>
#include <cstdlib>

namespace sorvane {

ShiftPlan CollectShiftable(const std::vector<ShiftWindow>& windows, int reference)
{
    ShiftPlan plan;
    if (reference < 0 || reference >= int(windows.size()))
        return plan;
    const ShiftWindow& ref = windows[size_t(reference)];
    plan.reference = reference;
    plan.wasVisible = ref.windowVisible;
    plan.size = ref.rect.size();
    plan.horizontal = ref.horizontal;

    std::vector<bool> collected(windows.size(), false);
    collected[size_t(reference)] = true;
    int start = reference;
    for (;;) {
        // Within a pass, current jumps to each window found that is not hidden; the next pass
        // restarts at the first of them to catch neighbours the scan had already gone by.
        int current = start;
        const bool visible = windows[size_t(start)].windowVisible;
        int nextStart = -1;
        for (size_t k = 0; k < windows.size(); ++k) {
            if (int(k) == current || collected[k])
                continue;
            const QRect& s = windows[k].rect;
            const QRect& c = windows[size_t(current)].rect;
            // Neighbours of a start that is not shown are sought at its own top left corner, not
            // past its far edge.
            int distance;
            if (visible)
                distance = plan.horizontal ? std::abs(s.left() - c.left() - c.width()) : std::abs(s.top() - c.top() - c.height());
            else
                distance = std::abs(s.left() - c.left()) + std::abs(s.top() - c.top());
            const bool outside = plan.horizontal ? (s.top() < c.top() || s.top() > c.top() + c.height())
                                                 : (s.left() < c.left() || s.left() > c.left() + c.width());
            if (outside)
                distance = 100;
            // One pixel of slack: beside a shown window at left 0 and 100 wide, left 101 is
            // collected, 102 is not.
            if (distance > 1)
                continue;
            collected[k] = true;
            plan.followers.push_back(int(k));
            if (!windows[k].hidden) {
                current = int(k);
                if (nextStart < 0)
                    nextStart = int(k);
            }
        }
        if (nextStart < 0)
            break;
        start = nextStart;
    }
    return plan;
}

QPoint ShiftOffset(const ShiftPlan& plan, const ShiftWindow& now)
{
    if (now.windowVisible == plan.wasVisible)
        return QPoint(now.rect.width() - plan.size.width(), now.rect.height() - plan.size.height());
    // A reference 100 wide moves its followers by -100 when it disappears and by 100 when it
    // appears.
    const int sign = plan.wasVisible ? -1 : 1;
    return plan.horizontal ? QPoint(now.rect.width() * sign, 0) : QPoint(0, now.rect.height() * sign);
}

} // namespace sorvane
