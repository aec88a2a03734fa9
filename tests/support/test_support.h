// Helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace sorvane::test
