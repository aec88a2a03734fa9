/*
 * Answers questions about the Linux machine and its user, sets priority and CPU affinity of
 * processes, starts programs and converts date formats. The functions keep no state between calls;
 * several read kernel data below the common root kProcRoot, and on failure they give an empty or
 * default value or an error result. Priority and affinity are both applied thread by thread over
 * the list from TasksOf. RunProgram only splits a command line; RunProgramArgs does the work and
 * leaves the cause of a failure in errno.
 */
#include "qm_system.h"

#include "qm_format.h"
#include "qm_trace.h"

#include "kernel_facts.h"

#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <cerrno>
#include <cpuid.h>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sorvane {

// --- operating system -------------------------------------------------------

int GetOsClass() { return 11; }

// GetOsClass returns 11, which gives WinXP here. The limit 13 is the last index of the 14 names
// and has to change with the table.
QString OsClassName(int osClass)
{
    static const char* const names[] = {"Win95",  "Win95 OSR",   "Win95 OSR2", "Win95 clone",   "Win98",
                                        "Win98 SE", "WinME",     "WinNT",      "WinNT clone",   "Win2000",
                                        "Win2000 clone", "WinXP", "Win32 Unknown", "Win32 Unknown"};
    if (osClass < 0 || osClass > 13)
        return QStringLiteral("Win32 Unknown");
    return QString::fromLatin1(names[osClass]);
}

QString OsNameFrom(const QByteArray& osRelease, const QString& release, const QString& machine)
{
    QString pretty;
    for (const QByteArray& line : osRelease.split('\n')) {
        if (!line.startsWith("PRETTY_NAME="))
            continue;
        // 12 is the length of PRETTY_NAME=. One matching pair of quotes is removed; the size test
        // keeps a lone quote from counting as both ends. If the key is repeated, the last line
        // wins.
        QByteArray value = line.mid(12).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        pretty = QString::fromUtf8(value);
    }
    if (pretty.isEmpty())
        pretty = QStringLiteral("Linux");
    // Pretty name "Some Linux 12", release 6.1.0 and machine x86_64 give "Some Linux 12 6.1.0
    // (x86_64)".
    return Format(u"%s %s (%s)", pretty, release, machine);
}

QString GetOsName()
{
    QFile file(QStringLiteral("/etc/os-release"));
    // The second path is tried only when the first does not open. If neither does, OsNameFrom gets
    // no bytes and uses its default name.
    if (!file.open(QIODevice::ReadOnly)) {
        file.setFileName(QStringLiteral("/usr/lib/os-release"));
        (void)file.open(QIODevice::ReadOnly);
    }
    utsname names{};
    uname(&names);
    return OsNameFrom(file.isOpen() ? file.readAll() : QByteArray(), QString::fromUtf8(names.release),
                      QString::fromUtf8(names.machine));
}

// --- processors and memory ----------------------------------------------------

int GetCpuCount()
{
    // Counts the processors online now. sysconf gives -1 on failure, which becomes 1, so the
    // result is at least 1.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

QString CpuidBrand()
{
    unsigned a, b, c, d;
    // Leaf 0x80000000 reports the highest extended leaf. The brand text is spread over 0x80000002
    // to 0x80000004, so a processor with a lower limit has none.
    if (!__get_cpuid(0x80000000, &a, &b, &c, &d) || a < 0x80000004)
        return QString();
    unsigned words[12];
    for (unsigned leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002 + leaf, &words[leaf * 4], &words[leaf * 4 + 1], &words[leaf * 4 + 2], &words[leaf * 4 + 3]);
    char brand[49];
    // Three leaves of four registers make 12 words, 48 bytes. The text may fill them all, hence
    // the 49th byte for the terminator.
    std::memcpy(brand, words, 48);
    brand[48] = 0;
    return QString::fromLatin1(brand);
}

QString CpuName()
{
    const QString name = CpuidBrand().trimmed();
    return name.isEmpty() ? QString::fromStdString(CpuModelName(kProcRoot)) : name;
}

// The pointers to members choose which two fields are returned, so one reader serves both physical
// memory and swap.
static MemoryFigures Figures(int64_t MeminfoFields::*available, int64_t MeminfoFields::*total)
{
    MeminfoFields fields;
    ReadMeminfo(kProcRoot, fields);  // an unreadable file leaves the figures at 0
    return {double(fields.*available), double(fields.*total)};
}

MemoryFigures GetPhysicalMemory() { return Figures(&MeminfoFields::Available, &MeminfoFields::Total); }
MemoryFigures GetPageFileMemory() { return Figures(&MeminfoFields::SwapFree, &MeminfoFields::SwapTotal); }

// -1000 lies outside the nice range of -20 to 19, so SetProcessPriority can tell an unknown class
// from a real value.
int NiceOfPriorityClass(int priorityClass)
{
    switch (priorityClass) {
    case 0: return -20;
    case 1: return -10;
    case 2: return 0;
    case 3: return 19;
    default: return -1000;
    }
}

// On Linux the nice value belongs to each thread, so setting it for the pid alone would leave the
// other threads as they were. A refusal stops the walk, and threads already changed keep the new
// value.
_result SetProcessPriority(pid_t pid, int priorityClass)
{
    const int nice = NiceOfPriorityClass(priorityClass);
    if (nice == -1000)
        return _ERROR;
    const std::vector<int> tids = TasksOf(kProcRoot, int(pid));
    if (tids.empty())
        return _ERROR;
    for (int tid : tids) {
        // A thread may end while we walk the list; only a refusal counts.
        if (setpriority(PRIO_PROCESS, id_t(tid), nice) != 0 && errno != ESRCH) {
            Trace(11, u"SetProcessPriority(%d, %d): %s", int(pid), priorityClass, strerror(errno));
            return _ERROR;
        }
    }
    return _OK;
}

// Bit n of the mask stands for CPU n: 0x5 allows CPUs 0 and 2. The result is 1 for success and 0
// for failure, which includes an empty mask and a process without listed threads.
int SetAffinity(pid_t pid, uint64_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (uint64_t(1) << cpu))
            CPU_SET(cpu, &set);
    const std::vector<int> tids = TasksOf(kProcRoot, int(pid));
    if (tids.empty() || CPU_COUNT(&set) == 0)
        return 0;
    for (int tid : tids)
        if (sched_setaffinity(tid, sizeof set, &set) != 0 && errno != ESRCH)
            return 0;
    return 1;
}

