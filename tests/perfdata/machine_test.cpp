// The provider on this machine's /proc and /sys.
#include "perf_provider.h"
#include "perf_test_util.h"
#include "perf_titles.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace sorvane {
namespace {

TEST(PerfOnThisMachine, OwnProcessAppearsWithItsCounters)
{
    PerfProvider provider;
    const std::optional<test::ObjectSample> process = test::ReadObject(provider, TITLE_PROCESS);
    ASSERT_TRUE(process);
    // Idle, _Total and this test process make at least three. The two made-up entries must stand
    // first and last.
    ASSERT_GE(process->Instances.size(), 3u);
    EXPECT_EQ(process->Instances.front().Name, "Idle");
    EXPECT_EQ(process->Instances.back().Name, "_Total");

    // Points into the vector held by process, which must not change while own is in use.
    const test::InstanceSample* own = nullptr;
    for (const test::InstanceSample& i : process->Instances)
        if (i.Get(TITLE_ID_PROCESS) == getpid())
            own = &i;
    ASSERT_TRUE(own) << "pid " << getpid() << " missing";
    // The name is the last part of the executable's path. The kernel's short task name is cut to
    // 15 characters, so a longer program name would fail here if that were used.
    EXPECT_EQ(own->Name, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', -1));
    EXPECT_EQ(own->Get(TITLE_CREATING_PROCESS_ID), getppid());
    EXPECT_GE(own->Get(TITLE_THREAD_COUNT), 1);
    EXPECT_GE(own->Get(TITLE_HANDLE_COUNT), 3);
    EXPECT_GT(own->Get(TITLE_WORKING_SET), 0);
    // Both values come from the same block, so the peak can never be below the current size.
    EXPECT_GE(own->Get(TITLE_WORKING_SET_PEAK), own->Get(TITLE_WORKING_SET));
    EXPECT_GT(own->Get(TITLE_PROCESSOR_TIME), 0);
}

TEST(PerfOnThisMachine, GlobalBlockHoldsTheCoreObjects)
{
    PerfProvider provider;
    const test::BlockSample block = test::ReadBlock(provider, "Global");
    ASSERT_EQ(block.Result, _OK);
    for (int index : {TITLE_SYSTEM, TITLE_MEMORY, TITLE_PROCESS, TITLE_PROCESSOR, TITLE_OBJECTS, TITLE_NETWORK_INTERFACE})
        EXPECT_TRUE(block.Find(index)) << index;
    const test::ObjectSample* cpu = block.Find(TITLE_PROCESSOR);
    ASSERT_TRUE(cpu);
    // One instance for each processor online plus _Total: a machine with four gives five.
    EXPECT_EQ(int(cpu->Instances.size()), sysconf(_SC_NPROCESSORS_ONLN) + 1);
    const test::ObjectSample* memory = block.Find(TITLE_MEMORY);
    // The memory object has no instances of its own; ReadBlock puts its counters into one unnamed
    // entry, index 0.
    EXPECT_GT(memory->Instances[0].Get(TITLE_TOTAL_BYTES), memory->Instances[0].Get(TITLE_AVAILABLE_BYTES));
}

} // namespace
} // namespace sorvane
