// The settings store (`_lair`) and the start-up entry (`_autorun`).
//
// `_lair` keeps a current key below the product key
//   \Software\<Company>\<App>\<Ver>\<Key>
// in one of two hives (platform/hive): LAIR_USER is the user's hive file,
// LAIR_SYSTEM the machine's (normally read-only for users, so disabled for
// them). Reads never fail: a missing value, a value of another type or a store
// that cannot be used yields the caller's default. Writes answer _OK or _ERROR.
//
// How this store differs from a registry, by design:
// - Keys are created by the first write below them, never by opening or
//   reading, so reading a missing key leaves no trace in the hive.
// - Opening the root means opening the hive file for writing. A file that
//   can only be read is opened for reading: reads work, writes fail. When the
//   file cannot be used at all the store stays disabled for the life of the
//   component; the process tries each file once (SharedHiveProblem says why).
// - A batch stops at its first failure: the remaining writes are refused at
//   once, and the whole batch rolls back.
// - Every `_lair` of a process that uses the same hive file shares one
//   connection, so a batch (BeginBatch … EndBatch) covers all of them; the
//   engine wraps its whole save in one batch, so a crash mid-save keeps the
//   previous settings whole.
// - WriteFont and WriteRect answer _ERROR when any of their values could not
//   be written (not only when the key could not be opened).
//
// Main thread only.
//
// `_autorun` owns the program's entry in the XDG autostart folder:
// AUTORUN_USER → $XDG_CONFIG_HOME/autostart/<Entry>.desktop, AUTORUN_SYSTEM →
// <first of $XDG_CONFIG_DIRS>/autostart/<Entry>.desktop. `Run` is true when
// the file exists, has a command and is not disabled (Hidden=true or
// X-GNOME-Autostart-enabled=false). `Exe` is the program (one argument, may
// hold blanks), written to Exec= quoted by the Desktop Entry rules; on load
// the first argument of Exec= becomes `Exe`. XDG autostart has no run-once
// list: with AUTORUN_RUN_ONCE the start-up folder counts as one that cannot be
// opened (Readonly, _ERROR). Switching a user entry off while the machine
// folder holds an entry of the same name writes a disabled user entry
// (Hidden=true) instead of deleting it, since only that keeps the machine
// entry from starting the program.
// An Entry holding "/" (or "." / "..") is invalid like an empty one: it
// names the file.
#pragma once

#include "qm_core.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;

namespace sorvane {

class Hive;
struct HiveValue;

enum _lairplace : int { LAIR_USER = 0, LAIR_SYSTEM = 1 };

// A font as the store keeps it: face name, size in points, style bits
// (bold 1, italic 2, underline 4, strike-out 8) and colour value.
struct LairFont {
    QString Name;
    int Size = 0;
    int Art = 0;
    int Color = 0;
    bool operator==(const LairFont&) const = default;
};

// A rectangle by its edges; Right and Bottom lie just outside it.
struct LairRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const LairRect&) const = default;

    static LairRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
};

// The hive a store uses for a place; null when it cannot be used at all. One
// hive per file is shared by every store of the process; a file that cannot
// be written but can be read is opened for reading (see OpenSettingsHive).
std::shared_ptr<Hive> SharedHive(_lairplace place);
// Why the hive of the place cannot be written (empty when it can, or when
// it was never opened).
QString SharedHiveProblem(_lairplace place);

// The reason for dropping the result of a settings write: the store traces
// every failed write, and a failed write inside a batch fails the batch.
inline constexpr const char* kWriteTraced = "a failed write is traced and fails the batch around it";

class _lair {
public:
    _lair() = default;
    _lair(const _lair&) = delete;
    _lair& operator=(const _lair&) = delete;

    _lairplace Place() const { return place_; }
    void SetPlace(_lairplace place) { place_ = place; }
    QString Company() const { return company_; }
    void SetCompany(const QString& company) { company_ = company; }
    QString App() const { return app_; }
    void SetApp(const QString& app) { app_ = app; }
    QString Ver() const { return ver_; }
    void SetVer(const QString& ver) { ver_ = ver; }
    QString FirstRunId() const { return firstRunId_; }
    void SetFirstRunId(const QString& id) { firstRunId_ = id; }

    QString Key() const { return key_; }
    // Stores the key, marks it not open and opens it.
    void SetKey(const QString& key);
    // "\Software\" + Company + "\" + App + "\" + Ver + "\" + Key
    QString FullPath() const;

    bool FirstRun() const { return firstRun_; }
    // Run once after the properties are set: computes FirstRun.
    void Loaded();

    // Uses this hive instead of the shared one of Place (tests).
    void SetHive(std::shared_ptr<Hive> hive) { injected_ = std::move(hive); }

    bool Open();

