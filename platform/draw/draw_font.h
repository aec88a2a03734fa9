// Font records as the system stores them, and the Qt fonts they draw with.
//
// A font is kept as Name, Size (points), Art (style bits) and Color, exactly
// the four values written to settings. Pixel sizes assume 96 dots per inch,
// the resolution the stored sizes were chosen for: a font of Size s is
// MulDiv(s, 96, 72) pixels high (8 points = 11 pixels).
//
// "Small Fonts", the bitmap face of the stored layouts, does not exist here;
// it is drawn with "DejaVu Sans Condensed" one pixel smaller than its height,
// which keeps the cell height: 8 points → pixel size 10, cell height 11.
// Every other name is handed to the font system as it stands.
//
// Fonts of this layer are drawn without antialiasing, so pictures consist of
// whole pixels in the font colour and tests can compare them exactly.
#pragma once

#include "draw_color.h"

#include <QFont>
#include <QString>

namespace sorvane {

// Style bits of FontRec::Art.
inline constexpr int FONT_BOLD = 1;
inline constexpr int FONT_ITALIC = 2;
inline constexpr int FONT_UNDERLINE = 4;
inline constexpr int FONT_STRIKEOUT = 8;

inline constexpr int FONT_DPI = 96;

struct FontRec {
    QString Name = QStringLiteral("DejaVu Sans");
    int Size = 8;            // points
    int Art = 0;             // FONT_BOLD | FONT_ITALIC | FONT_UNDERLINE | FONT_STRIKEOUT
    TColor Color = clWindowText;

    // Character height in pixels (Size at 96 dots per inch), and its inverse.
    int Height() const { return MulDiv(Size, FONT_DPI, 72); }
    void SetHeight(int pixels) { Size = MulDiv(pixels, 72, FONT_DPI); }

    bool Has(int style) const { return (Art & style) != 0; }
    void SetStyle(int style, bool on) { Art = on ? (Art | style) : (Art & ~style); }

    friend bool operator==(const FontRec&, const FontRec&) = default;
};

// A font record with the given name, height in pixels and colour.
FontRec MakeFont(const QString& name, int heightPixels, TColor color, int art = 0);

// The Qt font a record draws with (substitution, pixel size, style bits, no
// antialiasing).
QFont ToQFont(const FontRec& font);

// The record of a Qt font (as a font dialog answers it), keeping the colour.
FontRec FromQFont(const QFont& qfont, TColor color);

} // namespace sorvane
