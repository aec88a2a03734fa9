/*
 * Turns image pixels into characters or booleans that tests can compare. PixelRows and PixelColumn
 * share one colour lookup, while GlyphMask paints a text itself and reports which pixels its
 * glyphs cover.
 */
#include "pixel_art.h"

#include <QFontMetrics>
#include <QPainter>

namespace sorvane::test {

namespace {

// When two legend entries resolve to the same colour, the first one wins.
char Symbol(QRgb rgb, std::initializer_list<Ink> legend)
{
    const TColor c = FromQRgb(rgb);
    for (const Ink& ink : legend)
        if (ColorToRGB(ink.color) == c)
            return ink.symbol;
    return '?';
}

} // namespace

std::vector<std::string> PixelRows(const QImage& image, std::initializer_list<Ink> legend, QRect region)
{
    if (region.isEmpty())
        region = image.rect();
    std::vector<std::string> rows;
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops.
    for (int y = region.top(); y <= region.bottom(); ++y) {
        std::string row;
        for (int x = region.left(); x <= region.right(); ++x)
            row += Symbol(image.pixel(x, y), legend);
        rows.push_back(row);
    }
    return rows;
}

std::string PixelColumn(const QImage& image, int x, std::initializer_list<Ink> legend, int top, int bottom)
{
    if (bottom < 0)
        bottom = image.height() - 1;
    std::string column;
    for (int y = top; y <= bottom; ++y)
        column += Symbol(image.pixel(x, y), legend);
    return column;
}

std::vector<std::vector<bool>> GlyphMask(const QFont& font, const QString& text, QSize* size)
{
    const QFontMetrics metrics(font);
    const QSize extent(metrics.horizontalAdvance(text), metrics.height());
    QImage image(extent, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read. White on black makes the
        // gray level the glyph's coverage, and a baseline at ascent() puts the top of the font's
        // line on row 0.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(0, metrics.ascent(), text);
    }
    std::vector<std::vector<bool>> mask(extent.height(), std::vector<bool>(extent.width()));
    for (int y = 0; y < extent.height(); ++y)
        for (int x = 0; x < extent.width(); ++x)
            mask[y][x] = qGray(image.pixel(x, y)) >= 128;
    if (size)
        *size = extent;
    return mask;
}

} // namespace sorvane::test
