/*
 * Builds owner-tracking locks and manual-reset events from a std::mutex and a condition variable
 * each, and runs workers whose calls into the window thread are queued and awaited. Such a call
 * goes from Synchronize through RunOnWindowThread into g_queue; ServeWindowThreadCalls takes it
 * out, started by a posted Qt event or by a WaitFor on the window thread. What those waiters test
 * is changed under g_queueLock, or followed by WakeAll. A worker passes through Resume, Run,
 * Execute and OnTerminate, then sets finished_.
 */
#include "qm_thread.h"

#include "qm_error.h"
#include "qm_trace.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <sys/resource.h>
#include <unistd.h>

namespace sorvane {

// --- mutexes, critical sections, events --------------------------------------

struct _syncobject {
    // Backs both MUTEX and CRITICAL_SECTION. The inner lock guards only owner and depth and is
    // held briefly; ownership itself is depth > 0 together with owner.
    int id;
    std::mutex lock;
    std::condition_variable released;
    std::thread::id owner;
    int depth = 0;
};

struct _eventobject {
    int id;
    std::mutex lock;
    std::condition_variable signalled;
    // Stays true until EventReset, so a wait that begins after the signal passes at once.
    bool set = false;
};

namespace {

// One sequence for locks and events alike. It starts at 1, which leaves 0 for a null handle in the
// trace lines.
std::atomic<int> g_nextSyncId{1};

// Locking twice on one thread gives depth 1, then 2; two releases bring it back through 1 to 0,
// and only then can another thread enter. Waiters get no fixed order: whichever thread first finds
// depth 0 takes the lock.
void Acquire(_syncobject* s)
{
    std::unique_lock guard(s->lock);
    const auto self = std::this_thread::get_id();
    if (s->depth > 0 && s->owner == self) {
        ++s->depth;
        return;
    }
    s->released.wait(guard, [s] { return s->depth == 0; });
    s->owner = self;
    s->depth = 1;
}

// Answers false and changes nothing when the lock is free or another thread owns it.
bool Release(_syncobject* s)
{
    std::lock_guard guard(s->lock);
    if (s->depth == 0 || s->owner != std::this_thread::get_id())
        return false;
    if (--s->depth == 0) {
        s->owner = {};
        // One waiter is enough, since only one can take the lock.
        s->released.notify_one();
    }
    return true;
}

} // namespace

int CurrentThreadId() { return int(gettid()); }

_result MutexCreate(MUTEX& mutex)
{
    mutex = new _syncobject{g_nextSyncId++, {}, {}, {}, 0};
    Trace(100, u"MutexCreate(%d): Thread %x: ->", mutex->id, CurrentThreadId());
    return _OK;
}

// No thread may hold the mutex or wait for it any more, because the object is freed here.
_result MutexDestroy(MUTEX mutex)
{
    if (!mutex) {
        TraceFatal(u"MutexDestroy(%d): error=%d: %s", 0, 0, QStringLiteral("no mutex"));
        return _ERROR;
    }
    Trace(100, u"MutexDestroy(%d): Thread %x: <-", mutex->id, CurrentThreadId());
    delete mutex;
    return _OK;
}

_result MutexLock(MUTEX mutex)
{
    if (!mutex) {
        TraceFatal(u"MutexLock(%d): Thread %x: error=%d: %s", 0, CurrentThreadId(), 0, QStringLiteral("no mutex"));
        return _ERROR;
    }
    const TraceScope trace(100, u"MutexLock(%d): Thread %x:", mutex->id, CurrentThreadId());
    Acquire(mutex);
    return _OK;
}

_result MutexUnlock(MUTEX mutex)
{
    // Taken up front so that the trace lines have a number for a null mutex too.
    const int id = mutex ? mutex->id : 0;
    const TraceScope trace(100, u"MutexUnlock(%d): Thread %x:", id, CurrentThreadId());
    if (!mutex || !Release(mutex)) {
        TraceFatal(u"MutexUnlock(%d): Thread %x: error=%d: %s", id, CurrentThreadId(), EPERM,
                   QStringLiteral("not the owner of the mutex"));
        return _ERROR;
    }
    return _OK;
}

_result MTX_Create(CRITICAL_SECTION& section)
{
    section = new _syncobject{g_nextSyncId++, {}, {}, {}, 0};
    Trace(100, u"MTX_Create(%p): Thread %x: ->", static_cast<const void*>(section), CurrentThreadId());
    return _OK;
}

_result MTX_Destroy(CRITICAL_SECTION section)
{
    if (!section)
        return _ERROR;
    Trace(100, u"MTX_Destroy(%p): Thread %x: <-", static_cast<const void*>(section), CurrentThreadId());
    delete section;
    return _OK;
}

_result MTX_Lock(CRITICAL_SECTION section)
{
    if (!section)
        return _ERROR;
    const TraceScope trace(100, u"MTX_Lock(%p): Thread %x:", static_cast<const void*>(section), CurrentThreadId());
    Acquire(section);
    return _OK;
}

_result MTX_Unlock(CRITICAL_SECTION section)
{
    if (!section)
        return _ERROR;
    Trace(100, u"MTX_Unlock(%p): Thread %x: <-", static_cast<const void*>(section), CurrentThreadId());
    if (!Release(section)) {
        TraceFatal(u"MTX_Unlock(%p): Thread %x: not the owner", static_cast<const void*>(section), CurrentThreadId());
        return _ERROR;
    }
    return _OK;
}

constexpr const char* kLockFailureTraced = "a failed lock or unlock writes its FATAL line";

MutexGuard::MutexGuard(MUTEX mutex) : mutex_(mutex) { Discard(MutexLock(mutex_), kLockFailureTraced); }
MutexGuard::~MutexGuard() { Discard(MutexUnlock(mutex_), kLockFailureTraced); }

SectionGuard::SectionGuard(CRITICAL_SECTION section) : section_(section) { Discard(MTX_Lock(section_), kLockFailureTraced); }
SectionGuard::~SectionGuard() { Discard(MTX_Unlock(section_), kLockFailureTraced); }

_result EventCreate(EVENT& event)
{
    event = new _eventobject{g_nextSyncId++, {}, {}, false};
    Trace(100, u"EventCreate(%d): Thread %x: ->", event->id, CurrentThreadId());
    return _OK;
}

_result EventDestroy(EVENT event)
{
    if (!event)
        return _ERROR;
    Trace(100, u"EventDestroy(%d): Thread %x: <-", event->id, CurrentThreadId());
    delete event;
    return _OK;
}

_result EventSignal(EVENT event)
{
    if (!event)
        return _ERROR;
    Trace(100, u"EventSignal(%d): Thread %x: <-", event->id, CurrentThreadId());
    std::lock_guard guard(event->lock);
    event->set = true;
    // Wakes every waiter, since the flag lets all of them pass.
    event->signalled.notify_all();
    return _OK;
}

_result EventReset(EVENT event)
{
    if (!event)
        return _ERROR;
    std::lock_guard guard(event->lock);
    event->set = false;
    return _OK;
}

_result EventWait(EVENT event)
{
    if (!event)
        return _ERROR;
    const TraceScope trace(100, u"EventWait(%d): Thread %x:", event->id, CurrentThreadId());
    std::unique_lock guard(event->lock);
    // The flag is tested again after each wake-up, so a reset that gets in first sends the waiter
    // back to sleep. Passing does not clear it.
    event->signalled.wait(guard, [event] { return event->set; });
    return _OK;
}

// --- the window thread ---------------------------------------------------------

namespace {

const std::thread::id g_windowThread = std::this_thread::get_id();

// Lives on the stack of the blocked caller, and the queue holds only its address. The caller may
// therefore not return while the entry is queued or its call is running; taken and done, both
// guarded by g_queueLock, tell it when it may.
struct PendingCall {
    const std::function<void()>* call;
    const std::atomic<bool>* cancel;
    bool taken = false;
    bool done = false;
};

// One lock and one condition for the call queue and for worker ends: a
// waiting window thread wakes for either.
std::mutex g_queueLock;
std::condition_variable g_queueChanged;
std::deque<PendingCall*> g_queue;

// Taking the lock closes the gap between a waiter's test and its sleep; a notification sent in
// that gap would be lost.
void WakeAll()
{
    std::lock_guard guard(g_queueLock);
    g_queueChanged.notify_all();
}

} // namespace

bool IsWindowThread() { return std::this_thread::get_id() == g_windowThread; }

int ServeWindowThreadCalls()
{
    int served = 0;
    std::unique_lock guard(g_queueLock);
    while (!g_queue.empty()) {
        PendingCall* pending = g_queue.front();
        g_queue.pop_front();
        // From here the caller can no longer cancel, as its call is about to run.
        pending->taken = true;
        // Run without the lock, so that the call may itself queue, serve or wait for a worker.
        guard.unlock();
        (*pending->call)();
        ++served;
        guard.lock();
        // The last touch of the entry: once the lock is released, the caller may return and its
        // stack frame is gone.
        pending->done = true;
        g_queueChanged.notify_all();
    }
    return served;
}

bool RunOnWindowThread(const std::function<void()>& call, const std::atomic<bool>* cancel)
{
    if (IsWindowThread()) {
        call();
        return true;
    }
    // Queued before the event is posted, so the event finds it. If WaitFor has served the entry by
    // then, the event meets an empty queue and does nothing.
    PendingCall pending{&call, cancel};
    {
        std::lock_guard guard(g_queueLock);
        g_queue.push_back(&pending);
        g_queueChanged.notify_all();
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { ServeWindowThreadCalls(); }, Qt::QueuedConnection);

    std::unique_lock guard(g_queueLock);
    g_queueChanged.wait(guard, [&] { return pending.done || (!pending.taken && cancel && cancel->load()); });
    if (pending.done)
        return true;
    // Cancelled before it was taken, so the address is still queued and must go before this frame
    // does.
    std::erase(g_queue, &pending);
    return false;
}

// --- _thread ----------------------------------------------------------------------

_thread::_thread() = default;

_thread::~_thread()
{
    // Joining itself would deadlock, and destroying a joinable std::thread ends the program, so
    // the thread is detached.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        // A worker freeing itself at its end.
        thread_.detach();
        return;
    }
    TraceAssert(!started_ || finished_.load(), u"_thread.Destroy: worker still running; its owner must end it first");
    TerminateAndWait();
}

