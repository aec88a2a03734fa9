/*
 * Evaluates alert conditions and fills text templates, taking named values from hooks. Assert
 * resets the state and drives Expression, which pulls tokens from ParseToken and calls itself for
 * an operator's right side, so the rightmost operation runs first. Value kind, position, depth and
 * failure flag are shared by the whole recursion; the kind can widen while a right side is read,
 * so operands are promoted late. Compile is a separate pass using the same name hooks but none of
 * that state. The speeder-bound class installs the hooks and refuses both calls while no speeder
 * is set.
 */
#include "qm_calc.h"

#include "qm_system.h"
#include "qm_trace.h"
#include "sorv_speeders.h"

#include <QLocale>

#include <charconv>

namespace sorvane {

namespace {

// Digits do not belong to a name: "$load2" reads the name "load" and leaves the 2 in the text.
bool IsNameChar(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The longest run of name characters from pos.
QString NameAt(const QString& text, qsizetype pos)
{
    qsizetype end = pos;
    while (end < text.size() && IsNameChar(text[end]))
        ++end;
    return text.mid(pos, end - pos);
}

// Order of the value kinds for widening.
int Width(_token kind)
{
    switch (kind) {
    case TOK_INT: return 1;
    case TOK_INT64: return 2;
    case TOK_FLOAT: return 3;
    case TOK_STR: return 4;
    default: return 0;
    }
}
bool IsNumeric(_token kind) { return kind == TOK_INT || kind == TOK_INT64 || kind == TOK_FLOAT; }

template <class T>
bool ParseNumber(const QString& text, T& out)
{
    const QByteArray bytes = text.toLatin1();
    const char* end = bytes.constData() + bytes.size();
    // from_chars ignores the locale and stops at the first character it cannot use, so the test
    // against end is what rejects "1.2.3". A number too large for T comes back as an error code.
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, out);
    return ec == std::errc() && ptr == end && !bytes.isEmpty();
}

int64_t Int64Of(const KOperand& v)
{
    // Text and an unset operand give 0.
    switch (v.Held) {
    case TOK_INT: return v.KInt;
    case TOK_INT64: return v.KInt64;
    case TOK_FLOAT: return RoundHalfEven(v.KFloat);
    default: return 0;
    }
}

// Sums and products wrap as two's complement instead of overflowing.
template <class T>
T Wrapped(T a, T b, bool multiply)
{
    using U = std::make_unsigned_t<T>;
    // Signed overflow is undefined, so the arithmetic runs unsigned: 2147483647 + 1 in 32 bits
    // gives -2147483648.
    return T(multiply ? U(a) * U(b) : U(a) + U(b));
}

template <class T>
bool Ordered(_token op, const T& l, const T& r)
{
    switch (op) {
    case TOK_MORE: return l > r;
    case TOK_LESS: return l < r;
    case TOK_MOREEQ: return l > r || l == r;
    case TOK_LESSEQ: return l < r || l == r;
    default: return !(l < r) && !(r < l);
    }
}

} // namespace

QString _calc::ValueText(const KOperand& value, _token kind)
{
    switch (kind) {
    case TOK_INT: return QString::number(value.KInt);
    case TOK_INT64: return QString::number(value.KInt64);
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3.
    case TOK_FLOAT: return QString::number(value.KFloat, 'g', 15);
    case TOK_STR: return value.KStr;
    default: return {};
    }
}

_result _calc::Compile(const QString& src, QString& compiled)
{
    Trace(20, u"_calc.Compile: Src=\"%s\"", src);
    // Cleared before src is read, so the two arguments must be different strings.
    compiled.clear();
    qsizetype i = 0;
    while (i < src.size() && compiled.size() < CALC_MAX_COMPILED) {
        const QChar c = src[i];
        // Tested before names, and both characters are consumed: "50%%d" becomes "50%d", and the d
        // is not looked up as a constant.
        if (c == u'%' && i + 1 < src.size() && src[i + 1] == u'%') {
            compiled += u'%';
            i += 2;
            continue;
        }
        if (c != u'$' && c != u'%') {
            compiled += c;
            ++i;
            continue;
        }
        const QString name = NameAt(src, i + 1);
        const CalcNameHook& hook = c == u'$' ? OnVariable : OnConstant;
        KOperand value;
        _token kind = TOK_NONE;
        // A missing hook counts the same as one that declines: the sign and its name are copied
        // back unchanged.
        if (hook && hook(name, value, kind) == _OK)
            compiled += ValueText(value, kind);
        else
            compiled += c + name;
        i += 1 + name.size();
    }
    // The loop can stop at the limit with source left over, or a last value can overshoot it. Both
    // are logged and cut, yet the answer is still _OK.
    if (compiled.size() > CALC_MAX_COMPILED || i < src.size()) {
        compiled.truncate(CALC_MAX_COMPILED);
        TraceError(u"_calc.Compile: CompiledSrc cut to %d characters", CALC_MAX_COMPILED);
    }
    Trace(20, u"_calc.Compile: CompiledSrc=\"%s\"", compiled);
    return _OK;
}

bool _calc::Assert(const QString& src)
{
    Trace(20, u"_calc.Assert: Src=\"%s\"", src);
    kind_ = TOK_NONE;
    // An expression without a comparison leaves this untouched and so answers false.
    KResult = false;
    depth_ = 0;
    failed_ = false;
    operand_ = {};
    src_ = src;
    pos_ = 0;
    _token token;
    // A closing parenthesis also ends Expression. The loop then resumes after it, with operand_ as
    // the left value so far.
    do
        token = Expression(operand_);
    while (token != TOK_ERROR && token != TOK_END && !failed_);
    Trace(20, u"_calc.Assert: KOperand.KInt=%d", operand_.KInt);
    Trace(20, u"_calc.Assert: KOperand.KInt64=%d", static_cast<long long>(operand_.KInt64));
    Trace(20, u"_calc.Assert: KOperand.KFloat=%f", operand_.KFloat);
    Trace(20, u"_calc.Assert: KOperand.KStr=\"%s\"", operand_.KStr);
    Trace(20, u"_calc.Assert: KResult=\"%d\"", KResult);
    return KResult;
}

_token _calc::CastOpType(_token kind)
{
    if (kind == kind_)
        return kind_;
    if (kind_ == TOK_NONE) {
        kind_ = kind;
        return kind_;
    }
    // Text after a number is refused by answering a kind that differs from kind_, which Load takes
    // as failure. The reverse works: "a" + 5 gives "a5", but 5 + "a" fails.
    if (kind == TOK_STR && IsNumeric(kind_)) {
        TraceError(u"_calc.CastOpType: Casting from/to TOK_STR no supported");
        return TOK_STR;
    }
    // The kind only widens: once a float was read, a later integer leaves it at float.
    if (Width(kind_) < Width(kind))
        kind_ = kind;
    return kind_;
}

void _calc::Promote(KOperand& v) const
{
    if (v.Held == kind_ || kind_ == TOK_NONE)
        return;
    // Fills the slot of the wider kind from the slot Held names, so Held may change only after the
    // conversion.
    switch (kind_) {
    case TOK_INT64: v.KInt64 = v.Held == TOK_INT ? v.KInt : v.KInt64; break;
    case TOK_FLOAT: v.KFloat = v.Held == TOK_INT ? double(v.KInt) : v.Held == TOK_INT64 ? double(v.KInt64) : v.KFloat; break;
    case TOK_STR:
        if (IsNumeric(v.Held))
            v.KStr = ValueText(v, v.Held);
        break;
    default: break;
    }
    v.Held = kind_;
}

void _calc::Load(KOperand& target, const KOperand& value, _token kind)
{
    target = value;
    // Set here because a hook reports the kind separately and need not fill Held.
    target.Held = kind;
    if (kind == TOK_STR)
        target.KStr.truncate(CALC_MAX_STR);
    // Differs only when text arrives in a numeric expression.
    if (CastOpType(kind) != kind_) {
        Fail();
        return;
    }
    Promote(target);
}

void _calc::LoadNamed(KOperand& target, const CalcNameHook& hook, const QString& name, const char16_t* what)
{
    if (!hook) {
        TraceError(u"_calc.Expression: unknown %s: \"%s\"", QStringView(what), name);
        Fail();
        return;
    }
    KOperand value;
    _token kind = TOK_NONE;
    if (hook(name, value, kind) != _OK) {
        TraceError(u"_calc.Expression: invalid %s: \"%s\"", QStringView(what), name);
        Fail();
        return;
    }
    Load(target, value, kind);
}

void _calc::LoadNumber(KOperand& target, _token code, const QString& text)
{
    KOperand value;
    bool ok = false;
    const char16_t* kindName = u"int";
    // The code is the expression's kind, not the look of the digits: after 1.5, a plain 2 arrives
    // here as TOK_FLOAT. In an int expression 3000000000 is out of range and fails; 3000000000L is
    // read as int64.
    switch (code) {
    case TOK_INT: ok = ParseNumber(text, value.KInt); break;
    case TOK_INT64: ok = ParseNumber(text, value.KInt64); kindName = u"int64"; break;
    default: ok = ParseNumber(text, value.KFloat); kindName = u"float"; break;
    }
    if (!ok) {
        TraceError(u"_calc.Expression: could not convert \"%s\" to %s", text, QStringView(kindName));
        Fail();
        return;
    }
    Load(target, value, code);
}

void _calc::CallFunction(KOperand& target, const QString& name)
{
    const int index = int(functions_.indexOf(name));
    // The tokenizer has already passed the opening parenthesis, so the caller goes on reading the
    // argument as ordinary operands.
    if (index < 0)
        return;  // not a function of this calculator: skipped
    KOperand argument;
    Expression(argument);
    if (failed_)
        return;
    // The argument may have been loaded before the kind widened.
    Promote(argument);
    _token kind = TOK_NONE;
    if (!OnFunction || OnFunction(index, argument, kind) != _OK) {
        TraceError(u"_calc.Expression: error in function \"%s\" at %d", name, Position());
        Fail();
        return;
    }
    Load(target, argument, kind);
}

bool _calc::Compare(_token op, const KOperand& l, const KOperand& r) const
{
    // Reads the slot of the current kind, so both sides must be promoted first. Text compares by
    // character code, which makes "10" less than "9".
    switch (kind_) {
    case TOK_INT64: return Ordered(op, l.KInt64, r.KInt64);
    case TOK_FLOAT: return Ordered(op, l.KFloat, r.KFloat);
    case TOK_STR: return Ordered(op, l.KStr, r.KStr);
    default: return Ordered(op, l.KInt, r.KInt);
    }
}

_token _calc::Expression(KOperand& target)
{
    Trace(20, u"_calc.Expression: Code[0]=\"%s\"", Rest());
    // The top call counts as one level and an operator adds another, so a plain chain may hold
    // nine operators; the tenth fails.
    if (depth_ == CALC_MAX_DEPTH) {
        TraceError(u"_calc.Expression: Max depth reached: %d", CALC_MAX_DEPTH);
        Fail();
        return TOK_ERROR;
    }
    ++depth_;
    // Starts from the caller's value so that a resumed expression keeps its left side.
    KOperand l = target;
    QString tok;
    _token token = TOK_END;
    while (!failed_) {
        token = ParseToken(tok);
        if (token == TOK_END || token == TOK_PAREND)
            break;
        switch (token) {
        case TOK_VAR: LoadNamed(l, OnVariable, tok, u"variable"); break;
        case TOK_CONST: LoadNamed(l, OnConstant, tok, u"constant"); break;
        case TOK_FUNC: CallFunction(l, tok); break;
        case TOK_INT:
        case TOK_INT64:
        case TOK_FLOAT: LoadNumber(l, token, tok); break;
        case TOK_STR: Load(l, KOperand{0, 0, 0, tok, TOK_STR}, TOK_STR); break;
        case TOK_PARBEG: Expression(l); break;
        case TOK_MORE:
        case TOK_LESS:
        case TOK_MOREEQ:
        case TOK_LESSEQ:
        case TOK_EQ:
        case TOK_ADD:
        case TOK_MUL: {
            KOperand r;
            // Takes the whole rest of the expression as right side, without precedence: 2 * 3 + 4
            // is 2 * (3 + 4) = 14.
            Expression(r);
            if (failed_)
                break;
            // Must wait until the right side is read, since that may widen the kind: in 1 + 2.5
            // the 1 was loaded as int and becomes 1.0 here.
            Promote(l);
            Promote(r);
            if (token == TOK_ADD || token == TOK_MUL) {
                const bool multiply = token == TOK_MUL;
                switch (kind_) {
                case TOK_INT64: l.KInt64 = Wrapped(l.KInt64, r.KInt64, multiply); break;
                case TOK_FLOAT: l.KFloat = multiply ? l.KFloat * r.KFloat : l.KFloat + r.KFloat; break;
                case TOK_STR:
                    if (multiply) {
                        TraceError(u"_calc.Expression: MUL: not supported for string at %d:", Position());
                        Fail();
                    } else {
                        l.KStr = (l.KStr + r.KStr).left(CALC_MAX_STR);
                    }
                    break;
                default: l.KInt = Wrapped(l.KInt, r.KInt, multiply); break;
                }
            } else {
                // The left operand stays in l as the value handed back. Comparisons further left
                // run later and overwrite the result: 3 < 2 < 5 tests 2 < 5 first, then 3 < 2, and
                // ends false.
                KResult = Compare(token, l, r);
            }
            break;
        }
        default:
            TraceError(u"_calc.Expression: error in token at %d: \"%s\"", Position(), Rest());
            Fail();
            break;
        }
    }
    // Reports the end after a failure so that Assert's loop stops too.
    if (failed_ && token != TOK_ERROR)
        token = TOK_END;
    target = l;
    --depth_;
    Trace(20, u"_calc.Expression: Token=%d: Tok=\"%s\"", int(token), tok);
    return token;
}

_token _calc::ParseToken(QString& tok)
{
    while (pos_ < src_.size() && src_[pos_] == u' ')
        ++pos_;
    Trace(20, u"_calc.ParseToken: Code[0]=\"%s\"", Rest());
    tok.clear();
    _token token = TOK_ERROR;
    const QChar c = pos_ < src_.size() ? src_[pos_] : QChar();
    const QChar next = pos_ + 1 < src_.size() ? src_[pos_ + 1] : QChar();
    auto single = [&](_token t, int length = 1) {
        tok = src_.mid(pos_, length);
        pos_ += length;
        return t;
    };
    if (pos_ >= src_.size()) {
        token = TOK_END;
    } else if (c == u'"') {
        // There is no escape for a quote inside a string; the next quote closes it.
        const qsizetype close = src_.indexOf(u'"', pos_ + 1);
        if (close < 0) {
            TraceError(u"_calc.ParseToken: TOK_STR: ending \" not found");
        } else {
            tok = src_.mid(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            token = TOK_STR;
        }
    } else if (c == u'$' || (c == u'%' && next != u'(')) {
        tok = NameAt(src_, pos_ + 1);
        pos_ += 1 + tok.size();
        token = c == u'$' ? TOK_VAR : TOK_CONST;
    } else if (c == u'%') {
        pos_ += 2;
        tok = QStringLiteral("%");
        token = TOK_FUNC;
    } else if (c == u'(') {
        token = single(TOK_PARBEG);
    } else if (c == u')') {
        token = single(TOK_PAREND);
    } else if (c == u'*') {
        token = single(TOK_MUL);
    } else if (c == u'+') {
        token = single(TOK_ADD);
    } else if (c == u'=') {
        token = single(TOK_EQ);
    } else if (c == u'<' || c == u'>') {
        const bool orEqual = next == u'=';
        token = single(c == u'<' ? (orEqual ? TOK_LESSEQ : TOK_LESS) : (orEqual ? TOK_MOREEQ : TOK_MORE), orEqual ? 2 : 1);
    } else if (IsDigit(c)) {
        qsizetype end = pos_;
        bool dot = false;
        while (end < src_.size() && (IsDigit(src_[end]) || src_[end] == u'.')) {
            dot = dot || src_[end] == u'.';
            ++end;
        }
        tok = src_.mid(pos_, end - pos_);
        pos_ = end;
        // Reading a number already widens the expression's kind, and the answer is that kind. In a
        // text expression the digits therefore come back as TOK_STR and are kept as written.
        token = CastOpType(TOK_INT);
        if (dot)
            token = CastOpType(TOK_FLOAT);
        // The suffix is skipped but left out of tok, which must hold only what ParseNumber can
        // read.
        if (pos_ < src_.size() && src_[pos_] == u'L') {
            ++pos_;
            token = CastOpType(TOK_INT64);
        }
    } else if (IsNameChar(c)) {
        const QString name = NameAt(src_, pos_);
        // A bare name without a parenthesis stays TOK_ERROR, and the position does not move, so
        // the error line shows the name.
        if (pos_ + name.size() < src_.size() && src_[pos_ + name.size()] == u'(') {
            tok = name;
            pos_ += name.size() + 1;
            token = TOK_FUNC;
        }
    }
    Trace(20, u"_calc.ParseToken: Token=%d: Tok=\"%s\"", int(token), tok);
    return token;
}

// --- _svcalc -------------------------------------------------------------------

namespace {

KOperand FromSpeederValue(const SpeederValue& value, _token& kind)
{
    KOperand out;
    switch (value.kind) {
    case SpeederValue::Integer:
        kind = TOK_INT;
        out.KInt = int32_t(value.number);
        break;
    case SpeederValue::Int64:
        kind = TOK_INT64;
        out.KInt64 = value.number;
        break;
    case SpeederValue::String:
        kind = TOK_STR;
        // Templates get their values through here as well, so the cut applies to Compile too.
        out.KStr = value.text.left(CALC_MAX_STR);
        break;
    case SpeederValue::Float:
        kind = TOK_FLOAT;
        out.KFloat = value.real;
        break;
    }
    return out;
}

} // namespace

_svcalc::_svcalc(Clock clock) : clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    // Qualified because the member function of the same name would hide the free one.
    computerName_ = sorvane::ComputerName();
    QStringList addresses;
    HostAddresses(&addresses);
    // An empty list gives an empty address.
    address_ = addresses.value(0);
    // The order is a contract: the position in this list is the index passed to ResolveFunction, 0
    // for avg and 1 for %.
    SetFunctionNames({QStringLiteral("avg"), QStringLiteral("%")});

    OnVariable = [this](const QString& name, KOperand& value, _token& kind) {
        // The pointer clears itself when the speeder is destroyed, so it is tested again at each
        // lookup.
        if (!current_)
            return _ERROR;
        SpeederValue v;
        const _result r = current_->ResolveVariable(name, v);
        if (r == _OK)
            value = FromSpeederValue(v, kind);
        return r;
    };
    OnConstant = [this](const QString& name, KOperand& value, _token& kind) {
        if (!current_)
            return _ERROR;
        // Own constants come first and hide a speeder macro of the same name.
        if (OwnConstant(name, value)) {
            kind = TOK_STR;
            return _OK;
        }
        SpeederValue v;
        const _result r = current_->ResolveMacro(name, v);
        if (r == _OK)
            value = FromSpeederValue(v, kind);
        return r;
    };
    OnFunction = [this](int index, KOperand& argument, _token& kind) {
        if (!current_)
            return _ERROR;
        SpeederValue v;
        const _result r = current_->ResolveFunction(index, Int64Of(argument), v);
        if (r == _OK)
            argument = FromSpeederValue(v, kind);
        return r;
    };
}

bool _svcalc::OwnConstant(const QString& name, KOperand& value) const
{
    if (name == u"I") {
        value.KStr = address_;
        return true;
    }
    if (name == u"H") {
        value.KStr = computerName_;
        return true;
    }
    static const QStringList clockNames = {QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("DAY"),
                                           QStringLiteral("d"), QStringLiteral("h"), QStringLiteral("m"),
                                           QStringLiteral("s")};
    // Leaves before the clock is read. The last branch below takes whatever remains as seconds, so
    // a name added to the list needs its own branch.
    if (!clockNames.contains(name))
        return false;
    const QDateTime now = clock_();
    const QLocale locale = QLocale::system();
    // The padding matters because these constants are text: at nine o'clock %h > 08 compares "09"
    // with "08" and holds, while %h > 8 compares "09" with "8" and does not.
    const auto twoDigits = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (name == u"T")
        value.KStr = locale.toString(now.time(), QLocale::LongFormat);
    else if (name == u"D")
        value.KStr = locale.toString(now.date(), QLocale::ShortFormat);
    else if (name == u"DAY")
        value.KStr = locale.dayName(now.date().dayOfWeek(), QLocale::ShortFormat);
    else if (name == u"d")
        value.KStr = twoDigits(now.date().day());
    else if (name == u"h")
        value.KStr = twoDigits(now.time().hour());
    else if (name == u"m")
        value.KStr = twoDigits(now.time().minute());
    else
        value.KStr = twoDigits(now.time().second());
    value.KStr.truncate(CALC_MAX_STR);
    return true;
}

_result _svcalc::Compile(const QString& src, QString& compiled)
{
    if (!current_) {
        compiled.clear();
        return _ERROR;
    }
    return _calc::Compile(src, compiled);
}

bool _svcalc::Assert(const QString& src)
{
    // The base is not entered, so KResult, Kind and Operand still show the previous evaluation.
    if (!current_)
        return false;
    return _calc::Assert(src);
}

} // namespace sorvane
