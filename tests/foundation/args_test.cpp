/*
 * Checks how a command line becomes a list of typed items and how words become booleans. Each
 * argument list goes through one helper that puts the program path in front, so item 0 is the
 * program and the items under test start at index 1. Tables of cases drive most tests, and a trace
 * text names the failing case. Names are expected in upper case and values unchanged.
 */
#include "qm_args.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

ParsedInputs Parse(const QStringList& args) { return ParseInputs(QStringList{"/opt/x/sorvaned"} + args, "/opt/x/sorvaned"); }

// One argument list and the single item expected from it after the program item.
struct ItemCase {
    QStringList args;
    _inputkind kind;
    const char* name;
    const char* value;
};

} // namespace

TEST(ParseInputs, ProgramItem)
{
    // With no arguments the list still holds one item: the file name as its name and the whole
    // path as its value.
    const ParsedInputs p = Parse({});
    ASSERT_EQ(p.result, ARGS_OK);
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].kind, INPUT_PROGRAM);
    EXPECT_EQ(p.items[0].name, "sorvaned");
    EXPECT_EQ(p.items[0].value, "/opt/x/sorvaned");
    EXPECT_EQ(p.message, "");
}

TEST(ParseInputs, SingleItems)
{
    const ItemCase cases[] = {
        {{"-trace:10"}, INPUT_TRACE, "TRACE", "10"},
        {{"-trace=10"}, INPUT_TRACE, "TRACE", "10"},
        {{"-trace"}, INPUT_TRACE, "TRACE", ""},
        {{"/DEBUG=3"}, INPUT_TRACE, "DEBUG", "3"},
        {{"-logfile=C:\\x.log"}, INPUT_OPTION, "LOGFILE=C", "\\x.log"},  // the colon is looked for first
        {{"-logfile:C:\\x.log"}, INPUT_TRACEFILE, "LOGFILE", "C:\\x.log"},
        {{"-tracefile=a.log"}, INPUT_TRACEFILE, "TRACEFILE", "a.log"},
        {{"-unlink=", "CPU"}, INPUT_OPTION, "UNLINK", "CPU"},
        {{"-unlink=", "-x"}, INPUT_OPTION, "UNLINK", "-x"},  // consumed whatever it looks like
        {{"--x"}, INPUT_TRIGGER, "X", ""},
        {{"-Unplug=3"}, INPUT_OPTION, "UNPLUG", "3"},
        {{"-Docking=No"}, INPUT_OPTION, "DOCKING", "No"},
        {{"-help"}, INPUT_HELP, "HELP", ""},
        {{"/?"}, INPUT_HELP, "?", ""},
        {{"-h:1"}, INPUT_HELP, "H", "1"},
        {{"-about"}, INPUT_ABOUT, "ABOUT", ""},
        {{"word"}, INPUT_ARGUMENT, "", "word"},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ParsedInputs p = Parse(c.args);
        ASSERT_EQ(p.result, ARGS_OK);
        // Two items even for a pair such as "-unlink=" and "CPU", because the second argument is
        // consumed as the value of the first.
        ASSERT_EQ(p.items.size(), 2u);
        EXPECT_EQ(p.items[1].kind, c.kind);
        EXPECT_EQ(p.items[1].name, c.name);
        EXPECT_EQ(p.items[1].value, c.value);
    }
}

TEST(ParseInputs, FailuresStopParsingAndKeepEarlierItems)
{
    // The kept count includes the program item. For "-a" and "-" it is 2: the program and A. For
    // "/-x" and "-b" it is 1, since parsing stops before "-b" is reached. "-docking=" fails
    // because no argument follows to supply its value.
    const struct {
        QStringList args;
        _argsresult result;
        const char* message;
        size_t itemsKept;
    } cases[] = {
        {{"-a", "-"}, ARGS_UNDEFINED, "option or trigger undefined", 2},
        {{"/-x", "-b"}, ARGS_INVALID, "option or trigger invalid", 1},
        {{"-trace=1", "-docking="}, ARGS_NO_VALUE, "option value undefined", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ParsedInputs p = Parse(c.args);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.message, c.message);
        EXPECT_EQ(p.items.size(), c.itemsKept);
    }
}

TEST(ParseInputs, OrderAndLongArguments)
{
    const ParsedInputs p = Parse({"-unlink=", "CPU", "next", QString(300, 'v')});
    // Four arguments give four items: the program is added, and "-unlink=" and "CPU" merge into
    // one.
    ASSERT_EQ(p.items.size(), 4u);
    EXPECT_EQ(p.items[2].value, "next");
    // A value of 300 characters is cut to 255, without an error.
    EXPECT_EQ(p.items[3].value.size(), 255);
}

TEST(ParseBoolean, Words)
{
    const struct {
        const char* text;
        _result result;
        bool value;
    } cases[] = {
        {"yes", _OK, true}, {"Y", _OK, true}, {"1", _OK, true}, {"t", _OK, true}, {"TRUE", _OK, true},
        {"No", _OK, false}, {"f", _OK, false}, {"0", _OK, false}, {"false", _OK, false}, {"n", _OK, false},
        {"on", _ERROR, false}, {"", _ERROR, false}, {"maybe", _ERROR, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that reports success without
        // writing the result is noticed.
        bool value = !c.value;
        EXPECT_EQ(ParseBoolean(c.text, value), c.result) << c.text;
        // After a failure only the result code is checked, not what the variable holds.
        if (c.result == _OK) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}
