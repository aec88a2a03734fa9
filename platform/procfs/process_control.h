// Acting on other processes: ending one, and setting the scheduling priority
// and the processors of every one of its threads.
//
// A process is named by its pid and its start time (100 ns since boot, as
// the Process object's "Elapsed Time" counter has it), never by its name or
// its pid alone: a pid is taken again by a later process once the first has
// gone. ProcessHandle makes that safe: it opens a pidfd and then checks the
// start time, so the descriptor refers to exactly the process meant and
// signals through it can never reach a later process with the same pid.
//
// Priority and affinity are per thread on Linux, so they are set for every
// task of the process (threads started afterwards inherit them from the
// thread that starts them). Priority classes keep their four steps; a class
// stands for a nice value. The root of /proc is a parameter, for the readers
// of fixture trees; the actions themselves reach the running system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane {

// Priority classes, by the numbers the process table shows.
enum _priorityclass : int {
    PRIORITY_CLASS_IDLE = 64,
    PRIORITY_CLASS_NORMAL = 32,
    PRIORITY_CLASS_HIGH = 128,
    PRIORITY_CLASS_REALTIME = 256,
};

// The class a nice value falls in (a class is set as the nice value of
// NiceOfPriorityClass in qm_system.h).
int PriorityClassOfNice(int nice);

// A set of processors of any size (bit n: processor n).
class CpuMask {
public:
    CpuMask() = default;
    static CpuMask Single(int cpu);
    // Processors 0 … count − 1.
    static CpuMask First(int count);
    // The kernel's list form: "0-3,6".
    static bool ParseList(const std::string& text, CpuMask& mask);

    void Set(int cpu);
    bool Has(int cpu) const;
    int Count() const;
    bool Empty() const { return Count() == 0; }
    // The lowest processor in the set, -1 for an empty set.
    int Lowest() const;
    bool operator==(const CpuMask& other) const;
    const std::vector<uint64_t>& Words() const { return words_; }

private:
    void Trim();
    std::vector<uint64_t> words_;
};

// The start time of a process (100 ns since boot), 0 when it does not exist.
int64_t ProcessStartTime(const std::string& procRoot, int pid);

// The program file of a process ("" when it cannot be read: gone, another
// user's, a kernel thread).
std::string ProcessExecutable(const std::string& procRoot, int pid);

// The processors a process may run on (a system call: reading the
// process's files could wait on a process that hangs); false when it is gone.
bool ReadAffinity(int pid, CpuMask& mask);

// The processors this system has online.
CpuMask OnlineCpus();

// A pidfd of one process, checked against its start time.
class ProcessHandle {
public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // Opens the process with the pid when it started at startTime; an errno
    // value on failure (ESRCH when the pid is gone or now another process's).
    int Open(const std::string& procRoot, int pid, int64_t startTime);
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    int Pid() const { return pid_; }

    // Sends a signal to the process; 0 or an errno value.
    int Signal(int signal) const;
    // Whether the process has ended (its pidfd is readable), without waiting.
    bool Ended() const;
    // Sets the nice value of every thread; 0 or the first errno value.
    int SetNice(int nice) const;
    // Binds every thread to the processors; 0 or the first errno value.
    int SetAffinity(const CpuMask& cpus) const;
    void Close();

private:
    // Runs act(tid) for every thread; 0 or the first errno value.
    template <class Act>
    int ForEachThread(Act&& act) const;

    std::string procRoot_;
    int fd_ = -1;
    int pid_ = 0;
};

} // namespace sorvane
