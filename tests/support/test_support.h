// Helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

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

} // namespace sorvane::test
