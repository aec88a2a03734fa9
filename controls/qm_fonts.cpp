/*
 * Holds one FontRec and shows it through a combo box of family names. The selected row follows
 * held_: a change is written there first, then SelectHeld looks for the row and OnChange is
 * called. The open list asks EntryFont both for measuring and for painting, so the two agree.
 */
#include "qm_fonts.h"

#include "qm_dialogs.h"
#include "qm_widgets.h"

#include <QFontDatabase>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace sorvane {

namespace {

constexpr int kChooseSize = 8;

class FontEntryDelegate final : public QStyledItemDelegate {
public:
    explicit FontEntryDelegate(_fonts* owner) : QStyledItemDelegate(owner), owner_(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        painter->setFont(owner_->EntryFont(index.row()));
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        const QFontMetrics metrics(painter->font());
        // drawText takes the baseline, so the ascent is added to the 2-pixel margin; sizeHint adds
        // 4 for the margins on both sides.
        painter->drawText(option.rect.left() + 2, option.rect.top() + 2 + metrics.ascent(), index.data().toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFontMetrics metrics(owner_->EntryFont(index.row()));
        return QSize(metrics.horizontalAdvance(index.data().toString()) + 4, metrics.height() + 4);
    }

private:
    _fonts* owner_;
};

} // namespace

_fonts::_fonts(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new FontEntryDelegate(this));
    Refill();
    setCurrentIndex(CHOOSE_ENTRY);
    connect(this, &QComboBox::activated, this, &_fonts::Chosen);
}

void _fonts::Refill()
{
    // Clearing and refilling move the current index; blocked signals hide this from listeners, and
    // the caller has to select a row again.
    const QSignalBlocker quiet(this);
    clear();
    addItem(QStringLiteral("choose..."));
    addItems(QFontDatabase::families());
}

QFont _fonts::EntryFont(int entry) const
{
    FontRec font = held_;
    if (entry == CHOOSE_ENTRY) {
        font = FontRec();
        font.Size = kChooseSize;
    } else {
        font.Name = itemText(entry);
        // Clears the styles, so a bold held font does not make the list bold.
        font.Art = 0;
    }
    return ToQFont(font);
}

void _fonts::SelectHeld()
{
    for (int i = 1; i < count(); ++i)
        if (itemText(i) == held_.Name) {
            setCurrentIndex(i);
            break;
        }
    // Needed even when the row stays, since the closed box paints held_, whose size or style may
    // have changed.
    update();
}

void _fonts::SetFont(const FontRec& font)
{
    held_ = font;
    SelectHeld();
    if (OnChange)
        OnChange();
}

void _fonts::SetFontName(const QString& name)
{
    if (name == held_.Name)
        return;
    held_.Name = name;
    SelectHeld();
    if (OnChange)
        OnChange();
}

void _fonts::Chosen(int entry)
{
    if (entry != CHOOSE_ENTRY) {
        held_.Name = itemText(entry);
    } else {
        FontRec chosen = held_;
        if (Dialogs().PickFont(window(), held_, chosen))
            held_ = chosen;
        // Runs after OK and cancel alike; the row returns to "choose..." and SelectHeld then moves
        // to the held name if the new list has it.
        Refill();
        setCurrentIndex(CHOOSE_ENTRY);
    }
    SelectHeld();
    if (OnChange)
        OnChange();
}

void _fonts::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = PaintComboFrame(*this, painter, option);
    const QFont font = ToQFont(held_);
    painter.setFont(font);
    painter.setPen(ToQColor(clWindowText));
    painter.setClipRect(field);
    const QFontMetrics metrics(font);
    // Centres the line by its height: a field 20 high and text 14 high with ascent 11 give a
    // baseline 14 below the field's top.
    painter.drawText(field.left() + 2, field.top() + (field.height() - metrics.height()) / 2 + metrics.ascent(), held_.Name);
}

} // namespace sorvane
