// Sentinel windows that touch a sentinel follow it when it changes size or
// visibility: collect them before the change, move them after it.
//
// Pure geometry over window records, so the rules are tested by tables.
#pragma once

#include <QPoint>
#include <QRect>

#include <vector>

namespace sorvane {

struct ShiftWindow {
    QRect rect;                 // the window's bounds
    bool windowVisible = true;  // the window is shown
    bool hidden = false;        // the sentinel's own hidden option
    bool horizontal = false;
};

// What was recorded of the reference before the change, and which windows
// follow it (indexes into the list the collection ran over).
struct ShiftPlan {
    int reference = -1;
    bool wasVisible = true;
    QSize size;
    bool horizontal = false;
    std::vector<int> followers;
};

// The chain of windows that touch the reference along its direction: to the
// right of a horizontal one, downwards from a vertical one. Hidden
// sentinels are carried along but do not extend the chain.
ShiftPlan CollectShiftable(const std::vector<ShiftWindow>& windows, int reference);

// How far the followers move once the reference has its new bounds and
// visibility.
QPoint ShiftOffset(const ShiftPlan& plan, const ShiftWindow& referenceNow);

} // namespace sorvane
