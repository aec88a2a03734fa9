/*
 * Stores typed settings in a hive below a company, application, version and key path, and keeps an
 * autostart desktop entry in step with a run flag. Stores on the same file share one Hive through
 * SharedHive; _lair fetches it on first use in Open, which its reads and writes go through. Reads
 * fall back to the caller's default, writes answer a _result. In _autorun, Load takes the flag
 * from the entry file and Save writes it back, reverting the flag on failure; Mirror then tells
 * the check box.
 */
#include "qm_lair.h"

#include "hive.h"
#include "qm_system.h"
#include "qm_trace.h"
#include "xdg_dirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

// --- shared hives ------------------------------------------------------------

namespace {

// Identity and state of a file: a file that could not be used is tried
// again only once it changed.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;
    // Compares all fields, so a replaced file (new inode) counts as changed just like a rewritten
    // one (size or time).
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const QString& path)
{
    struct stat st {};
    // A path that cannot be examined gives the default stamp with exists == false.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The time is kept in nanoseconds, so two writes within one second can still be told apart.
    return {true, st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// One hive per file for the whole process. A file that cannot be used is not
// tried again while it stays as it was (a locked file would otherwise make
// every store wait again).
struct SharedHiveEntry {
    // Weak, so the stores own the hive: when the last one lets go it is destroyed, and the next
    // SharedHive call opens the file anew.
    std::weak_ptr<Hive> hive;
    bool tried = false;
    bool unusable = false;
    FileStamp stamp;
    QString problem;
};

SharedHiveEntry& SharedHiveFor(_lairplace place)
{
    // References into a std::map stay valid when other entries are added, so SharedHive can hold
    // on to its entry.
    static std::map<QString, SharedHiveEntry> entries;
    return entries[place == LAIR_SYSTEM ? MachineHivePath() : UserHivePath()];
}

} // namespace

std::shared_ptr<Hive> SharedHive(_lairplace place)
{
    SharedHiveEntry& entry = SharedHiveFor(place);
    if (auto hive = entry.hive.lock())
        return hive;
    const QString path = place == LAIR_SYSTEM ? MachineHivePath() : UserHivePath();
    // Only an existing, unchanged file is skipped. If there was no file at the last attempt,
    // opening is tried again on each call.
    if (entry.unusable && entry.stamp.exists && entry.stamp == StampOf(path))
        return nullptr;
    SettingsHiveOpening opening = OpenSettingsHive(path);
    // Stamped after the attempt, so that changes made by the opening itself do not look like a
    // reason to try again.
    entry.stamp = StampOf(path);
    entry.tried = true;
    // The missing hive alone decides this; a problem text is recorded separately and does not mark
    // the file unusable.
    entry.unusable = !opening.hive;
    entry.problem = opening.problem;
    if (!opening.problem.isEmpty())
        Trace(1, u"_lair: the settings hive cannot be written: %s", opening.problem);
    std::shared_ptr<Hive> hive = std::move(opening.hive);
    entry.hive = hive;
    return hive;
}

QString SharedHiveProblem(_lairplace place)
{
    const SharedHiveEntry& entry = SharedHiveFor(place);
    // Asking for the problem does not open anything; before the first attempt the answer is empty.
    return entry.tried ? entry.problem : QString();
}

// --- _lair ---------------------------------------------------------------------

namespace {

// Value decoders: false when the stored type does not fit (read as missing).
bool DecodeString(const HiveValue& v, QString& out)
{
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ)
        return false;
    out = v.text;
    return true;
}

bool DecodeInteger(const HiveValue& v, int& out)
{
    if (v.type != REG_DWORD)
        return false;
    // Undoes the cast of WriteInteger: -1 is stored as 4294967295 and read back as -1.
    out = static_cast<int32_t>(v.dword);
    return true;
}

bool DecodeFloat(const HiveValue& v, double& out)
{
    if (v.type != REG_BINARY || v.bytes.size() != 8)
        return false;
    // The stored bytes are little-endian on any host; the bit pattern is then copied into the
    // double, not converted as a number.
    const quint64 bits = qFromLittleEndian<quint64>(v.bytes.constData());
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

} // namespace

void _lair::SetKey(const QString& key)
{
    key_ = key;
    // Without this reset Open would return early and fellBack_ would still tell of reads under the
    // previous key.
    keyOpen_ = false;
    Open();
}

QString _lair::FullPath() const
{
    // The leading backslash marks the path as absolute for HivePath. With "A", "B", "1" and "K"
    // the result is \Software\A\B\1\K.
    return QStringLiteral("\\Software\\") + company_ + u'\\' + app_ + u'\\' + ver_ + u'\\' + key_;
}

void _lair::Loaded()
{
    keyOpen_ = false;
    LairKeyScope scope(*this);
    // With an empty key FullPath ends in a backslash, so firstRunId_ can be appended directly.
    // firstRun_ also becomes true when the hive cannot be opened.
    key_.clear();
    firstRun_ = !(Open() && hive_->KeyExists(FullPath() + firstRunId_));
}

bool _lair::Open()
{
    // A missing company is not remembered as a failure, so a store can open once it has one. A
    // hive that could not be had sets rootFailed_, and later calls give up at once.
    if (company_.isEmpty() || rootFailed_)
        return false;
    if (keyOpen_)
        return true;
    if (!rootOpened_) {
        // An injected hive takes the place of the shared one and no settings file is opened.
        hive_ = injected_ ? injected_ : SharedHive(place_);
        if (!hive_) {
            rootFailed_ = true;
            return false;
        }
        rootOpened_ = true;
    }
    keyOpen_ = true;
    // Cleared only when a key is newly opened, so the flag covers all reads since the last SetKey.
    fellBack_ = false;
    return true;
}

QString _lair::HivePath(const QString& path) const
{
    // A path starting with a backslash is used as it is; any other is taken below the current key.
    return path.startsWith(u'\\') ? path : FullPath() + u'\\' + path;
}

// out changes only when a value is present and its type fits. The readers rely on this: they put
// the fallback in out beforehand and ignore the answer.
template <class T, class Decode>
bool _lair::TryRead(const QString& name, T& out, Decode decode)
{
    if (Open()) {
        if (const auto value = hive_->ReadValue(FullPath(), name); value && decode(*value, out))
            return true;
    }
    fellBack_ = true;
    return false;
}

bool _lair::TryReadInteger(const QString& name, int& out) { return TryRead(name, out, DecodeInteger); }

QString _lair::ReadString(const QString& name, const QString& fallback)
{
    QString out = fallback;
    TryRead(name, out, DecodeString);
    return out;
}

int _lair::ReadInteger(const QString& name, int fallback)
{
    int out = fallback;
    TryReadInteger(name, out);
    return out;
}

bool _lair::ReadBool(const QString& name, bool fallback)
{
    int out = 0;
    // Any stored number except 0 reads as true.
    return TryReadInteger(name, out) ? out != 0 : fallback;
}

double _lair::ReadFloat(const QString& name, double fallback)
{
    double out = fallback;
    TryRead(name, out, DecodeFloat);
    return out;
}

_result _lair::Write(const QString& name, const HiveValue& value)
{
    if (!Open())
        return _ERROR;
    // Once a batch failed, the rest of it is refused unseen: its first
    // failure and its end tell the story.
    const bool doomedBefore = hive_->BatchDoomed();
    if (!hive_->WriteValue(FullPath(), name, value)) {
        if (!doomedBefore)
            Trace(1, u"_lair.Write(\"%s\\%s\"): %s", FullPath(), name, hive_->ErrorText());
        return _ERROR;
    }
    return _OK;
}

_result _lair::WriteString(const QString& name, const QString& value) { return Write(name, HiveValue::String(value)); }

_result _lair::WriteInteger(const QString& name, int value) { return Write(name, HiveValue::Dword(static_cast<uint32_t>(value))); }

_result _lair::WriteBool(const QString& name, bool value) { return WriteInteger(name, value ? 1 : 0); }

_result _lair::WriteFloat(const QString& name, double value)
{
    quint64 bits = 0;
    // Counterpart of DecodeFloat: 1.0 has the bits 3FF0000000000000 and is stored as the bytes 00
    // 00 00 00 00 00 F0 3F.
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    return Write(name, HiveValue::Binary(bytes));
}

LairFont _lair::ReadFont(const QString& subkey, LairFont& font, const LairFont& fallback)
{
    LairKeyScope scope(*this);
    SetKey(key_ + u'\\' + subkey);
    bool ok = Open();
    if (ok) {
        // Reading stops at the first value that is missing or of the wrong type. Fields read
        // before that are already in font, so use the returned value, which is either complete or
        // the fallback.
        ok = TryRead(QStringLiteral("Name"), font.Name, DecodeString);
        ok = ok && TryReadInteger(QStringLiteral("Size"), font.Size);
        ok = ok && TryReadInteger(QStringLiteral("Art"), font.Art);
        ok = ok && TryReadInteger(QStringLiteral("Color"), font.Color);
    }
    return ok ? font : fallback;
}

_result _lair::WriteFont(const QString& subkey, const LairFont& font)
{
    LairKeyScope scope(*this);
    SetKey(key_ + u'\\' + subkey);
    if (!Open())
        return _ERROR;
    // The chain ends at the first failed write; values written before it are not taken back here.
    const bool ok = WriteString(QStringLiteral("Name"), font.Name) == _OK &&
                    WriteInteger(QStringLiteral("Size"), font.Size) == _OK &&
                    WriteInteger(QStringLiteral("Art"), font.Art) == _OK &&
                    WriteInteger(QStringLiteral("Color"), font.Color) == _OK;
    return ok ? _OK : _ERROR;
}

LairRect _lair::ReadRect(const QString& name, const LairRect& fallback)
{
    // Filled locally so that a half-read rectangle is never returned. Right is stored under ".W"
    // and Bottom under ".H" without any conversion; WriteRect uses the same pairing, so change
    // both together.
    LairRect r;
    const bool ok = Open() && TryReadInteger(name + QStringLiteral(".X"), r.Left) &&
                    TryReadInteger(name + QStringLiteral(".Y"), r.Top) &&
                    TryReadInteger(name + QStringLiteral(".W"), r.Right) &&
                    TryReadInteger(name + QStringLiteral(".H"), r.Bottom);
    return ok ? r : fallback;
}

_result _lair::WriteRect(const QString& name, const LairRect& rect)
{
    if (!Open())
        return _ERROR;
    const bool ok = WriteInteger(name + QStringLiteral(".X"), rect.Left) == _OK &&
                    WriteInteger(name + QStringLiteral(".Y"), rect.Top) == _OK &&
                    WriteInteger(name + QStringLiteral(".W"), rect.Right) == _OK &&
                    WriteInteger(name + QStringLiteral(".H"), rect.Bottom) == _OK;
    return ok ? _OK : _ERROR;
}

void _lair::PushKey() { stack_.append(key_); }

_result _lair::PopKey()
{
    // Popping more than was pushed leaves the current key as it is.
    if (stack_.isEmpty())
        return _ERROR;
    // Going through SetKey also reopens the key and clears fellBack_.
    SetKey(stack_.takeLast());
    return _OK;
}

QStringList _lair::SubKeys() { return Open() ? hive_->SubKeys(FullPath()) : QStringList(); }

// A negative count from the hive is reported as 0, the same as a store that cannot be opened.
int _lair::CountValues() { return Open() ? qMax(0, hive_->CountValues(FullPath())) : 0; }

_result _lair::DeleteSubtree(const QString& path)
{
    if (!Open())
        return _ERROR;
    if (!hive_->DeleteTree(HivePath(path))) {
        Trace(1, u"_lair.DeleteSubtree(\"%s\"): %s", path, hive_->ErrorText());
        return _ERROR;
    }
    return _OK;
}

bool _lair::KeyExists(const QString& path) { return Open() && hive_->KeyExists(HivePath(path)); }

// The batch belongs to the hive, which other stores on the same file may share, and not to the
// current key. The key may therefore change between BeginBatch and EndBatch.
_result _lair::BeginBatch()
{
    if (!Open())
        return _ERROR;
    if (!hive_->BeginBatch()) {
        Trace(1, u"_lair.BeginBatch: nothing of this batch will be written: %s", hive_->ErrorText());
        return _ERROR;
    }
    return _OK;
}

_result _lair::EndBatch(bool commit)
{
    if (!Open())
        return _ERROR;
    if (!hive_->EndBatch(commit)) {
        Trace(1, u"_lair.EndBatch: not committed: %s", hive_->ErrorText());
        return _ERROR;
    }
    return _OK;
}

// --- _autorun ------------------------------------------------------------------

namespace {

QString RunningProgram()
{
    // Qt can name the program file only while an application object exists; without one the
    // system's path is used, with symbolic links resolved.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(ProgramPath()).canonicalFilePath();
}

// True when the folder exists and can be written, or could be created.
bool FolderUsable(const QString& folder)
{
    QString dir = folder;
    // Climbs to the nearest existing ancestor, because that is where missing folders would be
    // created. The root is its own parent, which ends the loop if nothing exists.
    while (!QFileInfo(dir).exists()) {
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir)
            return false;
        dir = parent;
    }
    // Creating a file in a folder takes both write and search permission.
    return QFileInfo(dir).isDir() && ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
}

// The general escapes of a desktop-entry string value.
QString EscapeValue(const QString& s)
{
    QString out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

QString UnescapeValue(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (s[i] != u'\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i].unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        // An unknown escape keeps its backslash, so "\q" stays "\q".
        default: out += u'\\'; out += s[i];
        }
    }
    return out;
}

struct DesktopEntry {
    QString exec;
    bool disabled = false;
};

DesktopEntry ParseDesktopEntry(const QString& text)
{
    DesktopEntry entry;
    bool inMain = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header switches this off, so keys of additional groups, such as an
            // action's own Exec, are ignored.
            inMain = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        // Split at the first '=', so a value may itself contain more of them.
        const qsizetype eq = line.indexOf(u'=');
        if (!inMain || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = UnescapeValue(line.mid(eq + 1).trimmed());
        if (key == QStringLiteral("Exec"))
            entry.exec = value;
        else if (key == QStringLiteral("Hidden") && value == QStringLiteral("true"))
            entry.disabled = true;
        else if (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false"))
            entry.disabled = true;
    }
    return entry;
}

} // namespace

_autorun::_autorun(QObject* parent) : QObject(parent) {}

_autorun::~_autorun()
{
    // Only an entry that was read can be written back: an autorun that was
    // never loaded (or could not be) must not delete what it never saw.
    if (!readonly_)
        Discard(Save(), "a failed save flips Run back itself");
}

void _autorun::SetExe(const QString& exe)
{
    exe_ = exe;
    // While the flag is off or the entry was not loaded, the new program is just remembered; a
    // later Save uses it.
    if (run_ && !readonly_)
        Discard(Save(), "a failed save flips Run back itself");
}

void _autorun::SetRun(bool run)
{
    run_ = run;
    // Save comes before Mirror because it may flip run_ back; the box then shows what really
    // holds.
    Discard(Save(), "a failed save flips Run back itself");
    Mirror();
}

void _autorun::KERNEL_OnClick(bool checked)
{
    // A change caused by Mirror or SetCheckbox must not come back as a click and start another
    // save.
    if (!mirroring_)
        SetRun(checked);
}

void _autorun::Mirror()
{
    mirroring_ = true;
    emit RunMirrored(run_);
    mirroring_ = false;
}

bool _autorun::EntryValid() const
{
    // The entry becomes part of a file name, so a slash or a dot name, which could point
    // elsewhere, is refused.
    return !entry_.isEmpty() && !entry_.contains(u'/') && entry_ != QStringLiteral(".") && entry_ != QStringLiteral("..");
}

// Checks place and launch method and answers the autostart folder. Read the result only when *ok
// is true; the folder itself need not exist yet.
QString _autorun::KERNEL_EnterHive(bool* ok) const
{
    *ok = false;
    QString folder;
    switch (place_) {
    case AUTORUN_USER: folder = xdg::ConfigHome(); break;
    case AUTORUN_SYSTEM: folder = xdg::FirstConfigDir(); break;
    default:
        TraceAssert(false, u"_autorun.KERNEL_EnterHive: invalid Place=%d", int(place_));
        return QString();
    }
    folder += QStringLiteral("/autostart");
    if (launch_ != AUTORUN_RUN && launch_ != AUTORUN_RUN_ONCE) {
        TraceAssert(false, u"_autorun.KERNEL_EnterHive: invalid Launch Method=%d", int(launch_));
        return QString();
    }
    // AUTORUN_RUN_ONCE is a known method, so it passes the check above, but it is refused here
    // like an unusable folder.
    if (launch_ == AUTORUN_RUN_ONCE || !FolderUsable(folder)) {
        TraceAssert(false, u"_autorun.KERNEL_EnterHive: could not open Key: \"%s\"", folder);
        return QString();
    }
    *ok = true;
    return folder;
}

QString _autorun::EntryFile() const
{
    if (!EntryValid())
        return QString();
    switch (place_) {
    case AUTORUN_USER: return xdg::ConfigHome() + QStringLiteral("/autostart/") + entry_ + QStringLiteral(".desktop");
    case AUTORUN_SYSTEM: return xdg::FirstConfigDir() + QStringLiteral("/autostart/") + entry_ + QStringLiteral(".desktop");
    }
    return QString();
}

// Quoting comes first, then '%' is doubled, then the general escapes are applied; reading undoes
// them in reverse. One backslash in a path becomes two by quoting and four in the file.
QString _autorun::QuoteExec(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg;
    bool quote = program.isEmpty();
    for (QChar c : program) {
        if (reserved.contains(c))
            quote = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            arg += u'\\';
        arg += c;
    }
    if (quote)
        arg = u'"' + arg + u'"';
    else
        arg = program;
    arg.replace(u'%', QStringLiteral("%%"));
    return EscapeValue(arg);
}

// Answers just the first argument: "my app" in quotes followed by --x gives my app. Anything after
// it is dropped.
QString _autorun::ProgramOfExec(const QString& exec)
{
    // exec has its general escapes undone already; now the quoting rules.
    QString arg;
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == u'\\' && i + 1 < exec.size()) {
                arg += exec[++i];
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                arg += c;
            }
        } else if (c == u'"') {
            // An opening quote counts as a start, so an empty quoted argument ends at the next
            // blank instead of being skipped.
            inQuotes = started = true;
        } else if (c.isSpace()) {
            if (started)
                break;
        } else {
            arg += c;
            started = true;
        }
    }
    return arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool _autorun::WriteEntry(const QString& path, const QString& command, bool hidden)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed save
    // leaves the old entry intact. Write errors also show up in commit's result, which is why
    // write is not checked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + EscapeValue(entry_) +
                   QStringLiteral("\nExec=") + QuoteExec(command) + QStringLiteral("\nTerminal=false\n");
    text += hidden ? QStringLiteral("Hidden=true\n") : QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    file.write(text.toUtf8());
    return file.commit();
}