    QString ReadString(const QString& name, const QString& fallback);
    _result WriteString(const QString& name, const QString& value);
    int ReadInteger(const QString& name, int fallback);
    _result WriteInteger(const QString& name, int value);
    bool ReadBool(const QString& name, bool fallback);
    _result WriteBool(const QString& name, bool value);
    double ReadFloat(const QString& name, double fallback);
    _result WriteFloat(const QString& name, double value);
    // The subkey is relative to the current key. ReadFont reads into font as
    // far as it gets and answers font, or fallback when anything was missing.
    LairFont ReadFont(const QString& subkey, LairFont& font, const LairFont& fallback);
    _result WriteFont(const QString& subkey, const LairFont& font);
    LairRect ReadRect(const QString& name, const LairRect& fallback);
    _result WriteRect(const QString& name, const LairRect& rect);

    void PushKey();
    _result PopKey();

    // The accessor lent to users, on the currently open key.
    QStringList SubKeys();
    int CountValues();
    // Deletes the key at path with everything below it. A path beginning
    // with "\" is taken from the hive root (e.g. FullPath() + "\TrayContainer"),
    // any other from the current key. A missing key is no error.
    _result DeleteSubtree(const QString& path);
    // Path rules as DeleteSubtree.
    bool KeyExists(const QString& path);

    // One transaction around many writes; batches nest, the outermost
    // EndBatch(true) commits, any EndBatch(false) makes it roll back.
    _result BeginBatch();
    _result EndBatch(bool commit);

    // True when the last read fell back to its default (cleared by Open).
    bool FellBack() const { return fellBack_; }

private:
    template <class T, class Decode>
    bool TryRead(const QString& name, T& out, Decode decode);
    bool TryReadInteger(const QString& name, int& out);
    _result Write(const QString& name, const HiveValue& value);
    QString HivePath(const QString& path) const;

    _lairplace place_ = LAIR_USER;
    QString company_;
    QString app_;
    QString ver_ = QStringLiteral("0.0.1");
    QString key_;
    QString firstRunId_;
    bool firstRun_ = false;

    std::shared_ptr<Hive> injected_;
    std::shared_ptr<Hive> hive_;
    bool rootOpened_ = false;
    bool rootFailed_ = false;
    bool keyOpen_ = false;
    bool fellBack_ = false;
    QStringList stack_;
};

// Keeps the store's current key for a scope: the key in use when the guard
// is made is the current key again when it goes, whatever way the scope is
// left.
class LairKeyScope {
public:
    explicit LairKeyScope(_lair& settings) : settings_(settings) { settings_.PushKey(); }
    // The guard's own push is there to pop: this cannot fail.
    ~LairKeyScope() { static_cast<void>(settings_.PopKey()); }
    LairKeyScope(const LairKeyScope&) = delete;
    LairKeyScope& operator=(const LairKeyScope&) = delete;

private:
    _lair& settings_;
};

// --- start-up entry --------------------------------------------------------

enum _autorunplace : int { AUTORUN_USER = 0, AUTORUN_SYSTEM = 1 };
enum _autorunlaunch : int { AUTORUN_RUN = 0, AUTORUN_RUN_ONCE = 1 };

class _autorun : public QObject {
    Q_OBJECT
public:
    // Set Entry, Place and Launch, then Load.
    explicit _autorun(QObject* parent = nullptr);
    // Saves once more, so the entry reflects the last Run; only when Load
    // succeeded, so an entry that was never read is never overwritten.
    ~_autorun() override;

    QString Entry() const { return entry_; }
    void SetEntry(const QString& entry) { entry_ = entry; }
    QString Exe() const { return exe_; }
    // Stores the program; an entry that is on is rewritten with it.
    void SetExe(const QString& exe);
    bool Run() const { return run_; }
    // Writes or deletes the entry at once.
    void SetRun(bool run);
    _autorunplace Place() const { return place_; }
    void SetPlace(_autorunplace place) { place_ = place; }
    _autorunlaunch Launch() const { return launch_; }
    void SetLaunch(_autorunlaunch launch) { launch_ = launch; }
    bool Readonly() const { return readonly_; }

    // The bound check box mirrors Run, and its clicks set Run. Both are
    // defined in qm_autorun_check.cpp (target sorvane_foundation_gui), so this
    // unit stays QtCore-only. A destroyed box is forgotten.
    QCheckBox* Checkbox() const;
    void SetCheckbox(QCheckBox* box);

    _result Load();
    _result Save();

    // The file that holds the entry for the current Place and Entry (empty
    // when either is invalid).
    QString EntryFile() const;

    // A click of the bound box; ignored while the component mirrors Run.
    void KERNEL_OnClick(bool checked);

    // Exec= of a desktop entry for one program, and back (first argument).
    static QString QuoteExec(const QString& program);
    static QString ProgramOfExec(const QString& exec);

signals:
    void RunMirrored(bool run);

private:
    QString KERNEL_EnterHive(bool* ok) const;
    bool EntryValid() const;
    void Mirror();
    bool WriteEntry(const QString& path, const QString& command, bool hidden);

    QString entry_;
    QString exe_;
    bool run_ = false;
    _autorunplace place_ = AUTORUN_SYSTEM;
    _autorunlaunch launch_ = AUTORUN_RUN;
    bool readonly_ = true;
    bool mirroring_ = false;
    QPointer<QObject> checkbox_;
};

} // namespace sorvane
