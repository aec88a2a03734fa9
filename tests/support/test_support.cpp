/*
 * Gives tests their scratch files, forked children and a network of their own. The folders come
 * from environment variables, and ScratchDir is the base for each file written here. A child from
 * StartBusyChild runs until EndChild kills and reaps it, while ExitCodeOfChild waits for its child
 * itself. EnterPrivateNetwork has to come before BringLoopbackUp, which works on the namespace the
 * process is in.
 */
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::test {

QString ScratchDir() { return qEnvironmentVariable("SORVANE_TEST_SCRATCH"); }

QString WriteScratchFile(const QString& relativePath, const QByteArray& contents)
{
    const QString path = ScratchDir() + u'/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(contents);
    return path;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString BinDir() { return qEnvironmentVariable("SORVANE_BIN_DIR"); }
QString SourceDir() { return qEnvironmentVariable("SORVANE_SOURCE_DIR"); }

pid_t StartBusyChild(int cpu)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
    // The volatile keeps the compiler from dropping the endless count.
    volatile unsigned spin = 0;
    for (;;)
        spin = spin + 1;
}

void EndChild(pid_t child)
{
    // kill would take 0 for the whole process group and -1 for every process it may signal.
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

int ExitCodeOfChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    // _exit skips the exit handlers and the buffered output copied from the parent.
    if (child == 0)
        _exit(body());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool EnterPrivateNetwork() { return unshare(CLONE_NEWNET) == 0; }

bool BringLoopbackUp()
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    bool up = ioctl(s, SIOCGIFFLAGS, &lo) == 0;
    // Added to the flags just read, so the others stay set.
    lo.ifr_flags |= IFF_UP;
    up = up && ioctl(s, SIOCSIFFLAGS, &lo) == 0;
    close(s);
    return up;
}

} // namespace sorvane::test
