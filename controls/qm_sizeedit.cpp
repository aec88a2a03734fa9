/*
 * Couples a number field and a unit list around one value held in the base unit. A number from the
 * user travels from NumberEdit through OnChange to NumberTyped, which multiplies it by the chosen
 * unit's factor. A value set by code goes the other way: first the unit is chosen, then the
 * divided number is shown. While code fills the two controls, showing_ is set so that their
 * signals don't write a rounded number back.
 */
#include "qm_sizeedit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include <array>
#include <limits>

namespace sorvane {

namespace {

constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

struct Unit {
    const char* name;
    int64_t factor;
};

// The row is the _seditstyle value and the column the combo box index. UnitFor relies on the
// factors rising within a row.
constexpr std::array<std::array<Unit, _sizeedit::UNIT_COUNT>, 3> kUnits = {{
    {{{"bytes", 1}, {"K", 1024}, {"M", 1048576}, {"G", 1073741824}, {"T", 1099511627776}}},
    {{{"bit", 1}, {"Kbit", 1000}, {"Mbit", 1000000}, {"Gbit", 1000000000}, {"Tbit", 1000000000000}}},
    {{{"msec", 1}, {"sec", 1000}, {"minute", 60000}, {"hour", 3600000}, {"day", 86400000}}},
}};

const std::array<Unit, _sizeedit::UNIT_COUNT>& UnitsOf(_seditstyle style)
{
    const int index = style >= SIZEEDIT_BYTE && style <= SIZEEDIT_MSEC ? int(style) : 0;
    return kUnits[size_t(index)];
}

// A non-negative decimal number that fits 64 bits, or -1.
int64_t ParseNumber(const QString& text)
{
    if (text.isEmpty())
        return -1;
    int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        const int digit = c.unicode() - '0';
        // Tested before multiplying, so the value can't overflow: after 922337203685477580 a digit
        // 7 gives exactly kLargest, while an 8 is refused.
        if (value > (kLargest - digit) / 10)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

// ---- NumberEdit ---------------------------------------------------------

NumberEdit::NumberEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    lineEdit()->setText(QStringLiteral("0"));
    // textEdited reports the user's edits only, so the setText calls in this class don't come back
    // here.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Every number typed counts, even one equal to the last.
        const int64_t typed = ParseNumber(text);
        if (typed >= 0 && typed <= Limit()) {
            value_ = typed;
            if (OnChange)
                OnChange();
        }
    });
    // When editing ends, text such as 007 is replaced by the plain form of the last accepted
    // number.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { lineEdit()->setText(QString::number(value_)); });
}

int64_t NumberEdit::Limit() const
{
    return max_ > 0 ? max_ : kLargest;
}

void NumberEdit::SetValue(int64_t value)
{
    value = std::clamp<int64_t>(value, 0, Limit());
    // The text is compared separately from value_, since a field the user has emptied still holds
    // its old value_ and must be refilled.
    if (lineEdit()->text() != QString::number(value))
        lineEdit()->setText(QString::number(value));
    if (value == value_)
        return;
    value_ = value;
    if (OnChange)
        OnChange();
}

void NumberEdit::SetMax(int64_t max)
{
    max_ = std::max<int64_t>(max, 0);
    // Lowering the limit below the value goes through SetValue, so OnChange fires: 50 with a new
    // limit of 20 becomes 20.
    if (value_ > Limit())
        SetValue(Limit());
}

QValidator::State NumberEdit::validate(QString& input, int&) const
{
    // Empty text is let through so the user can clear the field before typing; fixup puts value_
    // back if nothing follows.
    if (input.isEmpty())
        return QValidator::Intermediate;
    const int64_t typed = ParseNumber(input);
    if (typed < 0 || typed > Limit())
        return QValidator::Invalid;
    return QValidator::Acceptable;
}

void NumberEdit::fixup(QString& input) const
{
    input = QString::number(value_);
}

void NumberEdit::stepBy(int steps)
{
    int64_t next = value_;
    // The room left is compared before adding, which avoids overflow near kLargest: at 95 with a
    // limit of 100, ten steps up find 95 > 90 and stop at 100. Ten steps down from 5 stop at 0.
    if (steps > 0)
        next = value_ > Limit() - steps ? Limit() : value_ + steps;
    else if (steps < 0)
        next = value_ < -int64_t(steps) ? 0 : value_ + steps;
    SetValue(next);
    selectAll();
}

