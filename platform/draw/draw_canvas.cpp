/*
 * Draws straight into the 32-bit scan lines of a caller's QImage. Lines and rectangles end in
 * FillSpan or Plot, which clip to the image; text is first rendered by Qt into a black and white
 * mask, then merged with the picture by MaskRop. TextMask keeps the masks in a cache whose key
 * leaves out the colour, because the ink is applied only at the merge. Pen and brush colours are
 * held both as TColor, where clNone marks a hollow brush, and as QRgb values ready for the pixel
 * loops.
 */
#include "draw_canvas.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace sorvane {

namespace {

// MaskRop tests mask pixels for exactly this value, alpha byte included.
constexpr QRgb kGlyph = 0xFFFFFFFF;

QImage RenderMask(const QFont& qfont, const QString& text, QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(0xFF000000);
    // An empty text has width 0, which makes a null image that QPainter cannot paint on.
    if (size.isEmpty())
        return mask;
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(qfont);
    painter.setPen(QColor(Qt::white));
    // drawText takes the baseline, so the ascent puts the top of the cell at row 0.
    painter.drawText(0, QFontMetrics(qfont).ascent(), text);
    painter.end();
    // Glyphs are drawn without antialiasing; any stray grey still counts as a
    // whole pixel when it is at least half lit.
    for (int y = 0; y < mask.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            line[x] = qGray(line[x]) >= 128 ? kGlyph : 0xFF000000;
    }
    return mask;
}

QSize Extent(const QFont& qfont, const QString& text)
{
    const QFontMetrics metrics(qfont);
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

} // namespace

Canvas::Canvas(QImage& image) : image_(image)
{
    // image_ is a reference, so this converts the caller's own image, which must outlive the
    // canvas.
    if (image_.format() != QImage::Format_RGB32)
        image_ = image_.convertToFormat(QImage::Format_RGB32);
}

void Canvas::SetPenColor(TColor color)
{
    penColor_ = color;
    penRgb_ = ToQRgb(color);
}

void Canvas::SetBrushColor(TColor color)
{
    // Both forms are needed: ToQRgb turns clNone into black, so only the TColor can tell a hollow
    // brush from a black one.
    brushColor_ = color;
    brushRgb_ = ToQRgb(color);
}

void Canvas::SetFont(const FontRec& font)
{
    if (font == font_)
        return;
    font_ = font;
}

void Canvas::Plot(int x, int y, QRgb rgb)
{
    if (Inside(x, y))
        reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = rgb;
}

void Canvas::FillSpan(int left, int top, int right, int bottom, QRgb rgb)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image_.width());
    bottom = std::min(bottom, image_.height());
    for (int y = top; y < bottom; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        // Clipping can leave left beyond right: a span 50..60 in an image 10 wide becomes 50..10.
        // The max turns that into an empty range, where std::fill would otherwise run on past the
        // row.
        std::fill(line + left, line + std::max(left, right), rgb);
    }
}

void Canvas::LineTo(int x, int y)
{
    const int x0 = pen_.x(), y0 = pen_.y();
    // Moved before the early returns, so the pen stands on the target whichever branch draws.
    pen_ = QPoint(x, y);
    const int dx = std::abs(x - x0), dy = std::abs(y - y0);
    const int sx = x < x0 ? -1 : 1, sy = y < y0 ? -1 : 1;
    if (dx == 0) {
        // Upwards the span is shifted by one to leave out the end point: from row 5 to row 2 it
        // fills rows 3, 4 and 5. Equal ends give an empty span.
        FillSpan(x0, sy > 0 ? y0 : y + 1, x0 + 1, sy > 0 ? y : y0 + 1, penRgb_);
        return;
    }
    if (dy == 0) {
        FillSpan(sx > 0 ? x0 : x + 1, y0, sx > 0 ? x : x0 + 1, y0 + 1, penRgb_);
        return;
    }
    // One pixel per step of the longer axis; the shorter axis moves by the
    // rounded share, halves staying on the start side: ceil(i·d/n − ½).
    const int n = std::max(dx, dy);
    const int minor = std::min(dx, dy);
    for (int i = 0; i < n; ++i) {
        // The ceiling in whole numbers, with 64-bit products against overflow. For n = 4 and minor
        // = 2 the steps 0..3 give shifts 0, 0, 1, 1: the halves at steps 1 and 3 round down.
        const int shift = int((2LL * i * minor + n - 1) / (2LL * n));
        if (dx >= dy)
            Plot(x0 + sx * i, y0 + sy * shift, penRgb_);
        else
            Plot(x0 + sx * shift, y0 + sy * i, penRgb_);
    }
}

