// Facts about the machine, program start, the date pattern conversion.
// The kernel files behind the facts are read by platform/procfs
// (kernel_facts.h); size and rate texts are in qm_units.h, synchronisation
// and the worker base in qm_thread.h.
#pragma once

#include "qm_core.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <sys/types.h>
#include <utility>

namespace sorvane {

// --- operating system -------------------------------------------------------

// The classes of the Windows versions the settings and catalogue speak of.
// Linux answers 11: the full feature set (performance data, layered windows,
// the back colour as colour key).
int GetOsClass();
QString OsClassName(int osClass);
inline bool IsNtFamily() { return GetOsClass() > 6; }
inline bool Is9xFamily() { return GetOsClass() < 7; }

// "<PRETTY_NAME> <kernel release> (<machine>)", e.g.
// "Debian GNU/Linux 12 (bookworm) 6.1.0-26-amd64 (x86_64)".
QString GetOsName();
// The same from the text of an os-release file and the uname fields.
QString OsNameFrom(const QByteArray& osRelease, const QString& release, const QString& machine);

// --- processors and memory ----------------------------------------------------

int GetCpuCount();   // online processors
QString CpuName();   // the CPUID brand string, else /proc/cpuinfo's model name
// The CPUID brand string as the processor holds it (blank padded); empty
// when the processor has none.
QString CpuidBrand();

struct MemoryFigures {
    double available = 0;
    double total = 0;
};
MemoryFigures GetPhysicalMemory();  // MemAvailable / MemTotal
MemoryFigures GetPageFileMemory();  // SwapFree / SwapTotal

// Priority classes 0 real-time, 1 high, 2 normal, 3 idle as nice values
// applied to every thread of the process; anything else and refusals _ERROR.
_result SetProcessPriority(pid_t pid, int priorityClass);
int NiceOfPriorityClass(int priorityClass);  // -1000 for an invalid class
// Pins every thread of the process to the processors of the mask; 1 on
// success, 0 on failure.
int SetAffinity(pid_t pid, uint64_t mask);
// GDI and USER object counts do not exist on Linux: (_ERROR, 0).
std::pair<_result, int> GetGuiObjects(pid_t pid, int kind);

// Milliseconds of CLOCK_MONOTONIC as a 32-bit counter; unsigned differences
// of two readings survive the wrap-around.
uint32_t GetTickCount();

// --- names, addresses, folders ----------------------------------------------

QString UserName();      // empty on failure, at most 255 characters
QString ComputerName();  // the host name up to its first dot
// The DNS domain of this host; blocks on name resolution, so callers run it
// off the window thread.
std::pair<_result, QString> UserDomain();
// Every IPv4 address of an interface that is up and not loopback, each
// followed by ","; the list, when given, receives them one by one.
QString HostAddresses(QStringList* list = nullptr);
QString TempFolder();  // $TMPDIR or /tmp, with a trailing "/"
QString ProgramPath();  // the full path of the running program; empty when unknown

// --- starting programs --------------------------------------------------------

// Starts a program detached from this one (it is not our child, so it never
// lingers as a zombie). The first element is the program: with a "/" it is
// used as it is, otherwise it is searched in PATH. Never a shell. On failure
// errno holds the reason.
std::pair<_result, pid_t> RunProgramArgs(const QStringList& argv);
// The same for a command line, split by the usual quoting rules.
std::pair<_result, pid_t> RunProgram(const QString& commandLine);

// --- dates ----------------------------------------------------------------------

// A strftime-like format as a date-time pattern: literal runs in double
// quotes, %d → dd, %Y → yyyy and so on.
QString ToDatePattern(const QString& format);

} // namespace sorvane