void _thread::TerminateAndWait()
{
    Terminate();
    WaitFor();
}

void _thread::Resume()
{
    if (started_)
        return;
    // Never reset, so a worker runs once and later calls do nothing.
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

void _thread::Run()
{
    tid_.store(CurrentThreadId());
    ApplyPriority();
    // An exception leaving the thread function would end the whole program.
    try {
        Execute();
    } catch (const std::exception& e) {
        TraceAssert(false, u"_thread.Execute: exception: %s", e.what());
    } catch (...) {
        TraceAssert(false, u"_thread.Execute: unknown exception");
    }
    if (OnTerminate) {
        const std::function<void()> end = [this] { OnTerminate(this); };
        // No cancel flag is passed, so this waits for the window thread even after Terminate.
        RunOnWindowThread(end);
    }
    const bool freeSelf = FreeOnTerminate;
    {
        // Set under the queue lock so that a window thread in WaitFor cannot miss it between its
        // test and its sleep.
        std::lock_guard guard(g_queueLock);
        finished_.store(true);
        g_queueChanged.notify_all();
    }
    if (freeSelf)
        delete this;
}

void _thread::WaitFor()
{
    // A worker waiting for itself would never return.
    if (!started_ || (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()))
        return;
    if (IsWindowThread()) {
        std::unique_lock guard(g_queueLock);
        while (!finished_.load()) {
            if (!g_queue.empty()) {
                // ServeWindowThreadCalls takes the same lock, which is not re-entrant.
                guard.unlock();
                ServeWindowThreadCalls();
                guard.lock();
                continue;
            }
            g_queueChanged.wait(guard, [this] { return finished_.load() || !g_queue.empty(); });
        }
    }
    if (thread_.joinable())
        thread_.join();
}

void _thread::Terminate()
{
    terminated_.store(true);
    WakeAll();  // a worker waiting in Synchronize gives up
}

// With either answer the call is no longer running, so it may capture the worker's locals by
// reference.
bool _thread::Synchronize(const std::function<void()>& call)
{
    if (Terminated())
        return false;
    return RunOnWindowThread(call, &terminated_);
}

void _thread::SetPriority(int nice)
{
    // Stored first: before the start tid_ is 0, and Run applies the value later.
    nice_.store(nice);
    if (tid_.load() != 0 && !Finished())
        ApplyPriority();
}

void _thread::ApplyPriority()
{
    const int tid = tid_.load();
    // On Linux a thread id here changes that one thread, not the whole process.
    if (tid != 0 && setpriority(PRIO_PROCESS, id_t(tid), nice_.load()) != 0)
        Trace(40, u"_thread.SetPriority(%d): Thread %x: %s", nice_.load(), tid, LastErrorText());
}

} // namespace sorvane
