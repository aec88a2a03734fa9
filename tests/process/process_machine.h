// A fixture machine for the process tests: two processors and processes
// written from tables, read through the provider by a monitor; each Tick is
// one second later on the machine's clock.
#pragma once

#include "perf_fixture.h"
#include "qm_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <unistd.h>
#include <vector>

namespace sorvane::test {

// The length of one clock tick in units of 100 ns: at 100 ticks a second, 10'000'000 / 100 =
// 100'000. A process written with start tick 6 is then expected with a StartTime of 600'000.
inline const int64_t kTick100ns = 10'000'000 / sysconf(_SC_CLK_TCK);
inline const int kTicksPerSecond = int(sysconf(_SC_CLK_TCK));

inline std::string FixtureRoot()
{
    // The counter gives each fixture of this test program a folder of its own, so two machines
    // never write into the same tree.
    static std::atomic<int> next{0};
    return (ScratchDir() + QStringLiteral("/process%1").arg(next++)).toStdString();
}

// Time stands still until a test moves Reading, which makes the expected processor shares exact.
class StepClock final : public PerfClock {
public:
    PerfClockReading Now() override { return Reading; }
    PerfClockReading Reading{100'000'000'000, 1'700'000'000'000'000'000};
};

struct Machine {
    Machine()
    {
        SetIdle(0, 0);
        fixture.SetLoadavg("0.00 0.00 0.00 1/3 99\n");
        fixture.SetMeminfo("MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
    }
    void SetIdle(uint64_t idle0, uint64_t idle1)
    {
        const std::vector<FixtureCpu> cpus{{.Number = 0, .Idle = idle0}, {.Number = 1, .Idle = idle1}};
        fixture.SetStat(cpus);
    }
    // Writing a pid again with more userTicks lets the same process go on; another start makes it
    // a later process with that pid.
    void Write(int pid, const std::string& exe, uint64_t start, uint64_t userTicks = 0)
    {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text becomes the
        // name.
        const std::string name = exe.substr(exe.rfind('/') + 1);
        fixture.WriteProcess({.Pid = pid, .Comm = name, .UserTicks = userTicks, .StartTicks = start, .Exe = exe});
    }
    void Tick()
    {
        clock.Reading.BootTimeNs += 1'000'000'000;
        // A failed ASSERT leaves only Tick, not the test that called it.
        ASSERT_EQ(monitor.Refresh(), _OK);
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < monitor.ProcessCount(); ++i)
            names << monitor.KERNEL_GetItem(i)->Name;
        return names;
    }

    // The order of these members matters: the provider is built from the fixture's roots and the
    // clock, and the monitor from the provider.
    PerfFixture fixture{FixtureRoot()};
    StepClock clock;
    PerfProvider provider{fixture.Roots(), &clock};
    _processmonitor monitor{&provider, fixture.Roots().proc};
};

} // namespace sorvane::test
