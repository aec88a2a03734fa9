#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace sorvane::test