TColor Canvas::Pixel(int x, int y) const
{
    if (!Inside(x, y))
        return clNone;
    return FromQRgb(reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x]);
}

void Canvas::SetPixel(int x, int y, TColor color)
{
    Plot(x, y, ToQRgb(color));
}

void Canvas::FillRect(const TRect& r)
{
    if (brushColor_ != clNone)
        FillSpan(r.Left, r.Top, r.Right, r.Bottom, brushRgb_);
}

void Canvas::FrameRect(const TRect& r)
{
    // Without the empty test a rectangle of zero height would still get a line, since the first
    // strip always reaches to Top + 1.
    if (r.IsEmpty() || brushColor_ == clNone)
        return;
    FillSpan(r.Left, r.Top, r.Right, r.Top + 1, brushRgb_);
    FillSpan(r.Left, r.Bottom - 1, r.Right, r.Bottom, brushRgb_);
    FillSpan(r.Left, r.Top, r.Left + 1, r.Bottom, brushRgb_);
    FillSpan(r.Right - 1, r.Top, r.Right, r.Bottom, brushRgb_);
}

void Canvas::Rectangle(const TRect& r)
{
    if (r.IsEmpty())
        return;
    // In a rectangle one or two pixels wide or high this inner span is empty or reversed, and
    // FillSpan writes nothing.
    if (brushColor_ != clNone)
        FillSpan(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1, brushRgb_);
    FillSpan(r.Left, r.Top, r.Right, r.Top + 1, penRgb_);
    FillSpan(r.Left, r.Bottom - 1, r.Right, r.Bottom, penRgb_);
    FillSpan(r.Left, r.Top, r.Left + 1, r.Bottom, penRgb_);
    FillSpan(r.Right - 1, r.Top, r.Right, r.Bottom, penRgb_);
}

// The qualifier is needed because the member hides the free function of the same name.
QSize Canvas::TextExtent(const QString& text) const { return sorvane::TextExtent(font_, text); }

void Canvas::TextOut(int x, int y, const QString& text)
{
    if (brushColor_ != clNone)
        TextRop(x, y, text, SRCCOPY, brushColor_);
    else
        TextRop(x, y, text, SRCPAINT, clNone);
}

bool Canvas::TextRop(int x, int y, const QString& text, uint32_t rop, TColor back)
{
    // Tested here as well as in MaskRop, so that an unsupported operation renders no mask and puts
    // none in the cache.
    if (rop != SRCCOPY && rop != SRCINVERT && rop != SRCPAINT)
        return false;
    return MaskRop(x, y, TextMask(font_, text), rop, font_.Color, back);
}

// Clips row by row and column by column. The mask must have 32-bit pixels, as those from TextMask
// do, because its rows are read as QRgb without a format check.
bool Canvas::MaskRop(int x, int y, const QImage& mask, uint32_t rop, TColor ink, TColor back)
{
    if (rop != SRCCOPY && rop != SRCINVERT && rop != SRCPAINT)
        return false;
    const QRgb inkRgb = ToQRgb(ink);
    const QRgb paper = ToQRgb(back);
    for (int my = 0; my < mask.height(); ++my) {
        const int ty = y + my;
        if (ty < 0 || ty >= image_.height())
            continue;
        const QRgb* glyphs = reinterpret_cast<const QRgb*>(mask.constScanLine(my));
        QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(ty));
        for (int mx = 0; mx < mask.width(); ++mx) {
            const int tx = x + mx;
            if (tx < 0 || tx >= image_.width())
                continue;
            const bool glyph = glyphs[mx] == kGlyph;
            switch (rop) {
            case SRCCOPY:
                line[tx] = glyph ? inkRgb : paper;
                break;
            case SRCINVERT:
                // XOR with the same ink at the same place a second time restores the picture. The
                // alpha byte is kept out of it, as FF XOR FF would make it 0.
                if (glyph)
                    line[tx] = 0xFF000000 | ((line[tx] ^ inkRgb) & 0x00FFFFFF);
                break;
            default: // SRCPAINT: AND with the inverted mask, then OR the ink
                if (glyph)
                    line[tx] = inkRgb;
                break;
            }
        }
    }
    return true;
}

