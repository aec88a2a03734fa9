// Pictures as rows of characters, one per pixel, so pixel tables read as
// small drawings in the tests.
#pragma once

#include <draw_color.h>

#include <QImage>
#include <QRect>

#include <initializer_list>
#include <string>
#include <vector>

namespace sorvane::test {

struct Ink {
    TColor color;
    char symbol;
};

// The rows of `region` (the whole image when empty); a pixel whose colour is
// not in the legend shows as '?'.
std::vector<std::string> PixelRows(const QImage& image, std::initializer_list<Ink> legend, QRect region = {});

// A column of `region` read top to bottom, same legend.
std::string PixelColumn(const QImage& image, int x, std::initializer_list<Ink> legend, int top = 0, int bottom = -1);

// The glyph mask of a text drawn independently of the canvas: QPainter with
// the font's Qt font, thresholded to whole pixels (true = glyph).
std::vector<std::vector<bool>> GlyphMask(const QFont& font, const QString& text, QSize* size = nullptr);

} // namespace sorvane::test
