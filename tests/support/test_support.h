// Helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <sys/types.h>

namespace sorvane::test {

// The private scratch folder of this test process (removed at its end).
QString ScratchDir();
// Writes a file below the scratch folder (creating folders) and answers its path.
QString WriteScratchFile(const QString& relativePath, const QByteArray& contents);
QByteArray ReadFile(const QString& path);
// Folder of the built programs (bin/ of the build tree).
QString BinDir();
// Root of the source tree.
QString SourceDir();

// A child process that keeps one processor busy until it is ended with
// EndChild (which also reaps it). Answers -1 when fork fails.
pid_t StartBusyChild(int cpu);
void EndChild(pid_t child);

// Runs body in a forked child and answers its exit code (-1 when the child
// could not run or did not exit by itself). For steps that change the
// process for good, such as a network namespace of its own.
int ExitCodeOfChild(const std::function<int()>& body);
// In a network namespace of its own (unshare), its loopback link brought up;
// false when either step fails. Network namespaces need root.
bool EnterPrivateNetwork();
bool BringLoopbackUp();

} // namespace sorvane::test