QAbstractSpinBox::StepEnabled NumberEdit::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (value_ > 0)
        enabled |= StepDownEnabled;
    if (value_ < Limit())
        enabled |= StepUpEnabled;
    return enabled;
}

// ---- _sizeedit ----------------------------------------------------------

_sizeedit::_sizeedit(QWidget* parent) : QWidget(parent), number_(new NumberEdit(this)), units_(new QComboBox(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(number_, 1);
    layout->addWidget(units_);
    units_->setFixedWidth(60);
    resize(130, 22);
    FillUnits();
    ShowNumber();
    number_->OnChange = [this] { NumberTyped(); };
    connect(units_, &QComboBox::currentIndexChanged, this, [this] { UnitChosen(); });
}

int _sizeedit::UnitFor(_seditstyle style, int64_t value)
{
    const auto& units = UnitsOf(style);
    // Searches from the largest unit down: 1048575 bytes misses M and gets K. Zero and negative
    // values fall through to the base unit.
    for (int unit = UNIT_COUNT - 1; unit > 0; --unit)
        if (value >= units[size_t(unit)].factor)
            return unit;
    return 0;
}

int64_t _sizeedit::Factor(_seditstyle style, int unit)
{
    return unit >= 0 && unit < UNIT_COUNT ? UnitsOf(style)[size_t(unit)].factor : 1;
}

QString _sizeedit::UnitName(_seditstyle style, int unit)
{
    return unit >= 0 && unit < UNIT_COUNT ? QString::fromLatin1(UnitsOf(style)[size_t(unit)].name) : QString();
}

int64_t _sizeedit::Max() const
{
    return number_->Max();
}

void _sizeedit::SetMax(int64_t max)
{
    // If the new limit cuts the number shown, NumberTyped ignores it and value_ stays as it was.
    showing_ = true;
    number_->SetMax(max);
    showing_ = false;
}

void _sizeedit::SetValue(int64_t value)
{
    if (value == value_)
        return;
    value_ = value;
    showing_ = true;
    units_->setCurrentIndex(UnitFor(style_, value));
    // Cleared before ShowNumber, which sets and clears the flag itself; the flag does not nest.
    showing_ = false;
    ShowNumber();
    if (OnChanged)
        OnChanged();
}

void _sizeedit::SetStyle(_seditstyle style)
{
    if (style == style_)
        return;
    style_ = style;
    FillUnits();
    ShowNumber();
}

void _sizeedit::FillUnits()
{
    // Clearing and refilling the list moves its current index, which would otherwise reach
    // UnitChosen. Callers run ShowNumber next, as the unit may have changed.
    showing_ = true;
    units_->clear();
    for (int unit = 0; unit < UNIT_COUNT; ++unit)
        units_->addItem(UnitName(style_, unit));
    units_->setCurrentIndex(UnitFor(style_, value_));
    showing_ = false;
}

void _sizeedit::ShowNumber()
{
    showing_ = true;
    // The division drops the remainder: 90000 msec shows as 1 minute.
    number_->SetValue(value_ / Factor(style_, units_->currentIndex()));
    showing_ = false;
}

void _sizeedit::NumberTyped()
{
    if (showing_)
        return;
    const int64_t n = number_->Value();
    const int64_t factor = Factor(style_, units_->currentIndex());
    // Dividing first detects overflow: in T the largest number that fits is 8388607, so 8388608
    // gives kLargest.
    value_ = n > kLargest / factor ? kLargest : n * factor;
    if (OnChanged)
        OnChanged();
}

void _sizeedit::UnitChosen()
{
    if (showing_)
        return;
    // value_ is left alone, so switching 90000 msec from minute to sec shows 90 and OnChanged does
    // not fire.
    ShowNumber();
}

_iedit::_iedit(QWidget* parent) : _sizeedit(parent)
{
    SetStyle(SIZEEDIT_MSEC);
}

} // namespace sorvane
