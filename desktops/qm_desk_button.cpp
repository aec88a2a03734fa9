/*
 * Paints a desk button as two 3D frames, the body and the knob over it, and swaps the body's edge
 * colours to make it look pressed or raised.
 */
#include "qm_desk_button.h"

#include "draw_font.h"

namespace sorvane {

DeskColors DefaultDeskColors()
{
    return {clBtnFace, clBtnFace, Darken(clBtnFace, 50), Lighten(clBtnFace, 50), clHighlight, clBtnFace, clWindowText,
            clBtnFace};
}

void DrawDeskButton(Canvas& canvas, const TRect& rect, bool current, const DeskColors& colors, const QString& text)
{
    const TColor dark = colors[2], light = colors[3];
    if (current) {
        DrawFrame3D(canvas, rect, colors[0], dark, light);  // pressed
        FontRec font;
        font.Name = QStringLiteral("Small Fonts");
        font.Size = 7;
        font.Color = colors[6];
        canvas.SetFont(font);
        canvas.SetBrushColor(clNone);
        // Aligned to the right: with Right = 60 and a text 20 wide it starts at x = 36.
        canvas.TextOut(rect.Right - 4 - canvas.TextWidth(text), 2, text);
    } else {
        DrawFrame3D(canvas, rect, colors[1], light, dark);  // raised
    }
    DrawFrame3D(canvas, TRect{3, 3, 8, rect.Bottom - 3}, current ? colors[4] : colors[5], dark, light);
}

} // namespace sorvane
