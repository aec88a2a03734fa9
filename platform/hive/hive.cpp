/*
 * Splits key paths, folds names for comparison, builds the two hive paths, and accepts type codes
 * 1 to 4, so that REG_NONE (0) is refused.
 */
#include "hive.h"

#include "xdg_dirs.h"

namespace sorvane {

bool IsHiveType(uint32_t code) { return code >= REG_SZ && code <= REG_DWORD; }

QStringList SplitKeyPath(const QString& key) { return key.split(u'\\', Qt::SkipEmptyParts); }

QString FoldName(const QString& name) { return name.toCaseFolded(); }

QString UserHivePath() { return xdg::ConfigHome() + QStringLiteral("/sorvane/user.hive"); }

QString MachineHivePath() { return xdg::FirstConfigDir() + QStringLiteral("/sorvane/system.hive"); }

} // namespace sorvane
