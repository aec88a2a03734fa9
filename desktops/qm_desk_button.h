// The picture of a desk button: pressed with a text for the current desk,
// raised for the others, a knob at the left. A pure function of its colours
// so the desk speeder paints it and tests check it pixel by pixel.
#pragma once

#include "draw_canvas.h"
#include "draw_color.h"

#include <QString>

#include <array>

namespace sorvane {

// Colour indexes: 0 fill of the current desk, 1 fill of the others, 2 dark
// edge, 3 light edge, 4 knob of the current desk, 5 knob of the others,
// 6 text of the current desk, 7 text of the others (kept, not drawn).
using DeskColors = std::array<TColor, 8>;
DeskColors DefaultDeskColors();

void DrawDeskButton(Canvas& canvas, const TRect& rect, bool current, const DeskColors& colors, const QString& text);

} // namespace sorvane
