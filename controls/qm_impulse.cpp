/*
 * Keeps recent values in a ring and renders them, as a history graph or as a bar, into an image
 * that paintEvent copies to the screen. AddValue stores a sample and calls Changed, which draws at
 * once through Update or, for a cached gauge, sets changed_ until the owner calls Update. Update,
 * a resize and a size mismatch lead to Render, which clears the flag and draws background, samples
 * or bar, text and frame in that order.
 */
#include "qm_impulse.h"

#include <qm_format.h>

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

constexpr uint32_t kDefaultHistory = 500;

} // namespace

_impulse::_impulse(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    font_.Color = clSilver;
    resize(100, 100);
    history_.assign(kDefaultHistory, Sample{});
    AddValue(0);
}

void _impulse::SetHistorySize(uint32_t size)
{
    if (size == history_.size())
        return;
    history_.assign(size, Sample{});
    history_.shrink_to_fit();
    head_ = tail_ = newest_ = 0;
}

uint32_t _impulse::Progress() const
{
    return history_.empty() ? 0 : history_[newest_].value;
}

void _impulse::AddValue(uint32_t value)
{
    const uint32_t size = uint32_t(history_.size());
    if (size > 0) {
        // The colour is stored with the value, so a later change of color_ leaves older spectrum
        // lines as they were.
        history_[head_] = Sample{value, color_};
        newest_ = head_;
    }
    // While frozen, a value fills the head slot without advancing it, so the next value overwrites
    // it. The flag goes before Changed, so the redraw uses style_ again and not the forced
    // progress bar.
    if (art_.Has(IMPULSE_FROZEN)) {
        art_.Remove(IMPULSE_FROZEN);
        Changed();
        return;
    }
    if (art_.Has(IMPULSE_GRID_MOVE))
        gridOffset_ = gridSpan_ > 0 ? (gridOffset_ + 1) % gridSpan_ : 0;
    if (size > 0) {
        // head_ is the next slot to write and tail_ the exclusive end for walks back from newest_.
        // With four slots and four values from empty, head_ wraps to 0, meets tail_ and pushes it
        // to 1; newest_ is 3, so a walk visits slots 3 and 2.
        if (++head_ == size)
            head_ = 0;
        if (head_ == tail_)
            ++tail_;
        if (tail_ == size)
            tail_ = 0;
    }
    Changed();
}

void _impulse::Changed()
{
    if (art_.Has(IMPULSE_CACHED))
        changed_ = true;
    else
        Update();
}

void _impulse::Update()
{
    if (art_.Has(IMPULSE_CACHED) && !changed_)
        return;
    Render();
    // This is Qt's own update, which schedules the paint event.
    update();
}

const QImage& _impulse::RenderImage()
{
    // Compares the size only: a cached gauge with a pending change returns the old picture until
    // Update.
    if (picture_.size() != size())
        Render();
    return picture_;
}

std::vector<uint32_t> _impulse::HistoryValues() const
{
    std::vector<uint32_t> values;
    if (history_.empty())
        return values;
    for (uint32_t i = newest_; i != tail_; i = Previous(i))
        values.push_back(history_[i].value);
    return values;
}

void _impulse::paintEvent(QPaintEvent* event)
{
    if (picture_.size() != size())
        Render();
    QPainter painter(this);
    painter.drawImage(event->rect(), picture_, event->rect());
}

void _impulse::resizeEvent(QResizeEvent*)
{
    Render();
}

void _impulse::Render()
{
    changed_ = false;
    const QSize area = size().expandedTo(QSize(0, 0));
    if (picture_.size() != area)
        picture_ = area.isEmpty() ? QImage() : QImage(area, QImage::Format_RGB32);
    if (picture_.isNull())
        return;
    Canvas canvas(picture_);
    Draw(canvas, picture_.width(), picture_.height());
}

void _impulse::Draw(Canvas& canvas, int w, int h)
{
    const _istyle style = art_.Has(IMPULSE_FROZEN) ? IMPULSE_PROGRESSOR : style_;
    switch (style) {
    case IMPULSE_OSCILLO:
    case IMPULSE_SPECTRUM:
        DrawHistory(canvas, style, w, h);
        DrawText(canvas, false, w, h);
        break;
    case IMPULSE_PROGRESSOR:
    case IMPULSE_GRADIENT:
        DrawBar(canvas, style, w, h);
        DrawText(canvas, true, w, h);
        break;
    default:
        return;
    }
    // The frame comes last because the background reaches the border and would cover it.
    if (art_.Has(IMPULSE_SHADED)) {
        DrawFrame3D(canvas, {0, 0, w, h}, clNone, borderColor1_, borderColor2_);
    } else {
        canvas.SetBrushColor(borderColor1_);
        canvas.FrameRect({0, 0, w, h});
    }
}

