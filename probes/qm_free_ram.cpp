/*
 * Plans how much memory may be taken, then maps a block of that size on a worker, fills it in a
 * hundred steps and unmaps it. KERNEL_FreeRAM computes the plan before it resumes the thread, so
 * Execute finds it ready. Each way out of Execute goes through Finish, also when nothing was
 * taken.
 */
#include "qm_free_ram.h"

#include "qm_error.h"
#include "qm_trace.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace sorvane {

namespace {
constexpr uint64_t kMinimumReserve = uint64_t(64) << 20;
constexpr int kSteps = 100;
constexpr unsigned char kFill = 0xAA;
} // namespace

// A negative total counts as 0 and leaves the 64 MiB minimum; the twentieth exceeds it above 1280
// MiB of RAM.
uint64_t FreeRamReserve(const MeminfoFields& fields) { return std::max<uint64_t>(kMinimumReserve, uint64_t(std::max<int64_t>(0, fields.Total)) / 20); }

FreeRamPlan PlanFreeRam(const MeminfoFields& fields, int percent)
{
    FreeRamPlan plan;
    const uint64_t total = uint64_t(std::max<int64_t>(0, fields.Total));
    const uint64_t available = uint64_t(std::max<int64_t>(0, fields.Available));
    const uint64_t reserve = FreeRamReserve(fields);
    // The test keeps the unsigned subtraction from wrapping round when less than the reserve is
    // available.
    const uint64_t limit = available > reserve ? available - reserve : 0;
    const uint64_t wanted = total / 100 * uint64_t(std::clamp(percent, 0, 100));
    plan.Size = std::min(wanted, limit);
    // A size of 1234 gives chunks of 12 and a rest of 34, since 100 * 12 + 34 = 1234.
    plan.Chunk = plan.Size / kSteps;
    plan.Rest = plan.Size % kSteps;
    return plan;
}

_freeram::~_freeram() { TerminateAndWait(); }

_result _freeram::KERNEL_FreeRAM()
{
    if (Started())
        return _ERROR;  // one run per component
    MeminfoFields fields;
    // Unread figures become zeros, so the plan is empty and the run goes straight to Finish.
    if (!ReadMeminfo(procRoot_, fields))
        fields = {};
    plan_ = PlanFreeRam(fields, RAMFree);
    Trace(10, u"_freeram.KERNEL_FreeRAM: <-: %d%%: %s bytes (available %s, reserve %s)", RAMFree, QString::number(plan_.Size),
          QString::number(fields.Available), QString::number(FreeRamReserve(fields)));
    Resume();
    return _OK;
}

// A finish that the window thread no longer takes (the owner is going) is dropped.
void _freeram::Finish()
{
    Synchronize([this] {
        if (OnFinish)
            OnFinish();
    });
}

void _freeram::Execute()
{
    workerThread_ = CurrentThreadId();
    if (plan_.Size == 0) {
        Trace(10, u"_freeram.KERNEL_FreeRAM: nothing may be taken");
        Finish();
        return;
    }
    void* block = mmap(nullptr, plan_.Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        TraceAssert(false, u"_freeram.KERNEL_FreeRAM: could not allocate: %d: %s", errno, LastErrorText());
        Finish();
        return;
    }
    Synchronize([this] {
        if (OnStart)
            OnStart();
    });
    auto* bytes = static_cast<unsigned char*>(block);
    uint64_t done = 0;
    for (int step = 0; step < kSteps && !Terminated(); ++step) {
        std::memset(bytes + done, kFill, plan_.Chunk);
        done += plan_.Chunk;
        Synchronize([this, step] {
            if (OnProgress)
                Discard(OnProgress(step), "progress answers are ignored");
        });
    }
    if (!Terminated()) {
        std::memset(bytes + done, kFill, plan_.Rest);
        done += plan_.Rest;
    }
    // Stays false after a stop before the last write, because done is then short of the size.
    written_ = done == plan_.Size;
    munmap(block, plan_.Size);
    Finish();
    Trace(10, u"_freeram.KERNEL_FreeRAM: ->");
}

} // namespace sorvane
