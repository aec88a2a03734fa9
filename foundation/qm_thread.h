// Synchronisation routines and the worker base class.
//
// Mutexes and critical sections are re-entrant (the owner may lock again);
// an event is manual-reset. Every routine writes level-100 trace lines.
//
// Workers hand results to the window thread by synchronous calls
// (`Synchronize`, behind every SYNCHRO_ operation): the call is queued, the
// window thread runs it from its event loop, and the worker blocks until it
// ran. Wherever the window thread waits for a worker (`WaitFor`, destroying a
// `_thread`) it keeps serving that queue, so a worker that calls in while the
// window thread waits for it cannot deadlock.
#pragma once

#include "qm_core.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sorvane {

// --- mutexes, critical sections, events --------------------------------------

struct _syncobject;
using MUTEX = _syncobject*;
using CRITICAL_SECTION = _syncobject*;
struct _eventobject;
using EVENT = _eventobject*;

_result MutexCreate(MUTEX& mutex);
_result MutexDestroy(MUTEX mutex);
_result MutexLock(MUTEX mutex);    // waits without limit
_result MutexUnlock(MUTEX mutex);  // _ERROR when the caller does not own it

_result MTX_Create(CRITICAL_SECTION& section);
_result MTX_Destroy(CRITICAL_SECTION section);
_result MTX_Lock(CRITICAL_SECTION section);
_result MTX_Unlock(CRITICAL_SECTION section);

// Hold a mutex or critical section from construction to the end of the
// scope, on every path out of it.
class MutexGuard {
public:
    explicit MutexGuard(MUTEX mutex);
    ~MutexGuard();
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    MUTEX mutex_;
};

class SectionGuard {
public:
    explicit SectionGuard(CRITICAL_SECTION section);
    ~SectionGuard();
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    CRITICAL_SECTION section_;
};

_result EventCreate(EVENT& event);  // manual reset, not signalled
_result EventDestroy(EVENT event);
_result EventSignal(EVENT event);
_result EventReset(EVENT event);
_result EventWait(EVENT event);     // waits without limit

// The kernel id of the calling thread, as trace lines show it.
int CurrentThreadId();

// --- the window thread ---------------------------------------------------------

// The thread that runs the user interface: the thread that started the
// program (static initialisation runs there).
bool IsWindowThread();

// Runs call on the window thread and returns when it ran. On the window thread
// itself it runs at once. Answers false, without running it, when cancel
// becomes true before the window thread took the call.
bool RunOnWindowThread(const std::function<void()>& call, const std::atomic<bool>* cancel = nullptr);

// Runs the calls that workers queued; the event loop does this by itself, a
// window thread that blocks must do it while it waits. Answers how many ran.
int ServeWindowThreadCalls();

// --- _thread ----------------------------------------------------------------------

class _thread {
public:
    // A worker is created suspended; its work starts at the first Resume.
    _thread();
    // A worker that never started simply goes. A started one must already
    // have ended: every subclass calls TerminateAndWait() first thing in its
    // own destructor, while its members still exist.
    virtual ~_thread();
    _thread(const _thread&) = delete;
    _thread& operator=(const _thread&) = delete;

    void Resume();
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    bool Started() const { return started_; }
    bool Finished() const { return finished_.load(); }

    // Waits until the work has ended (and OnTerminate ran). On the window
    // thread the workers' synchronous calls are served meanwhile.
    void WaitFor();
    // Asks the worker to end and waits for it; nothing when it never started.
    void TerminateAndWait();

    // The nice value the worker runs with (set at start, or at once while it
    // runs). Raising the priority may be refused; that is traced, not fatal.
    void SetPriority(int nice);
    int Priority() const { return nice_.load(); }

    // Runs on the window thread after the work has ended.
    std::function<void(_thread*)> OnTerminate;
    // The worker deletes itself after OnTerminate ran. Only for heap workers
    // nobody waits for.
    bool FreeOnTerminate = false;

protected:
    virtual void Execute() = 0;

    // A synchronous call to the window thread. Gives up (false) once the
    // worker was asked to terminate and the window thread has not taken the
    // call yet, so a window thread that stopped serving cannot hang it.
    bool Synchronize(const std::function<void()>& call);

private:
    void Run();
    void ApplyPriority();

    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> nice_{0};
    std::atomic<int> tid_{0};
};

} // namespace sorvane
