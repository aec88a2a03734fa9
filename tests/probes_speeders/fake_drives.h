// Drives whose answers a test sets, and a gate that holds the queries made
// by workers (a drive that does not answer yet). A query on the window
// thread is never held: it is counted, so a test can show that a drive with
// a worker is never asked there.
#pragma once

#include "qm_drives.h"
#include "qm_thread.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sorvane::test {

class FakeDrives {
public:
    DriveSpace Query(const std::string& mountPoint)
    {
        std::unique_lock guard(lock_);
        if (IsWindowThread()) {
            ++windowThreadQueries_;
        } else {
            ++inside_;
            changed_.notify_all();
            changed_.wait(guard, [this] { return !held_; });
            --inside_;
            ++workerQueries_;
        }
        const auto found = spaces_.find(mountPoint);
        return found == spaces_.end() ? DriveSpace{} : found->second;
    }

    void Set(const std::string& mountPoint, double free, double total)
    {
        std::lock_guard guard(lock_);
        spaces_[mountPoint] = DriveSpace{true, free, total};
    }
    // The drive stops answering.
    void Fail(const std::string& mountPoint)
    {
        std::lock_guard guard(lock_);
        spaces_.erase(mountPoint);
    }
    void Hold()
    {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    void Open()
    {
        std::lock_guard guard(lock_);
        held_ = false;
        changed_.notify_all();
    }
    // Waits until a worker is held inside a query.
    bool WaitUntilInside()
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [this] { return inside_ > 0; });
    }
    int WindowThreadQueries()
    {
        std::lock_guard guard(lock_);
        return windowThreadQueries_;
    }
    int WorkerQueries()
    {
        std::lock_guard guard(lock_);
        return workerQueries_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, DriveSpace> spaces_;
    bool held_ = false;
    int inside_ = 0;
    int windowThreadQueries_ = 0;
    int workerQueries_ = 0;
};

// The query of a drive speeder over fake drives; every copy shares them.
inline DriveSpaceQuery QueryOf(const std::shared_ptr<FakeDrives>& drives)
{
    return [drives](const std::string& mountPoint) { return drives->Query(mountPoint); };
}

// Serves the workers' calls to the window thread until done() holds (at
// most 10 seconds); answers done().
template <class Done>
bool ServeUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        ServeWindowThreadCalls();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace sorvane::test
