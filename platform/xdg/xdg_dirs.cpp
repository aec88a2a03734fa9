/*
 * Reads the environment afresh on each call and normalises the absolute paths it accepts, falling
 * back to a built-in default for anything else.
 */
#include "xdg_dirs.h"

#include <QDir>

namespace sorvane::xdg {

namespace {

QString AbsoluteOr(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return fallback;
}

QString Home() { return QDir::cleanPath(QDir::homePath()); }

} // namespace

QString ConfigHome() { return AbsoluteOr("XDG_CONFIG_HOME", Home() + QStringLiteral("/.config")); }

QString StateHome() { return AbsoluteOr("XDG_STATE_HOME", Home() + QStringLiteral("/.local/state")); }

QString FirstConfigDir()
{
    // With "etc::/opt/xdg/:/srv/xdg" the relative "etc" is passed over, the empty part is skipped
    // and "/opt/xdg" is returned.
    const QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        if (QDir::isAbsolutePath(dir))
            return QDir::cleanPath(dir);
    }
    return QStringLiteral("/etc/xdg");
}

} // namespace sorvane::xdg