std::pair<_result, int> GetGuiObjects(pid_t, int) { return {_ERROR, 0}; }

// The cast to 32 bits makes the count wrap after 2^32 ms, about 49.7 days. Unsigned subtraction
// still gives the right distance across one wrap: 5 - 4294967290 is 11.
uint32_t GetTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

// --- names, addresses, folders ----------------------------------------------

QString UserName()
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 with a null result when the user has no entry, so both have to be
    // tested.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name).left(255);
}

static QString HostName()
{
    char name[256] = {};
    // A name cut to fit may come without a terminator. Passing one byte less than the zeroed
    // buffer keeps the last byte 0.
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

QString ComputerName() { return HostName().section(u'.', 0, 0).left(255); }

// Takes what follows the first dot of the canonical name: box.example.org gives example.org. If
// the lookup fails, the plain host name is used instead, which may hold a domain itself. The
// lookup may ask name servers and block meanwhile.
std::pair<_result, QString> UserDomain()
{
    const QByteArray host = HostName().toLocal8Bit();
    if (host.isEmpty())
        return {_ERROR, QString()};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    QString canonical = QString::fromLocal8Bit(host);
    if (getaddrinfo(host.constData(), nullptr, &hints, &result) == 0 && result) {
        if (result->ai_canonname)
            canonical = QString::fromLocal8Bit(result->ai_canonname);
        freeaddrinfo(result);
    }
    const qsizetype dot = canonical.indexOf(u'.');
    // A name without a dot, or with its first dot at the very end, has no domain.
    if (dot < 0 || dot + 1 >= canonical.size())
        return {_ERROR, QString()};
    return {_OK, canonical.mid(dot + 1)};
}

// Collects the IPv4 addresses of interfaces that are up and not loopback. Each one is followed by
// a comma, the last too; list, when given, is appended to and not cleared.
QString HostAddresses(QStringList* list)
{
    QString all;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return all;
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before the
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            continue;
        const QString address = QString::fromLatin1(text);
        all += address + u',';
        if (list)
            list->append(address);
    }
    freeifaddrs(interfaces);
    return all;
}

