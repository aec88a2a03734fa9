/*
 * Checks a command line, rebuilds the accepted flags as engine arguments and starts the engine
 * with them. CheckLauncherArguments only collects text, arguments and an exit code in a
 * LauncherResult and starts nothing itself. RunLauncher acts on that result: if startEngine is set
 * it asks FindEngine for the program and runs it, then prints all the collected output at once. An
 * error or a help request leaves startEngine false, so arguments gathered before it are not used.
 */
#include "launcher.h"

#include "qm_args.h"
#include "qm_error.h"
#include "qm_format.h"
#include "qm_system.h"
#include "qm_version.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace sorvane {

namespace {

// Bounds both the usage list and the -unplug check. It must stay the last index of kSentinelNames,
// which has 21 entries, 0 to 20.
constexpr int kLastSentinelIndex = 20;

const char* const kSentinelNames[] = {
    "Drive",  "CPU",         "Memory", "FSR",   "Audio",  "System", "IP",          "NT",
    "Process", "Alert",      "Log",    "Mail",  "File System", "LAN", "Net", "Kernel",
    "Modem",  "Alarm",       "Motherboard", "Desktop", "Sorvane",
};

QString UsageScreen(const QString& programName)
{
    const QString flag = QStringLiteral("            ");
    // 34 is the flag indent of 12 plus the 22 characters up to the description, so continuation
    // lines align with it.
    const QString more = QString(34, u' ');
    QString text = "Usage: " + programName + " [-flags]\n";
    text += "      flags:\n";
    text += flag + "-logfile=<file>     : sets logfile name\n";
    text += flag + "-trace=<level>      : sets log tracing level\n";
    text += flag + "-td=<options>       : Drive Speeders options\n";
    text += more + "0 - all Drives in own threads\n";
    text += more + "1 - all Drives in in main thread\n";
    text += more + "2 - only Network Drives in own threads\n";
    text += flag + "-docking=<boolean>  : switch on/off docking mode of Sorvane\n";
    text += more + "(default: TRUE)\n";
    text += flag + "-unlink=<name>      : unlinks Speeder from Sorvane session\n";
    text += more + "(see help file for valid names)\n";
    text += flag + "-unplug=<Sentinel>  : unplugs Sentinel\n";
    for (int k = 0; k <= kLastSentinelIndex; ++k)
        text += more + Format(u"%d - %s Sentinel\n", k, kSentinelNames[k]);
    text += flag + "-help               : this screen\n";
    return text;
}

} // namespace

