// The expression calculator: tokens, value kinds, right-to-left evaluation,
// comparisons, nesting, error texts and template substitution, over hooks
// that answer a fixed set of names.
#include "trace_capture.h"
#include "qm_calc.h"

#include <gtest/gtest.h>

#include <map>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// A calculator over fixed variables: i (integer 7), l (64-bit 5000), u
// (64-bit 5000), t (64-bit 10000), x (float 2.5), s (string "log"), big
// (300 characters); the constant H ("host"); "avg" answers 0 and "%" the
// share of t, as the engine's calculator does.
struct TestCalc : _calc {
    TestCalc()
    {
        SetFunctionNames({"avg", "%"});
        OnVariable = [this](const QString& name, KOperand& v, _token& kind) {
            if (name == "i") {
                v.KInt = 7;
                kind = TOK_INT;
            } else if (name == "l" || name == "u" || name == "t") {
                v.KInt64 = name == "t" ? total : 5000;
                kind = TOK_INT64;
            } else if (name == "x") {
                v.KFloat = 2.5;
                kind = TOK_FLOAT;
            } else if (name == "s" || name == "big") {
                v.KStr = name == "s" ? QStringLiteral("log") : QString(300, u'b');
                kind = TOK_STR;
            } else {
                return _ERROR;
            }
            return _OK;
        };
        OnConstant = [](const QString& name, KOperand& v, _token& kind) {
            if (name != "H")
                return _ERROR;
            v.KStr = "host";
            kind = TOK_STR;
            return _OK;
        };
        OnFunction = [this](int index, KOperand& a, _token& kind) {
            if (index == 1 && total == 0)
                return _ERROR;
            if (index == 0) {
                a.KInt64 = 0;
                kind = TOK_INT64;
            } else {
                a.KInt = int32_t(a.KInt64 * 100 / total);
                kind = TOK_INT;
            }
            return _OK;
        };
    }
    int64_t total = 10000;
};

struct CalcTest : ::testing::Test {
    CapturedTrace trace;
    TestCalc calc;

    // "code:text" of every token the tokenizer reported.
    QString Tokens(const QString& src)
    {
        trace.Clear();
        calc.Assert(src);
        QStringList out;
        static const QRegularExpression token(QStringLiteral(R"re(^_calc\.ParseToken: Token=(\d+): Tok="(.*)"$)re"));
        for (const QString& line : trace.Lines("TRACE")) {
            const auto m = token.match(line);
            if (m.hasMatch())
                out << m.captured(1) + ':' + m.captured(2);
        }
        return out.join(' ');
    }
};

