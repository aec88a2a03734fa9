/*
 * Turns a path into a URL and passes it to xdg-open as a single argument; an empty path stops
 * before that with ENOENT.
 */
#include "xdg_open.h"

#include "qm_system.h"

#include <QFileInfo>
#include <QUrl>

#include <cerrno>

namespace sorvane::xdg {

QString OpenerArgument(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

_result OpenWithDesktop(const QString& path)
{
    const QString url = OpenerArgument(path);
    if (url.isEmpty()) {
        errno = ENOENT;
        return _ERROR;
    }
    return RunProgramArgs({QStringLiteral("xdg-open"), url}).first;
}

} // namespace sorvane::xdg
