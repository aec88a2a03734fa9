/*
 * Checks worker threads that hand calls to the window thread, and the mutex, section and event
 * wrappers. The test's own thread is the window thread: a worker's Synchronize call runs there,
 * and only while that thread processes events or waits for the worker. Each worker class ends its
 * thread in its own destructor, so the thread is finished before the members it uses go away.
 * Short sleeps give other threads time to block before a state is checked.
 */
#include "qm_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace sorvane;

namespace {

// A worker that keeps handing results to the window thread until told to end.
class Reporter : public _thread {
public:
    ~Reporter() override { TerminateAndWait(); }
    std::atomic<int> delivered{0};
    // Counts the calls that came back without having run.
    std::atomic<int> refused{0};
    std::atomic<bool> wrongThread{false};

protected:
    void Execute() override
    {
        while (!Terminated()) {
            // Blocks until the window thread has run the function. False means that it was given
            // up, which ends in the refused count.
            if (Synchronize([this] {
                    if (!IsWindowThread())
                        wrongThread = true;
                    ++delivered;
                }))
                continue;
            ++refused;
        }
    }
};

class OneShot : public _thread {
public:
    ~OneShot() override { TerminateAndWait(); }
    // Needs no atomic: the window thread writes it inside the call and reads it after waiting.
    int value = 0;
protected:
    void Execute() override { Synchronize([this] { value = 42; }); }
};

} // namespace

TEST(Thread, CreatedSuspendedAndRunsOnResume)
{
    OneShot worker;
    EXPECT_FALSE(worker.Started());
    bool ended = false;
    worker.OnTerminate = [&](_thread* t) {
        EXPECT_TRUE(IsWindowThread());
        EXPECT_EQ(t, &worker);
        ended = true;
    };
    worker.Resume();
    // The window thread waits here while the worker needs that same thread for its call. The wait
    // therefore has to serve the call, and it also runs OnTerminate before it returns; otherwise
    // this would hang or the last check would fail.
    worker.WaitFor();
    EXPECT_TRUE(worker.Finished());
    EXPECT_EQ(worker.value, 42);
    EXPECT_TRUE(ended);
}

