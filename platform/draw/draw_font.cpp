/*
 * Converts between the stored font record and QFont. The two directions are not exact inverses,
 * since ToQFont may substitute the family and FromQFont takes the family it finds.
 */
#include "draw_font.h"

#include <algorithm>

namespace sorvane {

namespace {

const QString kSmallFonts = QStringLiteral("Small Fonts");
const QString kSmallFontsFace = QStringLiteral("DejaVu Sans Condensed");

} // namespace

FontRec MakeFont(const QString& name, int heightPixels, TColor color, int art)
{
    FontRec font;
    font.Name = name;
    // Size holds whole points, so a height can change: 10 pixels give 7.5, rounded to 8 points,
    // which Height() answers as 11.
    font.SetHeight(heightPixels);
    font.Color = color;
    font.Art = art;
    return font;
}

QFont ToQFont(const FontRec& font)
{
    QFont q;
    // setPixelSize needs a positive value, hence the lower bound here and again after the
    // subtraction.
    int pixels = std::max(1, font.Height());
    if (font.Name.compare(kSmallFonts, Qt::CaseInsensitive) == 0) {
        q.setFamily(kSmallFontsFace);
        pixels = std::max(1, pixels - 1);
    } else {
        q.setFamily(font.Name);
    }
    q.setPixelSize(pixels);
    q.setBold(font.Has(FONT_BOLD));
    q.setItalic(font.Has(FONT_ITALIC));
    q.setUnderline(font.Has(FONT_UNDERLINE));
    q.setStrikeOut(font.Has(FONT_STRIKEOUT));
    q.setStyleStrategy(QFont::NoAntialias);
    q.setHintingPreference(QFont::PreferFullHinting);
    return q;
}

FontRec FromQFont(const QFont& qfont, TColor color)
{
    FontRec font;
    font.Name = qfont.family();
    // Qt answers -1 for the unit a font was not set in.
    if (qfont.pointSize() > 0)
        font.Size = qfont.pointSize();
    else if (qfont.pixelSize() > 0)
        font.SetHeight(qfont.pixelSize());
    font.Art = (qfont.bold() ? FONT_BOLD : 0) | (qfont.italic() ? FONT_ITALIC : 0)
               | (qfont.underline() ? FONT_UNDERLINE : 0) | (qfont.strikeOut() ? FONT_STRIKEOUT : 0);
    font.Color = color;
    return font;
}

} // namespace sorvane
