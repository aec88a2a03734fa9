// Freeing memory (`_freeram`): a run takes a large block of memory, writes
// every page of it once, so that the system must find real pages and pushes
// other programs' idle pages out, and gives the block back at once.
//
// A run never takes more than MemAvailable less a reserve (a twentieth of
// the RAM, at least 64 MiB): what it asks for is cut to that limit, so the
// run cannot drive the machine into swapping or the out-of-memory killer.
// The work runs on a worker of its own, never on the window thread, which
// keeps drawing while the block is written; start, progress (0 … 99, after
// each hundredth) and finish reach the window thread as synchronous calls.
// Sizes are 64-bit. The memory figures come from a file root that tests
// replace.
#pragma once

#include "kernel_facts.h"
#include "qm_thread.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sorvane {

// What a run of percent of the RAM may take with these figures.
struct FreeRamPlan {
    uint64_t Size = 0;   // bytes taken
    uint64_t Chunk = 0;  // bytes written per hundredth
    uint64_t Rest = 0;   // bytes written after the hundred chunks
};
uint64_t FreeRamReserve(const MeminfoFields& fields);
FreeRamPlan PlanFreeRam(const MeminfoFields& fields, int percent);

class _freeram : private _thread {
public:
    explicit _freeram(const std::string& procRoot = kProcRoot) : procRoot_(procRoot) {}
    ~_freeram() override;

    int RAMFree = 50;  // percent of the RAM to take
    // On the window thread.
    std::function<void()> OnStart;
    std::function<void()> OnFinish;
    std::function<_result(int progress)> OnProgress;  // its answer is ignored

    // Starts a run on the worker and answers _OK at once; _ERROR when a run
    // is still going.
    _result KERNEL_FreeRAM();
    bool Running() const { return Started() && !Finished(); }
    // What the last run planned and whether it wrote all of it.
    const FreeRamPlan& Plan() const { return plan_; }
    bool Written() const { return written_; }
    // The thread that wrote the block (for checks: never the window thread).
    int WorkerThreadId() const { return workerThread_; }

private:
    void Execute() override;
    void Finish();

    std::string procRoot_;
    FreeRamPlan plan_;
    bool written_ = false;
    int workerThread_ = 0;
};

} // namespace sorvane