_result _autorun::Load()
{
    // Set first, so that failing either of the next two checks leaves the object read-only and the
    // destructor writes nothing.
    readonly_ = true;
    run_ = false;
    Mirror();
    bool ok = false;
    KERNEL_EnterHive(&ok);
    if (!ok)
        return _ERROR;
    if (!EntryValid()) {
        TraceAssert(false, u"_autorun.KERNEL_Load: Entry is invalid: \"%s\"", entry_);
        return _ERROR;
    }
    readonly_ = false;
    const QString path = EntryFile();
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            TraceAssert(false, u"_autorun.KERNEL_Load: could not read from \"%s\"", path);
            return _ERROR;
        }
        const DesktopEntry entry = ParseDesktopEntry(QString::fromUtf8(file.readAll()));
        const QString program = ProgramOfExec(entry.exec);
        // A disabled entry or one without a program leaves run_ off and keeps the exe_ set before.
        // A missing file is no error either and simply means off.
        if (!program.isEmpty() && !entry.disabled) {
            exe_ = program;
            run_ = true;
        }
    }
    Mirror();
    return _OK;
}

_result _autorun::Save()
{
    if (!EntryValid()) {
        TraceAssert(false, u"_autorun.KERNEL_Save: Entry is invalid: \"%s\"", entry_);
        // Takes back the change SetRun has just made, as nothing was written.
        run_ = !run_;
        Mirror();
        return _ERROR;
    }
    bool ok = false;
    KERNEL_EnterHive(&ok);
    if (!ok) {
        run_ = !run_;
        Mirror();
        return _ERROR;
    }
    const QString path = EntryFile();
    // Without an explicit program the entry starts the one that is running now.
    const QString command = exe_.isEmpty() ? RunningProgram() : exe_;
    if (run_) {
        if (!WriteEntry(path, command, false)) {
            TraceAssert(false, u"_autorun.KERNEL_Save: could not write \"%s\" to \"%s\"", command, entry_);
            run_ = false;
            Mirror();
            return _ERROR;
        }
        return _OK;
    }
    // Off. A user entry must mask a machine entry of the same name.
    const bool masks = place_ == AUTORUN_USER &&
                       QFileInfo::exists(xdg::FirstConfigDir() + QStringLiteral("/autostart/") + entry_ + QStringLiteral(".desktop"));
    bool done = true;
    // Masking writes a hidden entry instead of deleting the file, as the machine entry would
    // otherwise take effect again. When deleting, the extra link check catches a dangling symbolic
    // link, for which exists answers false. With nothing to delete, done stays true.
    if (masks)
        done = WriteEntry(path, command, true);
    else if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        done = QFile::remove(path);
    if (!done) {
        TraceAssert(false, u"_autorun.KERNEL_Save: could not delete \"%s\"", entry_);
        // The entry is still in place, so the flag goes back to on.
        run_ = true;
        Mirror();
        return _ERROR;
    }
    return _OK;
}

} // namespace sorvane