TEST_F(CalcTest, TokensAndTheirCodes)
{
    const struct {
        const char* src;
        const char* tokens;
    } cases[] = {
        // A literal is read in the expression's kind once that is wider.
        {"$l >= 10", "0:l 9:>= 4:10 20: 20:"},
        {"1 + 2.5", "3:1 12:+ 5:2.5 20: 20:"},
        {"3L * (1)", "4:3 14:* 17:( 4:1 18:) 20: 20:"},
        {"%(5) <= avg(1)", "2:% 3:5 18:) 10:<= 2:avg 3:1 18:) 20: 20:"},
        {"  %H<\"a b\"", "1:H 8:< 6:a b 20: 20:"},
        // A number in a string expression is its text.
        {"$s = \"x\" + 12", "0:s 11:= 6:x 12:+ 6:12 20: 20: 20:"},
        {">=>", "9:>= 7:> 20: 20: 20:"},
        // Unknown characters, a name without "(", an open string.
        {"$u - 1", "0:u 19:"},
        {"foo", "19:"},
        {"\"abc", "19:"},
        // A dollar sign before a digit names nothing.
        {"$1", "0:"},
        // A function this calculator does not have is skipped with its "(".
        {"x(1) = 1", "2:x 3:1 18:) 11:= 3:1 20: 20:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.src), c.tokens) << c.src;
}

TEST_F(CalcTest, ConditionsOfEveryKind)
{
    const struct {
        const char* src;
        bool holds;
    } cases[] = {
        // 64-bit integers, literals read as 64-bit after $l.
        {"$l > 1000", true}, {"$l < 1000", false}, {"$l >= 5000", true}, {"$l = 5000", true},
        {"$l <= 4999", false}, {"3000000000L > $l", true},
        // Integers, floats, strings (exact, case-sensitive, byte order).
        {"$i = 7", true}, {"$i >= 8", false},
        {"$x > 2.4", true}, {"$x = 2.5", true}, {"$x < 2.5", false}, {"2.5 <= $x", true},
        {"$s = \"log\"", true}, {"$s = \"Log\"", false}, {"$s = \"lo\"", false},
        {"$s < \"loh\"", true}, {"$s > \"loh\"", false}, {"\"\" < $s", true},
        {"\"ab\" = \"a\" + \"b\"", true},
        // Strings are cut to 255 characters, also after concatenation.
        {"$big = $big + \"x\"", true},
        // No comparison, nothing at all.
        {"$l", false}, {"", false},
        // Right to left without precedence; ")" ends the innermost pending
        // right-hand side only.
        {"20 = 2 * $i + 3", true}, {"9 = $i + 1 * 2", true},
        {"16 = ($i + 1) * 2", true}, {"40 = ($i + 1) * 2 + 3", true},
        // In a chain the leftmost comparison decides.
        {"$l > 1 = 2", true}, {"$l < 1 = 1", false},
        // Numeric kinds are promoted by value.
        {"%($u) > 40", true}, {"%($u) < 60", true}, {"$i > 2.5", true}, {"5007 = $i + $l", true},
        {"2.5 = $x * 1", true}, {"avg($l) = 0", true},
        // Sums and products wrap.
        {"0 > 2147483647 + 1", true}, {"0 > 9223372036854775807L + 1", true}, {"0 > 65536 * 65536 + 1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calc.Assert(c.src), c.holds) << c.src;
        EXPECT_TRUE(trace.Errors().isEmpty()) << c.src << ": " << trace.Errors().join('\n').toStdString();
        trace.Clear();
    }
}

TEST_F(CalcTest, EveryErrorTextWithItsPosition)
{
    const struct {
        const char* src;
        const char* error;
        bool result;
    } cases[] = {
        {"$u - 1", "_calc.Expression: error in token at 4: \"- 1\"", false},
        {"$s = log", "_calc.Expression: error in token at 6: \"log\"", false},
        {"3000000000 > $l", "_calc.Expression: could not convert \"3000000000\" to int", false},
        {"99999999999999999999L > 1", "_calc.Expression: could not convert \"99999999999999999999\" to int64", false},
        {"$l > 1.2.3", "_calc.Expression: could not convert \"1.2.3\" to float", false},
        {"$zz > 1", "_calc.Expression: invalid variable: \"zz\"", false},
        {"%zz > 1", "_calc.Expression: invalid constant: \"zz\"", false},
        {"$l > \"a\"", "_calc.CastOpType: Casting from/to TOK_STR no supported", false},
        {"\"a * 2", "_calc.ParseToken: TOK_STR: ending \" not found", false},
        {"\"a\" * \"b\"", "_calc.Expression: MUL: not supported for string at 10:", false},
        // A failure ends the whole evaluation: the comparison never runs
        // against a value that was not read...
        {"$l > $zz", "_calc.Expression: invalid variable: \"zz\"", false},
        // ... and one that ran before still answers.
        {"($l > 1) + $zz", "_calc.Expression: invalid variable: \"zz\"", true},
    };
    for (const auto& c : cases) {
        trace.Clear();
        EXPECT_EQ(calc.Assert(c.src), c.result) << c.src;
        EXPECT_TRUE(trace.Errors().contains(c.error)) << c.src << ": " << trace.Errors().join('\n').toStdString();
    }

    calc.total = 0;  // a share of nothing
    trace.Clear();
    EXPECT_FALSE(calc.Assert("%(1) > 0"));
    EXPECT_EQ(trace.Errors(), QStringList{"_calc.Expression: error in function \"%\" at 5"});

    _calc bare;  // no hooks
    trace.Clear();
    EXPECT_FALSE(bare.Assert("$a > 1"));
    EXPECT_FALSE(bare.Assert("%a > 1"));
    EXPECT_EQ(trace.Errors(), (QStringList{"_calc.Expression: unknown variable: \"a\"",
                                           "_calc.Expression: unknown constant: \"a\""}));
}

TEST_F(CalcTest, NestingToTheLimitAndOnePast)
{
    // Each operator takes a level: nine in a row fit in ten levels.
    auto chain = [](int operators) {
        QString src = QString::number(operators) + QStringLiteral(" = 1");
        for (int i = 1; i < operators; ++i)
            src += QStringLiteral(" + 1");
        return src;
    };
    trace.Clear();
    EXPECT_TRUE(calc.Assert(chain(9)));
    EXPECT_TRUE(trace.Errors().isEmpty());
    EXPECT_FALSE(calc.Assert(chain(10)));
    EXPECT_EQ(trace.Errors(), QStringList{"_calc.Expression: Max depth reached: 10"});

    // Parentheses count like operators.
    trace.Clear();
    EXPECT_TRUE(calc.Assert("(((((((($l > 1))))))))"));
    EXPECT_TRUE(trace.Errors().isEmpty());
    EXPECT_FALSE(calc.Assert("((((((((($l > 1)))))))))"));
    EXPECT_EQ(trace.Errors(), QStringList{"_calc.Expression: Max depth reached: 10"});
}

TEST_F(CalcTest, CompileSubstitutesWhatItKnows)
{
    const struct {
        const char* src;
        const char* compiled;
    } cases[] = {
        {"free $l of $t%%", "free 5000 of 10000%"},
        {"[$s] %H $x", "[log] host 2.5"},
        {"$l1 $s$s", "50001 loglog"},  // a name ends at a digit
        {"$zz %zz $ % $1 100%", "$zz %zz $ % $1 100%"},
        {"$u + 1 * 2", "5000 + 1 * 2"},  // nothing is evaluated
        {"%%H %%%H", "%H %host"},
    };
    QString out;
    for (const auto& c : cases) {
        ASSERT_EQ(calc.Compile(c.src, out), _OK);
        EXPECT_EQ(out, c.compiled) << c.src;
    }

    _calc bare;
    ASSERT_EQ(bare.Compile("$f %H %%", out), _OK);
    EXPECT_EQ(out, "$f %H %");

    // A template that grows beyond the room is cut, and says so.
    trace.Clear();
    ASSERT_EQ(calc.Compile(QString(600, u'x') + QStringLiteral(" $big $big $big"), out), _OK);
    EXPECT_EQ(out.size(), CALC_MAX_COMPILED);
    EXPECT_TRUE(out.endsWith(u'b'));
    EXPECT_EQ(trace.Errors(), QStringList{"_calc.Compile: CompiledSrc cut to 1024 characters"});
}

TEST_F(CalcTest, AssertTracesTheOperandAndResult)
{
    trace.Clear();
    EXPECT_TRUE(calc.Assert("$l > 1"));
    const QStringList lines = trace.Lines("TRACE");
    for (const char* expected : {"_calc.Assert: Src=\"$l > 1\"", "_calc.Assert: KOperand.KInt64=5000",
                                 "_calc.Assert: KResult=\"1\""})
        EXPECT_TRUE(lines.contains(expected)) << expected;
    EXPECT_EQ(calc.Kind(), TOK_INT64);
}

} // namespace
