/*
 * Writes a small imitation of the kernel's proc and sys trees below a root folder, so that the
 * provider can be fed known numbers. The constructor lays out the folders, and the Set methods
 * turn tables or ready text into files through WriteFile. Each call replaces the whole content of
 * its main file, so a caller passes the full table again to change one value. Process and
 * block-device methods also create the links and folders that the real trees have.
 */
#include "perf_fixture.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace sorvane {

namespace fs = std::filesystem;

// Creates the folders even if no file is written to them later. Files already below the root are
// left alone, and a folder that cannot be created throws.
PerfFixture::PerfFixture(std::string root) : root_(std::move(root))
{
    for (const char* folder : {"proc/self", "proc/net", "proc/sysvipc", "sys/block", "sys/class/net", "sys/dev/block", "shm"})
        fs::create_directories(root_ + "/" + folder);
}

PerfRoots PerfFixture::Roots() const { return PerfRoots{root_ + "/proc", root_ + "/sys", root_ + "/shm"}; }

void PerfFixture::WriteFile(const std::string& relativePath, std::string_view text)
{
    const std::string path = root_ + "/" + relativePath;
    fs::create_directories(fs::path(path).parent_path());
    // O_TRUNC empties the existing file instead of putting a new one in its place, so a descriptor
    // that is already open sees the new text. Until the loop below is done a reader can find the
    // file short, so change files between reads and not during one. If the file cannot be opened,
    // the call returns without a report.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write call may take only part of the text, so the loop goes on from where it stopped. An
    // error ends it and leaves the file short.
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n <= 0)
            break;
        at += std::size_t(n);
    }
    ::close(fd);
}

void PerfFixture::SetStat(std::span<const FixtureCpu> cpus, const FixtureSystem& system)
{
    // The kernel's first line holds the sums over all processors, so they are worked out here and
    // cannot disagree with the single lines.
    FixtureCpu all;
    for (const FixtureCpu& c : cpus) {
        all.User += c.User;
        all.Nice += c.Nice;
        all.System += c.System;
        all.Idle += c.Idle;
        all.Iowait += c.Iowait;
        all.Irq += c.Irq;
        all.Softirq += c.Softirq;
        all.Steal += c.Steal;
    }
    std::string text;
    char line[256];
    const auto cpuLine = [&](const char* name, const FixtureCpu& c) {
        // The two zeros at the end are the guest columns. Eight numbers of 20 digits still fit
        // into the buffer.
        std::snprintf(line, sizeof line, "%s %llu %llu %llu %llu %llu %llu %llu %llu 0 0\n", name, (unsigned long long)c.User,
                      (unsigned long long)c.Nice, (unsigned long long)c.System, (unsigned long long)c.Idle,
                      (unsigned long long)c.Iowait, (unsigned long long)c.Irq, (unsigned long long)c.Softirq,
                      (unsigned long long)c.Steal);
        text += line;
    };
    // The blank in the name and the one in the format give the two blanks that the kernel puts
    // after "cpu".
    cpuLine("cpu ", all);
    for (const FixtureCpu& c : cpus) {
        char name[16];
        std::snprintf(name, sizeof name, "cpu%d", c.Number);
        cpuLine(name, c);
    }
    // The first number after "intr" is the total, followed by counts of single interrupts, which
    // stay 0. The boot time is fixed, so the text depends only on the arguments.
    std::snprintf(line, sizeof line,
                  "intr %llu 0 0\nctxt %llu\nbtime 1700000000\nprocesses %llu\nprocs_running %llu\nprocs_blocked %llu\n"
                  "softirq 0 0 0\n",
                  (unsigned long long)system.Interrupts, (unsigned long long)system.ContextSwitches,
                  (unsigned long long)system.Forks, (unsigned long long)system.Running, (unsigned long long)system.Blocked);
    text += line;
    WriteFile("proc/stat", text);
}

void PerfFixture::SetLoadavg(std::string_view text) { WriteFile("proc/loadavg", text); }
void PerfFixture::SetMeminfo(std::string_view text) { WriteFile("proc/meminfo", text); }
void PerfFixture::SetVmstat(std::string_view text) { WriteFile("proc/vmstat", text); }
void PerfFixture::SetMountinfo(std::string_view text) { WriteFile("proc/self/mountinfo", text); }

void PerfFixture::SetSwaps(std::span<const FixtureSwap> swaps)
{
    std::string text = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
    char line[512];
    for (const FixtureSwap& s : swaps) {
        // Size and used space are in kilobytes, as in the kernel's file. A path must leave room
        // for the other columns in the buffer, since a line that is cut loses its newline.
        std::snprintf(line, sizeof line, "%-40s\tfile\t\t%llu\t\t%llu\t\t-2\n", s.Path.c_str(), (unsigned long long)s.SizeKb,
                      (unsigned long long)s.UsedKb);
        text += line;
    }
    WriteFile("proc/swaps", text);
}