TEST(Thread, DestroyingWhileTheWorkerCallsInDoesNotDeadlock)
{
    // Repeated because the worker is at a different point of its loop each time it is deleted.
    for (int round = 0; round < 20; ++round) {
        auto* worker = new Reporter;
        bool ended = false;
        worker->OnTerminate = [&](_thread*) { ended = true; };
        worker->Resume();
        // Let some calls through the event loop first.
        QElapsedTimer t;
        t.start();
        while (worker->delivered < 3 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_GE(worker->delivered.load(), 3);
        delete worker;  // the window thread waits; the worker is mid-call
        // OnTerminate has run by the time delete returns, so its reference to the local flag is
        // not used later.
        EXPECT_TRUE(ended);
    }
}

TEST(Thread, NeverStartedWorkerEndsOnDestruction)
{
    auto* worker = new Reporter;
    bool ended = false;
    worker->OnTerminate = [&](_thread*) { ended = true; };
    delete worker;  // its work never runs
    // OnTerminate belongs to a thread that ran, so a worker that was never resumed does not report
    // an end.
    EXPECT_FALSE(ended);
}

TEST(Thread, CallsGiveUpOnceTerminationIsRequested)
{
    Reporter worker;
    worker.Resume();
    // The window thread serves nothing here; the worker's first call blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(worker.delivered.load(), 0);
    // Only asks the worker to end. That alone must release the blocked call, because the loop
    // below sleeps and processes no events.
    worker.Terminate();
    const auto start = std::chrono::steady_clock::now();
    while (worker.refused.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(worker.refused.load(), 1);
    worker.WaitFor();
    EXPECT_FALSE(worker.wrongThread.load());
}

TEST(Thread, FreeOnTerminate)
{
    std::atomic<bool> ended{false};
    auto* worker = new OneShot;
    // The worker now owns itself. Once it has been resumed the pointer must not be used again, so
    // the test watches its own flag.
    worker->FreeOnTerminate = true;
    worker->OnTerminate = [&](_thread*) { ended = true; };
    worker->Resume();
    QElapsedTimer t;
    t.start();
    while (!ended && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(ended);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // it deletes itself (ASan checks)
}

TEST(Sync, MutexIsReentrantAndOwned)
{
    MUTEX m = nullptr;
    // The lock count in this test goes 1, 2 with the two locks, then 1 and 0 with the owner's two
    // unlocks. The other thread gets in only at 0.
    ASSERT_EQ(MutexCreate(m), _OK);
    EXPECT_EQ(MutexLock(m), _OK);
    EXPECT_EQ(MutexLock(m), _OK);  // the owner may lock again
    _result foreign = _OK;
    std::thread([&] { foreign = MutexUnlock(m); }).join();
    EXPECT_EQ(foreign, _ERROR);  // only the owner unlocks
    std::atomic<bool> gotIt{false};
    std::thread other([&] {
        Discard(MutexLock(m), "checked through its effect below");
        gotIt = true;
        Discard(MutexUnlock(m), "checked through its effect below");
    });
    // Gives the other thread time to block in its lock, so that the check after the first unlock
    // means something.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(MutexUnlock(m), _OK);
    EXPECT_FALSE(gotIt.load());  // still held once
    EXPECT_EQ(MutexUnlock(m), _OK);
    // Joining before the last unlock would hang, since the other thread is waiting for this mutex.
    other.join();
    EXPECT_TRUE(gotIt.load());
    EXPECT_EQ(MutexUnlock(m), _ERROR);  // not locked at all
    EXPECT_EQ(MutexDestroy(m), _OK);

    EXPECT_EQ(MTX_Lock(nullptr), _ERROR);
    CRITICAL_SECTION cs = nullptr;
    ASSERT_EQ(MTX_Create(cs), _OK);
    EXPECT_EQ(MTX_Lock(cs), _OK);
    EXPECT_EQ(MTX_Unlock(cs), _OK);
    EXPECT_EQ(MTX_Destroy(cs), _OK);
}

TEST(Sync, GuardsHoldUntilTheirScopeEnds)
{
    MUTEX m = nullptr;
    ASSERT_EQ(MutexCreate(m), _OK);
    CRITICAL_SECTION cs = nullptr;
    ASSERT_EQ(MTX_Create(cs), _OK);
    // Takes both guards and leaves either at once or at the end. Each unlock inside is paired with
    // a lock, so the guards still have one lock each to release.
    const auto holdAndLeave = [&](bool early) {
        const MutexGuard mutexHeld(m);
        const SectionGuard sectionHeld(cs);
        if (early)
            return;
        // Held by this thread: unlocking and locking again succeed.
        EXPECT_EQ(MutexUnlock(m), _OK);
        EXPECT_EQ(MutexLock(m), _OK);
        EXPECT_EQ(MTX_Unlock(cs), _OK);
        EXPECT_EQ(MTX_Lock(cs), _OK);
    };
    // The normal end and the early return must both release what the guards hold.
    for (bool early : {false, true}) {
        holdAndLeave(early);
        // Released on the way out: nothing is left to unlock.
        EXPECT_EQ(MutexUnlock(m), _ERROR) << early;
        EXPECT_EQ(MTX_Unlock(cs), _ERROR) << early;
    }
    EXPECT_EQ(MutexDestroy(m), _OK);
    EXPECT_EQ(MTX_Destroy(cs), _OK);
}

TEST(Sync, ManualResetEvent)
{
    EVENT e = nullptr;
    ASSERT_EQ(EventCreate(e), _OK);
    std::atomic<int> woken{0};
    const auto waiter = [&] {
        Discard(EventWait(e), "the count of woken waiters is checked");
        ++woken;
    };
    std::thread a(waiter), b(waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(woken.load(), 0);
    // One signal must wake both waiters, and the event stays signalled until it is reset, so a
    // later wait returns at once.
    EXPECT_EQ(EventSignal(e), _OK);
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(EventWait(e), _OK);  // stays signalled
    EXPECT_EQ(EventReset(e), _OK);
    EXPECT_EQ(EventDestroy(e), _OK);
}