void Canvas::Draw(int x, int y, const QImage& source)
{
    // Pixels are copied, not blended. If source is the canvas's own image, src still shares the
    // old pixels, so scanLine detaches the image and the copy reads unchanged data.
    const QImage src = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    for (int sy = 0; sy < src.height(); ++sy) {
        const int ty = y + sy;
        if (ty < 0 || ty >= image_.height())
            continue;
        const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        QRgb* to = reinterpret_cast<QRgb*>(image_.scanLine(ty));
        // first and last bound the visible source columns: x = -3 starts at column 3, and x = 8 in
        // an image 10 wide stops after columns 0 and 1. A source wholly to one side gives first >=
        // last.
        const int first = std::max(0, -x);
        const int last = std::min(src.width(), image_.width() - x);
        if (first < last)
            std::copy(from + first, from + last, to + x + first);
    }
}

namespace {

// What a mask is made from (the colour is not part of it).
struct MaskKey {
    QString Name;
    int Size = 0;
    int Art = 0;
    QString Text;
    bool operator==(const MaskKey&) const = default;
};

// QHash finds this by argument-dependent lookup; it covers the same four fields as operator==, so
// equal keys hash alike.
size_t qHash(const MaskKey& key, size_t seed = 0) { return qHashMulti(seed, key.Name, key.Size, key.Art, key.Text); }

} // namespace

QImage TextMask(const FontRec& font, const QString& text)
{
    // Gauges print the same few texts again and again: masks are kept per
    // thread, the whole cache dropped once it is full. Looking one up makes
    // no string.
    constexpr qsizetype kCacheLimit = 512;
    thread_local QHash<MaskKey, QImage> cache;
    MaskKey key{font.Name, font.Size, font.Art, text};
    // The result shares its pixels with the cached mask; a caller that writes to its copy detaches
    // it and leaves the cache as it was.
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // Cleared before the insert, so the new mask stays and the cache holds at most 512 entries.
    if (cache.size() >= kCacheLimit)
        cache.clear();
    const QFont qfont = ToQFont(font);
    const QImage mask = RenderMask(qfont, text, Extent(qfont, text));
    cache.insert(std::move(key), mask);
    return mask;
}

QSize TextExtent(const FontRec& font, const QString& text)
{
    return Extent(ToQFont(font), text);
}

void DrawFrame3D(Canvas& canvas, const TRect& r, TColor fill, TColor topLeft, TColor bottomRight)
{
    if (fill != clNone) {
        // The canvas keeps the brush colour, pen colour and pen position set here; they are not
        // restored.
        canvas.SetBrushColor(fill);
        canvas.FillRect(r);
    }
    // The excluded end points decide the corners. For (0, 0, 4, 4) topLeft takes row 0 and column
    // 0 whole, including (3, 0) and (0, 3); bottomRight takes columns 1..2 of row 3, then rows
    // 3..1 of column 3.
    canvas.SetPenColor(topLeft);
    canvas.MoveTo(r.Right - 1, r.Top);
    canvas.LineTo(r.Left, r.Top);
    canvas.LineTo(r.Left, r.Bottom);
    canvas.SetPenColor(bottomRight);
    canvas.MoveTo(r.Left + 1, r.Bottom - 1);
    canvas.LineTo(r.Right - 1, r.Bottom - 1);
    canvas.LineTo(r.Right - 1, r.Top);
}

} // namespace sorvane
