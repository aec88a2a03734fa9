// The expression calculator: the small language of alert conditions, alert
// messages and log lines.
//
// `_calc` is the general engine: a tokenizer, an evaluator that runs from
// right to left without precedence in one value kind per expression, and the
// substitution of variables ($name) and constants (%name) in templates. The
// values come from three hooks, so the engine knows nothing of speeders.
// `_svcalc` binds the hooks to one speeder at a time and adds the machine's
// own constants (host, address, date and time); the engine owns one and
// makes each refreshing speeder its current speeder before it is used.
//
// Mixed numeric kinds are promoted by value: every operand remembers the kind
// its value is held in, a wider arriving value widens the expression, and both
// sides of an operator are converted to the expression's kind before it runs.
// Any failure (an unknown name, a bad token, a failed cast or conversion, the
// depth limit) ends the whole evaluation: `Assert` then answers what its
// result held at that point, so a half-evaluated condition never compares
// against a zero that was never read.
//
// Window thread only: one calculator serves every speeder in turn.
#pragma once

#include "qm_core.h"
#include "sorv_speeders.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace sorvane {

// Token codes; numbers, strings and TOK_NONE double as the value kinds.
enum _token : int {
    TOK_VAR = 0,
    TOK_CONST = 1,
    TOK_FUNC = 2,
    TOK_INT = 3,
    TOK_INT64 = 4,
    TOK_FLOAT = 5,
    TOK_STR = 6,
    TOK_MORE = 7,
    TOK_LESS = 8,
    TOK_MOREEQ = 9,
    TOK_LESSEQ = 10,
    TOK_EQ = 11,
    TOK_ADD = 12,
    TOK_MUL = 14,
    TOK_PARBEG = 17,
    TOK_PAREND = 18,
    TOK_ERROR = 19,
    TOK_END = 20,
    TOK_NONE = 21,
};

// Longest string value; longer text is cut.
inline constexpr int CALC_MAX_STR = 255;
// Longest compiled template.
inline constexpr int CALC_MAX_COMPILED = 1024;
// Deepest nesting of the evaluator.
inline constexpr int CALC_MAX_DEPTH = 10;

// One value with a slot per kind. Held says which slot carries it.
struct KOperand {
    int32_t KInt = 0;
    int64_t KInt64 = 0;
    double KFloat = 0;
    QString KStr;
    _token Held = TOK_NONE;
};

// A hook writes the value into the slot of its kind, sets kind and answers
// _OK; anything else means "not available".
using CalcNameHook = std::function<_result(const QString& name, KOperand& value, _token& kind)>;
using CalcFunctionHook = std::function<_result(int index, KOperand& argument, _token& kind)>;

class _calc {
public:
    _calc() = default;
    virtual ~_calc() = default;
    _calc(const _calc&) = delete;
    _calc& operator=(const _calc&) = delete;

    // Replaces $name and %name by their values and "%%" by "%"; what cannot
    // be resolved stays as written. At most CALC_MAX_COMPILED characters.
    virtual _result Compile(const QString& src, QString& compiled);
    // Evaluates a condition; true when its leftmost comparison holds.
    virtual bool Assert(const QString& src);

    void SetFunctionNames(const QStringList& names) { functions_ = names; }
    const QStringList& FunctionNames() const { return functions_; }

    // Result and state of the last Assert.
    bool KResult = false;
    _token Kind() const { return kind_; }
    const KOperand& Operand() const { return operand_; }

    CalcNameHook OnVariable;
    CalcNameHook OnConstant;
    CalcFunctionHook OnFunction;

    // A value as Compile writes it.
    static QString ValueText(const KOperand& value, _token kind);

private:
    _token ParseToken(QString& tok);
    _token Expression(KOperand& target);
    _token CastOpType(_token kind);
    void Load(KOperand& target, const KOperand& value, _token kind);
    void LoadNamed(KOperand& target, const CalcNameHook& hook, const QString& name, const char16_t* what);
    void LoadNumber(KOperand& target, _token code, const QString& text);
    void CallFunction(KOperand& target, const QString& name);
    void Promote(KOperand& value) const;
    bool Compare(_token op, const KOperand& l, const KOperand& r) const;
    void Fail() { failed_ = true; }
    QString Rest() const { return src_.mid(pos_); }
    int Position() const { return int(pos_) + 1; }

    QStringList functions_;
    _token kind_ = TOK_NONE;
    int depth_ = 0;
    bool failed_ = false;
    QString src_;
    qsizetype pos_ = 0;
    KOperand operand_;
};

// The engine's calculator, bound to one speeder at a time.
class _svcalc : public _calc, public SpeederCalculator {
public:
    using Clock = std::function<QDateTime()>;
    // The computer name and the first address are taken once, here. The
    // clock gives the time of the date and time constants (now by default).
    explicit _svcalc(Clock clock = {});

    void SetCurrentSpeeder(_speeder* speeder) override { current_ = speeder; }
    _speeder* CurrentSpeeder() const { return current_.data(); }

    // Without a current speeder: _ERROR and nothing compiled, false.
    _result Compile(const QString& src, QString& compiled) override;
    bool Assert(const QString& src) override;

    QString ComputerName() const { return computerName_; }
    QString Address() const { return address_; }

private:
    bool OwnConstant(const QString& name, KOperand& value) const;

    QPointer<_speeder> current_;
    QString computerName_;
    QString address_;
    Clock clock_;
};

} // namespace sorvane