void PerfFixture::SetDisks(std::span<const FixtureDisk> disks)
{
    std::string text;
    char line[512];
    for (const FixtureDisk& d : disks) {
        // major minor name reads merged sectors ms writes merged sectors ms in-flight io-ms weighted-ms (and 6 more)
        std::snprintf(line, sizeof line, "%4u %7u %s %llu 0 %llu 0 %llu 0 %llu 0 %llu %llu %llu 0 0 0 0 0 0\n", d.Major, d.Minor,
                      d.Name.c_str(), (unsigned long long)d.Reads, (unsigned long long)d.ReadSectors,
                      (unsigned long long)d.Writes, (unsigned long long)d.WriteSectors, (unsigned long long)d.InFlight,
                      (unsigned long long)d.IoMs, (unsigned long long)d.WeightedMs);
        text += line;
        // The vendor file is there only to make the device folder exist, which marks the disk as
        // physical. A later call with Physical false does not remove that folder.
        if (d.Physical)
            WriteFile("sys/block/" + d.Name + "/device/vendor", "fixture\n");
    }
    WriteFile("proc/diskstats", text);
}

void PerfFixture::SetInterfaces(std::span<const FixtureInterface> interfaces)
{
    std::string text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n";
    char line[512];
    for (const FixtureInterface& n : interfaces) {
        // Each direction has eight columns, of which the first four are filled and the rest are 0.
        // The speed is not part of this file in the kernel either, so it goes to its own file
        // below.
        std::snprintf(line, sizeof line, "%6s: %llu %llu %llu %llu 0 0 0 0 %llu %llu %llu %llu 0 0 0 0\n", n.Name.c_str(),
                      (unsigned long long)n.RxBytes, (unsigned long long)n.RxPackets, (unsigned long long)n.RxErrors,
                      (unsigned long long)n.RxDropped, (unsigned long long)n.TxBytes, (unsigned long long)n.TxPackets,
                      (unsigned long long)n.TxErrors, (unsigned long long)n.TxDropped);
        text += line;
        WriteFile("sys/class/net/" + n.Name + "/speed", std::to_string(n.SpeedMbps) + "\n");
    }
    WriteFile("proc/net/dev", text);
}

void PerfFixture::WriteProcess(const FixtureProcess& p)
{
    const std::string folder = "proc/" + std::to_string(p.Pid);
    char stat[1024];
    // Follows the column order of the kernel's stat file. The process id is repeated as process
    // group and session, the columns for children are 0, and the priority column stays 20 whatever
    // the nice value. Resident memory is in pages here, while the peak in the status file is in
    // kB.
    std::snprintf(stat, sizeof stat,
                  "%d (%s) %c %d %d %d 0 -1 4194560 %llu 0 %llu 0 %llu %llu 0 0 20 %d %d 0 %llu %llu %llu "
                  "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
                  p.Pid, p.Comm.c_str(), p.State, p.Ppid, p.Pid, p.Pid, (unsigned long long)p.MinorFaults,
                  (unsigned long long)p.MajorFaults, (unsigned long long)p.UserTicks, (unsigned long long)p.SystemTicks, p.Nice,
                  p.Threads, (unsigned long long)p.StartTicks, (unsigned long long)p.VirtualBytes,
                  (unsigned long long)p.ResidentPages);
    WriteFile(folder + "/stat", stat);
    WriteFile(folder + "/status", "Name:\t" + p.Comm + "\nVmPeak:\t  1000 kB\nVmHWM:\t" + std::to_string(p.PeakKb) + " kB\n");
    WriteFile(folder + "/cmdline", p.Cmdline);

    const std::string exe = root_ + "/" + folder + "/exe";
    std::error_code ignored;
    // A link cannot be created over an existing one, so the old one goes first. With an empty Exe
    // this also removes the link of an earlier call. The target does not have to exist.
    fs::remove(exe, ignored);
    if (!p.Exe.empty())
        fs::create_symlink(p.Exe, exe, ignored);

    const std::string fds = root_ + "/" + folder + "/fd";
    // Emptied first so that the number of entries can also go down: after 5 descriptors, a call
    // with 2 leaves only 0 and 1. The entries are empty files, not links.
    fs::remove_all(fds, ignored);
    fs::create_directories(fds);
    for (int i = 0; i < p.Fds; ++i)
        WriteFile(folder + "/fd/" + std::to_string(i), "");
}

void PerfFixture::RemoveProcess(int pid)
{
    // Removing a process that has no folder does nothing.
    std::error_code ignored;
    fs::remove_all(root_ + "/proc/" + std::to_string(pid), ignored);
}

void PerfFixture::AddBlockDevice(unsigned major, unsigned minor, const std::string& disk, const std::string& partition,
                                 bool removable)
{
    // The removable flag belongs to the disk's folder, also when the link leads to a partition one
    // level below it.
    const std::string diskFolder = "sys/devices/virtual/block/" + disk;
    WriteFile(diskFolder + "/removable", removable ? "1\n" : "0\n");
    // The target is relative to the folder of the link, sys/dev/block, so it stays inside the
    // fixture tree. For 8:1 with disk sda and partition sda1 it is
    // ../../devices/virtual/block/sda/sda1.
    std::string target = "../../devices/virtual/block/" + disk;
    if (!partition.empty()) {
        WriteFile(diskFolder + "/" + partition + "/partition", "1\n");
        target += "/" + partition;
    }
    const std::string link = root_ + "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::error_code ignored;
    // Lets a second call with the same numbers point the link at another device.
    fs::remove(link, ignored);
    fs::create_symlink(target, link, ignored);
}

} // namespace sorvane
