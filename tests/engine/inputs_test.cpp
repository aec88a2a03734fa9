/*
 * Runs ParseSorvaneInputs on argument lists and compares both the returned result and the
 * SorvaneInputs it fills. The first test goes through a table, one fresh SorvaneInputs per row, so
 * no row inherits values from the one before. The second looks at the trace options, whose effect
 * lands in the shared _debug instance and in a log file on disk, and it switches debugging off
 * again before it ends.
 */
#include "sorv_main.h"

#include "qm_trace.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace sorvane;

TEST(EngineInputs, CommandLineTable)
{
    const struct {
        QStringList args;
        _result result;
        QList<int> unplugged;
        QStringList unlinked;
        int td;
        bool docking;
    } cases[] = {
        {{}, _OK, {}, {}, 2, true},
        {{"-UNPLUG=0", "-UNPLUG=7"}, _OK, {0, 7}, {}, 2, true},
        {{"-unplug=0,21,x,3"}, _OK, {0, 3}, {}, 2, true},  // bad pieces reported, the rest kept
        {{"-UNLINK=clip", "-UNLINK=My Disk"}, _OK, {}, {"clip", "My Disk"}, 2, true},
        {{"-TD:0"}, _OK, {}, {}, 0, true},
        {{"-TD:x"}, _OK, {}, {}, 2, true},  // not a number: the default stays
        {{"-TD:9"}, _OK, {}, {}, 2, true},
        {{"/docking=no"}, _OK, {}, {}, 2, false},
        {{"/docking=maybe"}, _ERROR, {}, {}, 2, true},
        {{"-foo=1", "-TD:1"}, _OK, {}, {}, 1, true},
        {{"/-x", "-TD:1"}, _OK, {}, {}, 2, true},  // unreadable: everything ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        SorvaneInputs inputs;
        // The program name is put in front, as in argv, so the rows list only the options
        // themselves.
        EXPECT_EQ(ParseSorvaneInputs(QStringList{"sorvaned"} + c.args, inputs), c.result);
        // After an error the fields are not compared, so the values in the "/docking=maybe" row
        // have no effect.
        if (c.result != _OK)
            continue;
        // Sorted first, so the comparison does not depend on the order in which values() returns
        // the numbers.
        QList<int> unplugged = inputs.UnpluggedSentinels.values();
        std::sort(unplugged.begin(), unplugged.end());
        EXPECT_EQ(unplugged, c.unplugged);
        EXPECT_EQ(inputs.UnlinkedSpeeders, c.unlinked);
        EXPECT_EQ(inputs.ThreadedDrives, c.td);
        EXPECT_EQ(inputs.DockingMode, c.docking);
    }
}

TEST(EngineInputs, TraceOptionsStartTheLogWithTheFileNamedBefore)
{
    _debug* d = _debug::Instance();
    ASSERT_NE(d, nullptr);
    const QString file = qEnvironmentVariable("SORVANE_TEST_SCRATCH") + "/x.log";
    SorvaneInputs inputs;
    Discard(ParseSorvaneInputs({"sorvaned", "/logfile=" + file, "-TRACE=10"}, inputs), "checked through its effect below");
    EXPECT_TRUE(d->Debugging());
    EXPECT_EQ(d->Level(), 10);
    EXPECT_EQ(d->App(), "sorvaned");
    EXPECT_EQ(d->LogFileName(), file);
    EXPECT_TRUE(QFile::exists(file));
    d->SetDebugging(false);
}