QString TempFolder()
{
    QString folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString ProgramPath() { return QString::fromLocal8Bit(ExecutablePath(kProcRoot)); }

// --- starting programs --------------------------------------------------------

std::pair<_result, pid_t> RunProgramArgs(const QStringList& argv)
{
    if (argv.isEmpty() || argv.front().isEmpty()) {
        errno = ENOENT;
        return {_ERROR, 0};
    }
    // Everything the children need is prepared before fork: after it only
    // async-signal-safe calls are made.
    std::vector<QByteArray> storage;
    storage.reserve(size_t(argv.size()));
    for (const QString& a : argv)
        storage.push_back(a.toLocal8Bit());
    // The pointers lead into the buffers of storage, so storage must stay unchanged until exec.
    std::vector<char*> args;
    for (QByteArray& a : storage)
        args.push_back(a.data());
    args.push_back(nullptr);

    int report[2];
    // O_CLOEXEC closes the program's write end when exec succeeds. The end of the pipe is
    // therefore the sign of success.
    if (pipe2(report, O_CLOEXEC) != 0)
        return {_ERROR, 0};

    const pid_t child = fork();
    if (child < 0) {
        const int e = errno;
        close(report[0]);
        close(report[1]);
        errno = e;
        return {_ERROR, 0};
    }
    if (child == 0) {
        // The middle process starts the program and ends at once, so the
        // program is adopted by init (or the session's subreaper).
        close(report[0]);
        const pid_t grandchild = fork();
        if (grandchild < 0) {
            const int e = errno;
            const int64_t message[2] = {-1, e};
            (void)!write(report[1], message, sizeof message);
            _exit(1);
        }
        if (grandchild == 0) {
            // A session of its own detaches the program from the caller's terminal and process
            // group.
            setsid();
            // Returns only on failure, so the lines after it are the error path.
            execvp(args[0], args.data());
            const int64_t message[2] = {-1, errno};
            (void)!write(report[1], message, sizeof message);
            _exit(127);
        }
        const int64_t message[2] = {grandchild, 0};
        (void)!write(report[1], message, sizeof message);
        _exit(0);
    }
    // The parent has to give up its own write end, or the second read would never see the end of
    // the pipe.
    close(report[1]);
    int status = 0;
    // Reaps the middle process so that no zombie is left. Its message was written before it ended,
    // so the first read below does not have to wait for it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // First message: the program's pid (or a fork failure); a second message
    // arrives only when exec failed, else the pipe closes on exec.
    int64_t first[2] = {-1, EIO};
    int64_t second[2] = {0, 0};
    ssize_t n = read(report[0], first, sizeof first);
    bool execFailed = false;
    if (n == ssize_t(sizeof first) && first[0] > 0) {
        ssize_t m;
        while ((m = read(report[0], second, sizeof second)) < 0 && errno == EINTR) {
        }
        execFailed = m == ssize_t(sizeof second);
    }
    close(report[0]);
    // If the program cannot be found, its {-1, ENOENT} may arrive before or after the middle
    // process's message. Arriving first, it is caught here; arriving second, it sets execFailed.
    // Either way errno becomes ENOENT.
    if (n != ssize_t(sizeof first) || first[0] <= 0) {
        errno = int(first[1]);
        return {_ERROR, 0};
    }
    if (execFailed) {
        errno = int(second[1]);
        return {_ERROR, 0};
    }
    return {_OK, pid_t(first[0])};
}

std::pair<_result, pid_t> RunProgram(const QString& commandLine)
{
    // No shell is involved: quotes group words, but pipes, redirections and variables are passed
    // on as plain arguments.
    return RunProgramArgs(QProcess::splitCommand(commandLine));
}

// --- dates ----------------------------------------------------------------------

QString ToDatePattern(const QString& format)
{
    static const struct {
        char16_t code;
        const char* pattern;
    } codes[] = {
        {u'%', "%"},       {u'a', "ddd"},      {u'A', "dddd"},  {u'b', "mmm"},      {u'B', "mmmm"},  {u'c', "ddddd"},
        {u'C', "dddddd"},  {u'd', "dd"},       {u'D', "mm/dd/y"}, {u'e', " d"},     {u'G', "yyyy"},  {u'g', "yy"},
        {u'H', "hh"},      {u'h', "mmm"},      {u'I', "ahh"},   {u'k', " h"},       {u'M', "nn"},    {u'l', " ah"},
        {u'R', "hh:nn"},   {u'm', "mm"},       {u'S', "ss"},    {u'x', "m/dd/y"},   {u'T', "hh:nn:ss"}, {u'y', "yy"},
        {u'X', "hh:nn:ss"}, {u'Y', "yyyy"},
    };
    // Text between the codes is wrapped in double quotes so that its letters are not read as
    // pattern letters. quoted tells whether such a run is open: "%d.%m.%Y" becomes dd"."mm"."yyyy,
    // and "at %H" becomes "at "hh.
    QString out;
    out.reserve(format.size() + 16);
    bool quoted = false;
    for (qsizetype k = 0; k < format.size(); ++k) {
        const QChar c = format[k];
        if (c == u'%') {
            if (quoted) {
                out += u'"';
                quoted = false;
            }
            // Steps on to the code letter. A lone % at the end of the format is dropped, and the
            // open run has already been closed above.
            if (++k >= format.size())
                break;
            for (const auto& entry : codes)
                if (entry.code == format[k].unicode()) {
                    out += QLatin1String(entry.pattern);
                    break;
                }
            // Codes without a pattern (n, p, r, t and others) are dropped.
            continue;
        }
        if (c == u'"') {
            // A double quote cannot stand inside a double-quoted run.
            if (quoted) {
                out += u'"';
                quoted = false;
            }
            // A double quote is put in single quotes instead, and the next ordinary character
            // opens a new double-quoted run.
            out += QLatin1String("'\"'");
            continue;
        }
        if (!quoted) {
            out += u'"';
            quoted = true;
        }
        out += c;
    }
    if (quoted)
        out += u'"';
    return out;
}

} // namespace sorvane
