// A canvas with the pixel rules of the classic graphics interface, over a
// QImage.
//
// Qt's own drawLine/drawRect include their end pixels; the pictures of this
// system (gauges, tray icons, desk buttons, 3-D frames) are specified with the
// classic rules instead, so every pixel-exact drawing goes through here:
// - a rectangle (Left, Top, Right, Bottom) covers columns Left..Right-1 and
//   rows Top..Bottom-1: right and bottom edges are excluded;
// - LineTo draws from the pen position towards the point and leaves the end
//   point out; the pen then stands on it. The pixels are those nearest the
//   ideal line, one per step of the longer axis; a pixel exactly halfway
//   between two goes to the side of the start point;
// - pen (lines, rectangle outlines) and brush (fills, FrameRect) each carry a
//   colour; a brush of clNone is hollow;
// - text uses the font record's colour and is drawn without antialiasing; it
//   can be combined with the picture by the raster operations SRCCOPY (an
//   opaque box), SRCINVERT (XOR) and SRCPAINT (transparent text).
// Pen width is always one pixel; everything is clipped to the image.
// The image must be Format_RGB32 (the canvas converts it once otherwise).
#pragma once

#include "draw_color.h"
#include "draw_font.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>

namespace sorvane {

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Raster operations of text and block transfers.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;
inline constexpr uint32_t SRCINVERT = 0x00660046;
inline constexpr uint32_t SRCPAINT = 0x00EE0086;

class Canvas {
public:
    explicit Canvas(QImage& image);

    QImage& Image() { return image_; }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    TColor PenColor() const { return penColor_; }
    void SetPenColor(TColor color);
    TColor BrushColor() const { return brushColor_; }
    void SetBrushColor(TColor color);
    const FontRec& Font() const { return font_; }
    void SetFont(const FontRec& font);

    QPoint PenPos() const { return pen_; }
    void MoveTo(int x, int y) { pen_ = QPoint(x, y); }
    void LineTo(int x, int y);

    // The colour of a pixel, clNone outside the image.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // Brush fill of the rectangle.
    void FillRect(const TRect& r);
    // One-pixel frame just inside the rectangle, in the brush colour.
    void FrameRect(const TRect& r);
    // Outline in the pen colour, inside filled with the brush.
    void Rectangle(const TRect& r);

    // Size of a text's cell in the current font: advance width × cell height.
    QSize TextExtent(const QString& text) const;
    int TextWidth(const QString& text) const { return TextExtent(text).width(); }
    int TextHeight(const QString& text) const { return TextExtent(text).height(); }

    // Text at (x, y) (top-left of its cell) in the font colour; the cell is
    // filled with the brush first unless the brush is hollow.
    void TextOut(int x, int y, const QString& text);
    // Text combined with the picture by a raster operation: SRCCOPY draws it
    // on `back` (an opaque box), SRCINVERT XORs the glyphs in the font colour,
    // SRCPAINT sets the glyphs to the font colour and leaves the rest. Any
    // other operation draws nothing and answers false.
    bool TextRop(int x, int y, const QString& text, uint32_t rop, TColor back);
    // The same with a glyph mask made beforehand by TextMask (for callers that
    // draw the same text again and again), glyphs in `ink`.
    bool MaskRop(int x, int y, const QImage& mask, uint32_t rop, TColor ink, TColor back);

    // Copies an image with its top-left corner at (x, y).
    void Draw(int x, int y, const QImage& source);

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < image_.width() && y < image_.height(); }
    void Plot(int x, int y, QRgb rgb);
    void FillSpan(int left, int top, int right, int bottom, QRgb rgb);

    QImage& image_;
    TColor penColor_ = clBlack;
    QRgb penRgb_ = 0xFF000000;
    TColor brushColor_ = clWhite;
    QRgb brushRgb_ = 0xFFFFFFFF;
    FontRec font_;
    QPoint pen_;
};

// The glyph mask of a text: an image of exactly TextExtent's size (cell at
// the top-left), glyph pixels white (0xFFFFFFFF), all others black. Masks
// are cached, so drawing the same text again costs no font rendering.
QImage TextMask(const FontRec& font, const QString& text);
// Advance width × cell height of a text in a font.
QSize TextExtent(const FontRec& font, const QString& text);

// A 3-D frame: unless `fill` is clNone the rectangle is filled with it; then
// `topLeft` from (Right-1, Top) to (Left, Top) to (Left, Bottom) and
// `bottomRight` from (Left+1, Bottom-1) to (Right-1, Bottom-1) to (Right-1, Top).
void DrawFrame3D(Canvas& canvas, const TRect& r, TColor fill, TColor topLeft, TColor bottomRight);

} // namespace sorvane
