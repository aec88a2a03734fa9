// _sizeedit: a 64-bit number with a unit list for sizes, bit rates and
// durations; _iedit: the same for milliseconds. NumberEdit is the 64-bit
// number field inside (Qt's spin boxes hold 32 bits only).
//
// Value is kept in the style's base unit. Setting it selects the largest
// unit it reaches and shows Value div that unit's factor; choosing another
// unit only shows Value in that unit; typing a number n sets Value to
// n × factor (saturating at the largest 64-bit value). So a value that is
// no whole multiple of the shown unit keeps its exact value until the user
// types a new number: 1536 bytes shows 1 K and stays 1536. OnChanged fires
// after every change of Value, by code or by the user.
#pragma once

#include <QAbstractSpinBox>
#include <QWidget>

#include <cstdint>
#include <functional>

class QComboBox;

namespace sorvane {

// A number field for 0 .. Max (0: up to the largest 64-bit value) with
// arrows and arrow keys. OnChange fires for every number the user types or
// steps to, and when code sets a different value; values below 0 show as 0.
class NumberEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit NumberEdit(QWidget* parent = nullptr);

    int64_t Value() const { return value_; }
    void SetValue(int64_t value);
    int64_t Max() const { return max_; }
    void SetMax(int64_t max);

    std::function<void()> OnChange;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int64_t Limit() const;

    int64_t value_ = 0;
    int64_t max_ = 0;
};

enum _seditstyle : int { SIZEEDIT_BYTE = 0, SIZEEDIT_BIT = 1, SIZEEDIT_MSEC = 2 };

class _sizeedit : public QWidget {
    Q_OBJECT
public:
    static constexpr int UNIT_COUNT = 5;

    explicit _sizeedit(QWidget* parent = nullptr);

    _seditstyle Style() const { return style_; }
    void SetStyle(_seditstyle style);
    int64_t Value() const { return value_; }
    void SetValue(int64_t value);
    // Upper limit of the number typed (0: none).
    int64_t Max() const;
    void SetMax(int64_t max);

    std::function<void()> OnChanged;

    NumberEdit* Number() const { return number_; }
    QComboBox* Units() const { return units_; }

    // The unit shown for a value: the largest whose factor it reaches.
    static int UnitFor(_seditstyle style, int64_t value);
    static int64_t Factor(_seditstyle style, int unit);
    static QString UnitName(_seditstyle style, int unit);

private:
    void FillUnits();
    void ShowNumber();
    void NumberTyped();
    void UnitChosen();

    _seditstyle style_ = SIZEEDIT_BYTE;
    int64_t value_ = 0;
    NumberEdit* number_;
    QComboBox* units_;
    bool showing_ = false;
};

// The engine's time edit: a _sizeedit in milliseconds.
class _iedit : public _sizeedit {
    Q_OBJECT
public:
    explicit _iedit(QWidget* parent = nullptr);
};

} // namespace sorvane