void _impulse::DrawHistory(Canvas& canvas, _istyle style, int w, int h)
{
    canvas.SetPenColor(color_);
    canvas.SetBrushColor(backColor_);
    canvas.Rectangle({0, 0, w, h});

    if (art_.Has(IMPULSE_GRID) && gridSpan_ > 0) {
        const bool dots = art_.Has(IMPULSE_GRID_DOTS);
        canvas.SetPenColor(gridColor_);
        // Lines move left one pixel as gridOffset_ grows by one: span 12 and offset 5 give x = 7,
        // 19, 31; offset 0 gives 12, 24.
        for (int x = gridSpan_ - gridOffset_ % gridSpan_; x < w; x += gridSpan_) {
            if (dots) {
                for (int y = 1; y < h - 1; y += gridSpan_)
                    canvas.SetPixel(x, y, gridColor_);
            } else {
                canvas.MoveTo(x, 1);
                canvas.LineTo(x, h - 1);
            }
        }
        if (!dots)
            for (int y = 0; y < h; y += gridSpan_) {
                canvas.MoveTo(1, y);
                canvas.LineTo(w - 1, y);
            }
    }

    if (max_ == 0 || history_.empty())
        return;
    const double max = max_;
    canvas.SetPenColor(staticColor_);
    // The connected curve starts at the bottom right corner and runs left, one sample per column
    // from the newest.
    canvas.MoveTo(w, h);
    // Samples left of x = -1 can no longer touch the picture.
    int column = w;
    for (uint32_t i = newest_; i != tail_ && column >= -1; i = Previous(i), --column) {
        const uint32_t a = std::min(history_[i].value, max_);
        if (style == IMPULSE_OSCILLO) {
            // With h = 20 and max_ = 100, 50 gives y = 12 and 100 gives y = 2; 0 gives 22, below
            // the picture.
            canvas.LineTo(column, h - int(std::trunc(a / max * h - 2)));
        } else {
            canvas.SetPenColor(history_[i].color);
            canvas.MoveTo(column, h);
            // With the same sizes, 50 draws from 20 up to 11. h is widened to double so the
            // product cannot overflow an integer.
            canvas.LineTo(column, h - int(std::trunc(double(h) * a / max - 1)));
        }
    }
}

void _impulse::DrawBar(Canvas& canvas, _istyle style, int w, int h)
{
    canvas.SetPenColor(color_);
    canvas.SetBrushColor(backColor_);
    canvas.Rectangle({0, 0, w, h});

    const uint32_t a = std::min(Progress(), max_);
    // w = 100, max_ = 100 and a = 50 give b = 49; a = 0 gives -1, which the next line raises to 0.
    int b = max_ != 0 ? int(std::nearbyint(double(w) / max_ * a)) - 1 : 0;
    b = std::max(b, 0);

    if (style == IMPULSE_PROGRESSOR || art_.Has(IMPULSE_SOLID)) {
        TRect fill{1, 1, 1 + b, 1 + h};
        // A wider bar has room for light edges at top and left and dark ones at bottom and right;
        // the fill shrinks between them, for b = 49 and h = 20 to {2, 2, 48, 18}.
        if (b > 4 && art_.Has(IMPULSE_SHADED)) {
            canvas.SetPenColor(Lighten(color_, 50));
            canvas.MoveTo(b - 2, 1);
            canvas.LineTo(1, 1);
            canvas.LineTo(1, h - 1);
            canvas.SetPenColor(Darken(color_, 50));
            canvas.MoveTo(2, h - 2);
            canvas.LineTo(b - 1, h - 2);
            canvas.LineTo(b - 1, 0);
            fill = TRect{2, 2, b - 1, h - 2};
        }
        canvas.SetBrushColor(color_);
        canvas.FillRect(fill);
        return;
    }

    // Gradient bar: one vertical line per step from the left, b steps in all.
    int steps = 0;
    auto line = [&](int x, TColor color) {
        if (steps >= b)
            return false;
        canvas.SetPenColor(color);
        canvas.MoveTo(x, 1);
        canvas.LineTo(x, h - 1);
        ++steps;
        return true;
    };
    // Ends of the first two zones: color2_ blends to color3_ up to z1, color3_ stays plain up to
    // z2, then blends to color_. w = 100 with limits 30 and 70 gives 29 and 68; 64 bits keep the
    // product in range.
    const int z1 = int(int64_t(w - 2) * limit2_ / 100);
    const int z2 = int(int64_t(w - 2) * limit3_ / 100);
    for (int k = 1; k <= z1 + 1; ++k)
        if (!line(k, Gradient(color2_, color3_, k, z1)))
            return;
    for (int x = z1 + 1; x <= z2; ++x)
        if (!line(x, color3_))
            return;
    const int m = w - z2 - 3;
    for (int x = z2 + 1, k = 1; x <= w - 1; ++x, ++k)
        if (!line(x, Gradient(color3_, color_, k, m)))
            return;
}

void _impulse::DrawText(Canvas& canvas, bool bar, int w, int h)
{
    if (text_.isEmpty())
        return;
    const QString* text = &text_;
    if (art_.Has(IMPULSE_PERCENT)) {
        // Anything above 100 % prints as 100 (the bound keeps the int in range).
        int percent = max_ != 0 ? int(std::min(std::trunc(double(Progress()) / max_ * 100), 1000.0)) : 0;
        if (percent < 0 || percent > 100)
            percent = 100;
        // Formats again only when the number or the format text differs from the last time.
        if (percent != percentShown_ || text_ != percentFormat_) {
            percentText_ = Format(text_, percent);
            percentFormat_ = text_;
            percentShown_ = percent;
        }
        text = &percentText_;
    }
    // A negative height forces measuring; the copied font tells when it has to be done again.
    if (cellHeight_ < 0 || !(cellFont_ == font_)) {
        cellFont_ = font_;
        cellHeight_ = TextExtent(font_, QStringLiteral("W")).height();
    }
    if (h < cellHeight_)
        return;
    const QImage mask = TextMask(font_, *text);
    // Bars get the text 4 pixels from the right edge and vertically centred, graphs at 2, 2 from
    // the top left.
    const int x = bar ? w - mask.width() - 4 : 2;
    const int y = bar ? (h - mask.height()) / 2 : 2;
    canvas.MaskRop(x, y, mask, textMode_, font_.Color, backColor_);
}

} // namespace sorvane
