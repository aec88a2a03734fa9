// The process table over fixture trees: processes appearing, vanishing and
// a pid taken again by a later process, processor shares on a two-processor
// machine, rankings, and the shared table's one read per tick.
#include "process_machine.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace sorvane::test {
namespace {

TEST(ProcessTable, AppearVanishAndPidTakenAgain)
{
    Machine m;
    m.Write(10, "/usr/bin/alpha", 5);
    m.Write(20, "/usr/bin/beta", 6);
    m.Write(30, "/usr/bin/gamma", 7);
    QStringList events;
    m.monitor.OnProcessAdd = [&](_process* p) { events << "add " + p->Name; };
    m.monitor.OnProcessDelete = [&](_process* p) { events << "delete " + p->Name; };
    m.monitor.OnProcessChange = [&](_process* p, int flags) {
        if (flags & PROCESS_CHANGE_EXE)
            events << "exe " + p->Exe;
    };

    m.Tick();
    EXPECT_EQ(m.Names(), (QStringList{"Idle", "alpha", "beta", "gamma"}));
    EXPECT_EQ(events, (QStringList{"add Idle", "add alpha", "exe /usr/bin/alpha", "add beta", "exe /usr/bin/beta", "add gamma",
                                   "exe /usr/bin/gamma", "add _Total"}));
    // No GUI object counts on this system: nothing summed, never -1 per process.
    EXPECT_EQ(m.monitor.GdiTotal(), 0);
    EXPECT_EQ(m.monitor.UserTotal(), 0);
    const _process* beta = m.monitor.FindProcess(QStringLiteral("beta"));
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->Pid, 20);
    EXPECT_EQ(beta->StartTime, 6 * kTick100ns);

    // beta ends: the last process takes its position, "_Total" follows.
    events.clear();
    m.fixture.RemoveProcess(20);
    m.Tick();
    EXPECT_EQ(m.Names(), (QStringList{"Idle", "alpha", "gamma"}));
    EXPECT_EQ(events, (QStringList{"delete _Total", "exe /usr/bin/gamma"}));
    EXPECT_EQ(m.monitor.FindProcess(20, 6 * kTick100ns), nullptr);
    EXPECT_EQ(m.monitor.FindProcess(QStringLiteral("beta")), nullptr);

    // gamma ends and a later process of the same name takes its pid: the
    // position is relinked by the start time although pid and name agree.
    events.clear();
    m.Write(30, "/opt/gamma", 90);
    m.Tick();
    EXPECT_EQ(m.Names(), (QStringList{"Idle", "alpha", "gamma"}));
    EXPECT_EQ(events, (QStringList{"exe /opt/gamma"}));
    EXPECT_EQ(m.monitor.FindProcess(30, 7 * kTick100ns), nullptr) << "the earlier process is not found by its pid";
    const _process* later = m.monitor.FindProcess(30, 90 * kTick100ns);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->Exe, QStringLiteral("/opt/gamma"));
    EXPECT_EQ(later->Cpu, 0.0) << "no share from the earlier process's times";
}

TEST(ProcessTable, SharesOfTheWholeMachineOnTwoProcessors)
{
    Machine m;
    m.Write(10, "/usr/bin/busy", 5);
    m.Write(20, "/usr/bin/half", 5);
    m.Write(30, "/usr/bin/calm", 5);
    m.Tick();
    EXPECT_EQ(m.monitor.ProcessorCount(), 2);

    // One second: busy keeps one processor, half half of one; the other
    // processor idles for half a second.
    m.Write(10, "/usr/bin/busy", 5, kTicksPerSecond);
    m.Write(20, "/usr/bin/half", 5, kTicksPerSecond / 2);
    m.SetIdle(0, uint64_t(kTicksPerSecond / 2));
    m.Tick();
    EXPECT_DOUBLE_EQ(m.monitor.FindProcess(QStringLiteral("busy"))->Cpu, 50.0);
    EXPECT_DOUBLE_EQ(m.monitor.FindProcess(QStringLiteral("half"))->Cpu, 25.0);
    EXPECT_DOUBLE_EQ(m.monitor.FindProcess(QStringLiteral("calm"))->Cpu, 0.0);
    EXPECT_DOUBLE_EQ(m.monitor.FindProcess(QStringLiteral("Idle"))->Cpu, 25.0);

    // The same again: the share stays divided when its integer part holds.
    m.Write(10, "/usr/bin/busy", 5, 2 * kTicksPerSecond);
    m.Tick();
    EXPECT_DOUBLE_EQ(m.monitor.FindProcess(QStringLiteral("busy"))->Cpu, 50.0);

    // Rankings: busiest first, "Idle" and "_Total" left out; ascending by name.
    m.monitor.SetExclusion(QStringLiteral("_Total:Idle"));
    m.monitor.SortOrder = 1;
    m.monitor.KERNEL_Sort(PROCESS_SORT_CPU);
    QStringList ranked;
    for (int i = 0; i < m.monitor.SortedCount(); ++i)
        ranked << m.monitor.KERNEL_GetItemSorted(i)->Name;
    EXPECT_EQ(ranked, (QStringList{"busy", "half", "calm"})) << "equal shares keep the order of their positions";
    m.monitor.SortOrder = 0;
    m.monitor.SetExclusion(QString());
    m.monitor.KERNEL_Sort(PROCESS_SORT_NAME);
    ranked.clear();
    for (int i = 0; i < m.monitor.SortedCount(); ++i)
        ranked << m.monitor.KERNEL_GetItemSorted(i)->Name;
    EXPECT_EQ(ranked, (QStringList{"busy", "calm", "half", "Idle"}));
}

TEST(ProcessCache, OneReadPerTickAndOneMonitorWhileConnected)
{
    Machine m;
    m.Write(10, "/usr/bin/alpha", 5);
    _processcache cache{&m.provider, m.fixture.Roots().proc};
    EXPECT_EQ(cache.Refresh(), _ERROR) << "no monitor before the first connection";
    ASSERT_EQ(cache.Connect(), _OK);
    ASSERT_EQ(cache.Connect(), _OK);
    _processmonitor* monitor = cache.Monitor();

    cache.BeginRefresh();
    for (int user = 0; user < 3; ++user)
        ASSERT_EQ(cache.Refresh(), _OK);
    cache.EndRefresh();
    EXPECT_EQ(monitor->RefreshCount(), 1);
    EXPECT_EQ(monitor->ProcessCount(), 2);
    ASSERT_EQ(cache.Refresh(), _OK);
    ASSERT_EQ(cache.Refresh(), _OK);
    EXPECT_EQ(monitor->RefreshCount(), 3) << "outside a tick every refresh reads";

    ASSERT_EQ(cache.Disconnect(), _OK);
    EXPECT_EQ(cache.Monitor(), monitor);
    ASSERT_EQ(cache.Disconnect(), _OK);
    EXPECT_EQ(cache.Monitor(), nullptr);
    EXPECT_EQ(cache.Disconnect(), _ERROR);
}

} // namespace
} // namespace sorvane::test
