// Random and mutated expressions through the tokenizer, the evaluator and the
// substitution: no crash, no hang, no undefined behaviour (the suite runs
// under the sanitizers), and answers that depend on the text alone.
#include "trace_capture.h"
#include "qm_calc.h"

#include <gtest/gtest.h>

#include <random>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Hooks that answer every kind, including the extremes of each.
void Hook(_calc& calc)
{
    // A name's position here is the index OnFunction receives: 0 answers zero, 1 triples its
    // argument and 2 fails, so "big(" reaches the error path.
    calc.SetFunctionNames({"avg", "%", "big"});
    calc.OnVariable = [](const QString& name, KOperand& v, _token& kind) {
        if (name.isEmpty())
            return _ERROR;
        // The length of the name picks the kind, and length 5 flips the extreme of length 1: "$f"
        // gives INT64_MAX, "$abcde" INT64_MIN. "$ab" gives 1e308, "$abc" a string of 120 percent
        // signs and "$abcd" INT32_MIN.
        switch (name.size() % 4) {
        case 0: v.KInt = name.size() > 3 ? INT32_MIN : INT32_MAX; kind = TOK_INT; break;
        case 1: v.KInt64 = name.size() > 4 ? INT64_MIN : INT64_MAX; kind = TOK_INT64; break;
        case 2: v.KFloat = name.size() > 5 ? -1e308 : 1e308; kind = TOK_FLOAT; break;
        default: v.KStr = QString(name.size() * 40, u'%'); kind = TOK_STR; break;
        }
        return _OK;
    };
    calc.OnConstant = [](const QString& name, KOperand& v, _token& kind) {
        if (name != "H")
            return _ERROR;
        v.KStr = "\"%s%d\"";
        kind = TOK_STR;
        return _OK;
    };
    calc.OnFunction = [](int index, KOperand& a, _token& kind) {
        if (index == 2)
            return _ERROR;
        // The product is taken unsigned because it may wrap; signed overflow would be undefined
        // behaviour in the hook itself.
        a.KInt64 = index == 0 ? 0 : int64_t(uint64_t(a.KInt64) * 3);
        kind = TOK_INT64;
        return _OK;
    };
}

const char* const kPieces[] = {
    "$f", "$ab", "$abc", "$abcd", "$abcde", "$", "%H", "%zz", "%", "%(", "avg(", "big(", "x(", "(", ")", "+",
    "*", ">", "<", ">=", "<=", "=", "\"", "\"str\"", "\"\"", "1", "0", "2.5", "1.2.3", "3L", "99999999999",
    "99999999999999999999L", "2147483647", "-", "/", "!", ",", " ", "  ", "\t", "L", ".", "%%", "\xc3\xa4",
};

QString RandomExpression(std::mt19937& rng)
{
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    QString src;
    for (int i = count(rng); i > 0; --i)
        src += QString::fromUtf8(kPieces[piece(rng)]);
    return src;
}

// A seed expression with characters replaced, inserted or dropped.
QString Mutated(std::mt19937& rng)
{
    static const QString seeds[] = {"%($abc) > 90", "20 = 2 * $ab + 3", "40 = ($f + 1) * 2 + 3",
                                    "$abcd = \"log\" + 12", "((((((((($f > 1)))))))))", "avg($ab) <= 3000000000L"};
    const QString alphabet = QStringLiteral("$%()+*<>=\"0123456789.Labz_ -");
    QString src = seeds[rng() % std::size(seeds)];
    for (int edits = int(rng() % 6); edits > 0; --edits) {
        // The index stays inside the text. An empty text uses 0, where inserting is valid,
        // removing does nothing and replacing is skipped.
        const int at = src.isEmpty() ? 0 : int(rng() % uint32_t(src.size()));
        const QChar c = alphabet[int(rng() % uint32_t(alphabet.size()))];
        switch (rng() % 3) {
        case 0: if (!src.isEmpty()) src[at] = c; break;
        case 1: src.insert(at, c); break;
        default: src.remove(at, 1); break;
        }
    }
    return src;
}

TEST(CalcFuzz, RandomAndMutatedExpressions)
{
    std::mt19937 rng(20250507);
    _calc calc;
    Hook(calc);
    for (int i = 0; i < 20000; ++i) {
        // The first runs also format every trace line.
        std::unique_ptr<CapturedTrace> trace;
        if (i < 300)
            trace = std::make_unique<CapturedTrace>();
        const QString src = i % 2 ? RandomExpression(rng) : Mutated(rng);
        const bool first = calc.Assert(src);
        // The calculator is reused for all 20000 rounds, so a second run that differs means state
        // left by the first one leaked into the answer.
        EXPECT_EQ(calc.Assert(src), first) << src.toStdString();
        QString out;
        ASSERT_EQ(calc.Compile(src, out), _OK);
        // Substitution can outgrow the limit of 1024: nine "$abc" in a row already expand to 9 *
        // 120 = 1080 characters.
        EXPECT_LE(out.size(), CALC_MAX_COMPILED);
        // Without either sign there is nothing to substitute. Nor can the cut interfere: 40 pieces
        // of at most 21 characters make 840.
        if (!src.contains(u'$') && !src.contains(u'%')) {
            EXPECT_EQ(out, src);
        }
    }
}

} // namespace
