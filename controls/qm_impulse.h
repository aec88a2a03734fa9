// _impulse: the graph control that draws every gauge.
//
// Four styles: a scrolling oscillograph line and a spectrum of coloured
// columns (both drawn from a ring buffer of the values added), a progress bar
// and a three-zone gradient bar (both showing the newest value only); an
// optional grid, a 3-D or flat border and a text (usually the percentage)
// combined with the graph by a raster operation.
//
// The control draws into an off-screen picture of its own size with the
// canvas of the drawing layer; painting only copies that picture, so a repaint
// never flickers and RenderImage() shows exactly what the screen shows.
//
// Repaint rules: a setter that changes a value calls Changed. Without
// IMPULSE_CACHED, Changed redraws at once; with it, Changed only marks the
// control and the owner calls Update once after a burst of changes. Update
// redraws when something was marked since the last drawing (always without
// IMPULSE_CACHED), so the Update of an unchanged cached gauge costs nothing.
// A resize redraws. Color2, Color3, Limit2 and Limit3 are plain fields that
// take effect at the next drawing.
//
// Ring buffer: HistorySize samples of (value, Color at the time it was
// added); head is the next write index, newest the newest sample, tail moves
// one ahead with every value once head has caught up with it. History styles
// draw from the newest sample backwards to the one after the tail, the newest
// at x = W (one pixel beyond the right edge). A HistorySize of 0 stores
// nothing (Progress then reads 0). The moving grid's offset wraps modulo
// GridSpan whatever GridSpan was changed to.
#pragma once

#include <draw_canvas.h>
#include <qm_set.h>

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace sorvane {

enum _istyle : int { IMPULSE_OSCILLO = 0, IMPULSE_SPECTRUM = 1, IMPULSE_PROGRESSOR = 2, IMPULSE_GRADIENT = 3 };

enum _iartmember : int {
    IMPULSE_SOLID = 0,     // a gradient bar is drawn as a plain bar
    IMPULSE_DEAD = 1,      // no effect on drawing
    IMPULSE_GRID = 2,      // grid in the history styles
    IMPULSE_GRID_MOVE = 3, // vertical grid lines scroll with the samples
    IMPULSE_GRID_DOTS = 4, // dotted vertical lines, no horizontal ones
    IMPULSE_FROZEN = 5,    // next value replaces the newest; draw as a bar
    IMPULSE_SHADED = 6,    // 3-D border and shaded bar edge
    IMPULSE_DITHERED = 7,  // no effect on drawing
    IMPULSE_PERCENT = 8,   // Text is a format filled with the percentage
    IMPULSE_CACHED = 9,    // changes only mark; the owner calls Update
};
using _iart = EnumSet<_iartmember>;

class _impulse : public QWidget {
    Q_OBJECT
public:
    explicit _impulse(QWidget* parent = nullptr);

    uint32_t Max() const { return max_; }
    void SetMax(uint32_t value) { Assign(max_, value); }
    uint32_t HistorySize() const { return uint32_t(history_.size()); }
    void SetHistorySize(uint32_t size);
    QString Text() const { return text_; }
    void SetText(const QString& value) { Assign(text_, value); }
    TColor Color() const { return color_; }
    void SetColor(TColor value) { Assign(color_, value); }
    TColor Color2() const { return color2_; }
    void SetColor2(TColor value) { color2_ = value; }
    TColor Color3() const { return color3_; }
    void SetColor3(TColor value) { color3_ = value; }
    int Limit2() const { return limit2_; }
    void SetLimit2(int percent) { limit2_ = percent; }
    int Limit3() const { return limit3_; }
    void SetLimit3(int percent) { limit3_ = percent; }
    TColor StaticColor() const { return staticColor_; }
    void SetStaticColor(TColor value) { Assign(staticColor_, value); }
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor value) { Assign(backColor_, value); }
    TColor BorderColor1() const { return borderColor1_; }
    void SetBorderColor1(TColor value) { Assign(borderColor1_, value); }
    TColor BorderColor2() const { return borderColor2_; }
    void SetBorderColor2(TColor value) { Assign(borderColor2_, value); }
    TColor GridColor() const { return gridColor_; }
    void SetGridColor(TColor value) { Assign(gridColor_, value); }
    _istyle Style() const { return style_; }
    void SetStyle(_istyle value) { Assign(style_, value); }
    int GridSpan() const { return gridSpan_; }
    void SetGridSpan(int pixels) { Assign(gridSpan_, pixels); }
    _iart Art() const { return art_; }
    void SetArt(_iart value) { Assign(art_, value); }
    uint32_t TextMode() const { return textMode_; }
    void SetTextMode(uint32_t rop) { Assign(textMode_, rop); }
    const FontRec& Font() const { return font_; }
    void SetFont(const FontRec& font) { Assign(font_, font); }

    // Read: the newest value (0 without history). Write: AddValue.
    uint32_t Progress() const;
    void SetProgress(uint32_t value) { AddValue(value); }
    uint32_t Position() const { return Progress(); }
    void SetPosition(uint32_t value) { AddValue(value); }

    void AddValue(uint32_t value);
    void Changed();
    void Update();

    // The picture as it is shown, at the control's current size.
    const QImage& RenderImage();
    // The samples the history styles draw, newest first.
    std::vector<uint32_t> HistoryValues() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Sample {
        uint32_t value = 0;
        TColor color = clBlack;
    };

    template <class T>
    void Assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Changed();
    }

    void Render();
    void Draw(Canvas& canvas, int w, int h);
    void DrawHistory(Canvas& canvas, _istyle style, int w, int h);
    void DrawBar(Canvas& canvas, _istyle style, int w, int h);
    void DrawText(Canvas& canvas, bool bar, int w, int h);
    uint32_t Previous(uint32_t index) const { return index == 0 ? uint32_t(history_.size()) - 1 : index - 1; }

    uint32_t max_ = 100;
    QString text_ = QStringLiteral("%d%%");
    TColor color_ = clRed;
    TColor color2_ = clGreen;
    TColor color3_ = clYellow;
    int limit2_ = 25;
    int limit3_ = 75;
    TColor staticColor_ = clBlack;
    TColor backColor_ = clBlack;
    TColor borderColor1_ = clBtnShadow;
    TColor borderColor2_ = clBtnHighlight;
    TColor gridColor_ = clGray;
    _istyle style_ = IMPULSE_OSCILLO;
    int gridSpan_ = 10;
    _iart art_{IMPULSE_SHADED, IMPULSE_PERCENT};
    uint32_t textMode_ = SRCINVERT;
    FontRec font_;

    std::vector<Sample> history_;
    uint32_t head_ = 0;
    uint32_t tail_ = 0;
    uint32_t newest_ = 0;
    int gridOffset_ = 0;
    bool changed_ = false;

    QImage picture_;
    FontRec cellFont_;    // the font whose cell height is known
    int cellHeight_ = -1;
    // The text last printed with a percentage, and what it was made from.
    QString percentText_;
    QString percentFormat_;
    int percentShown_ = -1;
};

} // namespace sorvane