LauncherResult CheckLauncherArguments(const QStringList& arguments)
{
    LauncherResult r;
    r.output = Format(u"Sorvane %s v%s\n\n", SORVANE_CODENAME, SORVANE_VERSION);
    const ParsedInputs parsed = ParseInputs(arguments, QString());
    // Item 0 supplies the program name for the usage screen, so the list must not be empty and the
    // loop below starts at 1.
    const QString programName = parsed.items.front().name;

    if (parsed.result != ARGS_OK) {
        r.output += "ERROR: " + parsed.message + u'\n' + UsageScreen(programName);
        r.exitCode = 1;
        return r;
    }

    bool error = false;
    bool help = false;
    // Records the failure but does not end the loop; a case that should end it also sets stop.
    auto fail = [&](const QString& message) {
        r.output += "ERROR: " + message + u'\n';
        error = true;
    };

    for (size_t k = 1; k < parsed.items.size() && !help; ++k) {
        const _input& item = parsed.items[k];
        bool stop = false;
        switch (item.kind) {
        case INPUT_TRIGGER:
            // Accepted, but adds nothing to the engine's arguments.
            break;
        case INPUT_OPTION:
            if (item.name == "TD") {
                const auto td = ParseInteger(item.value);
                // ParseInteger gives no value for text that is not a number, so that is tested
                // before the range. A value of 1 becomes "-TD:1".
                if (!td || *td < 0 || *td > 2) {
                    fail("Thread Drive options invalid: \"" + item.value + u'"');
                    stop = true;
                } else {
                    r.engineArgs << Format(u"-%s:%d", QStringLiteral("TD"), int(*td));
                }
            } else if (item.name == "UNPLUG") {
                // Each index becomes an argument of its own. For "3,25" the 3 is added as
                // "-UNPLUG=3", then 25 fails the range check.
                for (const QString& piece : item.value.split(u',')) {
                    const auto index = ParseInteger(piece);
                    if (!index) {
                        fail("Sentinel index invalid: \"" + piece + u'"');
                        // Leaves only the list of indexes. stop stays false, so later flags are
                        // still checked and may add their own messages; the recorded error already
                        // prevents the start.
                        break;
                    }
                    if (*index < 0 || *index > kLastSentinelIndex) {
                        fail("Sentinel Index out of range: \"" + piece + u'"');
                        break;
                    }
                    r.engineArgs << "-UNPLUG=" + piece;
                }
            } else if (item.name == "UNLINK") {
                if (item.value.isEmpty()) {
                    fail("Speeder name \"" + item.value + "\" invalid");
                    stop = true;
                } else {
                    r.engineArgs << "-UNLINK=" + item.value;
                }
            } else if (item.name == "DOCKING") {
                // The parsed boolean serves only as a check; the engine gets the text as it was
                // typed.
                bool docking = true;
                if (ParseBoolean(item.value, docking) != _OK) {
                    fail(Format(u"invalid boolean for %s", item.name));
                    stop = true;
                } else {
                    r.engineArgs << "/docking=" + item.value;
                }
            } else {
                fail("invalid option \"" + item.name + u'"');
                stop = true;
            }
            break;
        case INPUT_HELP:
            help = true;
            break;
        case INPUT_TRACE:
            // Any integer passes, with no range check here.
            if (!ParseInteger(item.value)) {
                fail("Debug level \"" + item.value + "\" invalid");
                stop = true;
            } else {
                r.engineArgs << "-TRACE=" + item.value;
            }
            break;
        case INPUT_TRACEFILE:
            if (item.value.isEmpty()) {
                fail(QStringLiteral("invalid logfile name"));
                stop = true;
            } else {
                r.engineArgs << "/logfile=" + item.value;
            }
            break;
        default:
            fail(u'"' + item.name + "\" not supported");
            stop = true;
            break;
        }
        if (stop)
            break;
    }

    // An error outweighs help: an invalid -unplug index followed by a help flag shows the usage
    // screen once and exits with 1.
    if (error || help) {
        r.output += UsageScreen(programName);
        r.exitCode = error ? 1 : 0;
        return r;
    }
    r.startEngine = true;
    return r;
}

// Returns the first match as an absolute path, or an empty string when there is none, which
// RunLauncher treats as not found.
QString FindEngine(const QString& launcherFolder, const QString& path)
{
    const QString name = QStringLiteral("sorvaned");
    const QFileInfo beside(QDir(launcherFolder).filePath(name));
    // Both tests are needed, since a folder of that name usually has the execute permission too.
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    for (const QString& folder : path.split(u':')) {
        // Relative entries (and the empty one) would mean the current folder.
        if (!folder.startsWith(u'/'))
            continue;
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QString();
}

int RunLauncher(int argc, char** argv)
{
    QStringList arguments;
    // Arguments arrive in the locale's encoding; the output is converted back the same way below.
    for (int k = 0; k < argc; ++k)
        arguments << QString::fromLocal8Bit(argv[k]);
    LauncherResult r = CheckLauncherArguments(arguments);
    if (r.startEngine) {
        const QString self = ProgramPath();
        const QString folder = self.isEmpty() ? QString() : QFileInfo(self).absolutePath();
        const QString engine = FindEngine(folder, qEnvironmentVariable("PATH"));
        _result started = _ERROR;
        // Stands as the reason when FindEngine finds nothing and no start is attempted, so the
        // message then reads as a missing file.
        int reason = ENOENT;
        if (!engine.isEmpty()) {
            started = RunProgramArgs(QStringList(engine) + r.engineArgs).first;
            // errno has to be saved here, before later calls can overwrite it.
            reason = errno;
        }
        if (started == _OK) {
            r.output += QStringLiteral("Sorvane engine started\n");
        } else {
            r.output += Format(u"ERROR: could not run Sorvane engine: %s\n", LastErrorText(reason));
            // Replaces the 0 left by the successful check, so a caller can tell a failed start
            // from a usage error.
            r.exitCode = 2;
        }
    }
    const QByteArray bytes = r.output.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return r.exitCode;
}

} // namespace sorvane
