// sorvanectl: checks a command line meant for the engine, explains errors
// with a usage screen, and starts sorvaned with the normalised arguments.
//
// The engine receives one argument per accepted flag, so a value with blanks
// stays one value. It is looked for in the launcher's own folder, then in
// PATH (never in the current folder). Exit codes: 0 started or help shown,
// 1 a usage error, 2 the engine could not be started.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace sorvane {

struct LauncherResult {
    int exitCode = 0;
    QString output;            // everything written, lines ending in "\n"
    QStringList engineArgs;    // the engine's arguments after its name
    bool startEngine = false;  // the check passed and the engine should start
};

// The check: banner, messages and usage screen, and the engine arguments.
LauncherResult CheckLauncherArguments(const QStringList& arguments);

// Where the engine program is: beside the launcher, else in PATH.
QString FindEngine(const QString& launcherFolder, const QString& path);

// The whole program: check, then start the engine and report.
int RunLauncher(int argc, char** argv);

} // namespace sorvane
