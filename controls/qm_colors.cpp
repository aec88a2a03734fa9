/*
 * Fills a combo box whose row number is the colour's index, and paints the open list and the
 * closed box through one routine, DrawEntry. A choice in the list enters at Chosen; it and the
 * colour setters settle in Select, which sets the colour and the row together. OnChange runs only
 * after Select, so a listener reads the new state.
 */
#include "qm_colors.h"

#include "qm_dialogs.h"
#include "qm_widgets.h"

#include <qm_format.h>

#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <array>

namespace sorvane {

namespace {

// Row i of the list is kStandard[i], so the order here must match the entry numbers.
constexpr std::array<TColor, _colors::STANDARD_COUNT> kStandard = {
    clBlack, clMaroon, clGreen, clOlive, clNavy,    clPurple, clTeal, clGray,
    clSilver, clRed,   clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite,
};

// Paints the entries of the open list through the control's own drawing.
class ColorEntryDelegate final : public QStyledItemDelegate {
public:
    explicit ColorEntryDelegate(_colors* owner) : QStyledItemDelegate(owner), owner_(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The entry is drawn into its own picture at origin 0, 0 and then copied to the row; an
        // empty rectangle gives a null picture and nothing to draw.
        QImage picture(option.rect.size(), QImage::Format_RGB32);
        if (picture.isNull())
            return;
        Canvas canvas(picture);
        owner_->DrawEntry(canvas, {0, 0, picture.width(), picture.height()}, index.row(), true,
                          option.state & QStyle::State_Selected);
        painter->drawImage(option.rect.topLeft(), picture);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), _colors::ITEM_HEIGHT);
    }

private:
    _colors* owner_;
};

} // namespace

_colors::_colors(QWidget* parent) : QComboBox(parent)
{
    // These rows take 0..15, which puts the next one at 16, the value of CHOOSE_ENTRY.
    for (int i = 0; i < STANDARD_COUNT; ++i)
        addItem(QString::number(i));
    addItem(QStringLiteral("choose..."));
    setMaxVisibleItems(17);
    setItemDelegate(new ColorEntryDelegate(this));
    setCurrentIndex(EntryFor(picked_));
    // activated comes only from the user's choice, so setCurrentIndex in Select does not lead back
    // into Chosen.
    connect(this, &QComboBox::activated, this, &_colors::Chosen);
}

TColor _colors::StandardColor(int entry)
{
    return entry >= 0 && entry < STANDARD_COUNT ? kStandard[size_t(entry)] : clNone;
}

int _colors::EntryFor(TColor color)
{
    for (int i = 0; i < STANDARD_COUNT; ++i)
        if (kStandard[size_t(i)] == color)
            return i;
    return CHOOSE_ENTRY;
}

void _colors::Select(TColor color)
{
    picked_ = color;
    setCurrentIndex(EntryFor(color));
    // Going from one custom colour to another keeps the index at CHOOSE_ENTRY, so the combo box
    // sees no change; this repaints the swatch.
    update();
}

void _colors::SetPickedColor(TColor color)
{
    Select(color);
    if (OnChange)
        OnChange();
}

void _colors::SetVividColor(TColor color)
{
    // Set before SetPickedColor, whose OnChange may read both colours.
    vivid_ = color;
    SetPickedColor(color);
}

void _colors::SetShowHexColor(bool on)
{
    if (showHex_ == on)
        return;
    showHex_ = on;
    update();
}

void _colors::Chosen(int entry)
{
    if (entry >= 0 && entry < STANDARD_COUNT) {
        SetPickedColor(kStandard[size_t(entry)]);
        return;
    }
    TColor chosen = picked_;
    // A dialog colour equal to a standard one selects that entry: clRed ends at 9, not at
    // CHOOSE_ENTRY.
    if (Dialogs().PickColor(window(), picked_, sharedPicker_, chosen)) {
        SetVividColor(chosen);
        return;
    }
    Select(picked_); // cancelled: back to the entry of the colour kept
    if (OnChange)
        OnChange();
}

void _colors::DrawEntry(Canvas& canvas, const TRect& r, int entry, bool dropped, bool selected) const
{
    canvas.SetBrushColor(selected ? clHighlight : clWindow);
    canvas.FillRect(r);
    const TColor swatch = entry == CHOOSE_ENTRY ? picked_ : StandardColor(entry);
    const int side = r.Height();
    canvas.SetPenColor(clBlack);
    canvas.SetBrushColor(swatch);
    // For an entry 16 high at 0, 0 the swatch is {1, 1, 15, 15} and the text starts at x = 18.
    canvas.Rectangle({r.Left + 1, r.Top + 1, r.Left + side - 1, r.Bottom - 1});

    QString text;
    if (entry == CHOOSE_ENTRY && dropped)
        text = QStringLiteral("...");
    else if (showHex_)
        text = Format(u"%.8x", uint32_t(swatch));
    if (text.isEmpty())
        return;
    canvas.SetFont(FromQFont(font(), selected ? clHighlightText : clWindowText));
    canvas.SetBrushColor(clNone);
    const int textTop = r.Top + (r.Height() - canvas.TextHeight(text)) / 2;
    canvas.TextOut(r.Left + side + 2, textTop, text);
}

void _colors::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = PaintComboFrame(*this, painter, option);
    QImage picture(field.size(), QImage::Format_RGB32);
    if (picture.isNull())
        return;
    Canvas canvas(picture);
    DrawEntry(canvas, {0, 0, picture.width(), picture.height()}, currentIndex(), false, false);
    painter.drawImage(field.topLeft(), picture);
}

} // namespace sorvane
