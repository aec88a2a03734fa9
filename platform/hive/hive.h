// The settings hive: a tree of keys holding typed values, kept in one file
// per hive (an SQLite database) or, for tests, in memory.
//
// Rules every hive follows:
// - A key path is a list of names separated by "\"; empty names are dropped,
//   so "\Software\A" and "Software\\A\" name the same key. The empty path is
//   the hive's root.
// - Key and value names compare without case (Unicode case folding) and keep
//   the spelling they were first written with. Enumeration is ordered by the
//   case-folded name.
// - Keys are created on write only: reading, listing or testing a key that
//   does not exist answers "missing" / empty and leaves the hive unchanged.
// - A value carries a registry type code. Only the four codes below exist;
//   DWORD values are 32-bit patterns (callers read them as signed or unsigned).
// - A batch groups writes into one transaction. Batches nest: inner batches
//   only count, the outermost end commits. Ending any batch without commit
//   dooms the whole outermost batch, which then rolls back. A process that
//   dies inside a batch leaves the hive as it was before the batch.
// - The first failure inside a batch aborts it: a write that fails dooms the
//   batch, and a doomed batch refuses every further write at once, without
//   touching the file. A batch that cannot start (another process holds the
//   hive locked beyond the busy wait, or the hive can only be read) is doomed
//   from its start. So a save waits for a busy hive once, a bounded time
//   (kHiveBusyWaitMs), never once per value.
//
// Hives are used from one thread. Several processes may use one hive file at
// once: each write (or batch) is atomic and every read sees a committed state.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace sorvane {

// Registry type codes of values.
enum HiveType : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

bool IsHiveType(uint32_t code);

struct HiveValue {
    HiveType type = REG_NONE;
    QString text;      // REG_SZ, REG_EXPAND_SZ
    QByteArray bytes;  // REG_BINARY
    uint32_t dword = 0;

    static HiveValue String(const QString& s) { return {REG_SZ, s, {}, 0}; }
    static HiveValue ExpandString(const QString& s) { return {REG_EXPAND_SZ, s, {}, 0}; }
    static HiveValue Binary(const QByteArray& b) { return {REG_BINARY, {}, b, 0}; }
    static HiveValue Dword(uint32_t d) { return {REG_DWORD, {}, {}, d}; }

    bool operator==(const HiveValue& other) const = default;
};

class Hive {
public:
    virtual ~Hive() = default;

    // The file behind the hive, or a descriptive name for one in memory.
    virtual QString Location() const = 0;
    // Text of the last failure, for trace lines.
    virtual QString ErrorText() const = 0;

    virtual bool KeyExists(const QString& key) = 0;
    // Creates the key and every missing parent; true when it exists afterwards.
    virtual bool CreateKey(const QString& key) = 0;
    // Names of the direct subkeys / values, in case-folded order, as spelt.
    virtual QStringList SubKeys(const QString& key) = 0;
    virtual QStringList ValueNames(const QString& key) = 0;
    // Number of values of the key (0 when it does not exist), -1 on failure.
    virtual int CountValues(const QString& key) = 0;
    // Deletes the key with all its subkeys and values. A missing key is no
    // error. The root cannot be deleted.
    virtual bool DeleteTree(const QString& key) = 0;

    virtual std::optional<HiveValue> ReadValue(const QString& key, const QString& name) = 0;
    // Writes the value, creating the key (and parents) when missing. A value
    // of type REG_NONE or of an unknown type is refused.
    virtual bool WriteValue(const QString& key, const QString& name, const HiveValue& value) = 0;
    // True when the value no longer exists (deleted, or never there).
    virtual bool DeleteValue(const QString& key, const QString& name) = 0;

    // Enters a batch, which must always be ended with EndBatch. Answers
    // false when the batch is doomed (it could not start, or an outer one
    // failed already).
    virtual bool BeginBatch() = 0;
    // Ends the innermost batch; commit false dooms the outermost one. Answers
    // false when the outermost batch could not commit (or was doomed).
    virtual bool EndBatch(bool commit) = 0;
    virtual int BatchDepth() const = 0;
    // True inside a batch that will roll back; its writes are refused.
    virtual bool BatchDoomed() const = 0;
    // True when the hive was opened for reading only; every write is refused.
    virtual bool ReadOnly() const = 0;
};

// The longest a hive waits for another process's lock, per single write
// or per batch.
constexpr int kHiveBusyWaitMs = 3000;

// Splits a key path into its names (empty names dropped).
QStringList SplitKeyPath(const QString& key);
// The case-folded form of a key or value name, used for comparison and order.
QString FoldName(const QString& name);

// A batch that rolls back unless committed: { HiveBatch b(hive); ...; b.Commit(); }
class HiveBatch {
public:
    explicit HiveBatch(Hive& hive) : hive_(hive), started_(hive.BeginBatch()) {}
    ~HiveBatch()
    {
        if (!ended_)
            hive_.EndBatch(false);
    }
    HiveBatch(const HiveBatch&) = delete;
    HiveBatch& operator=(const HiveBatch&) = delete;

    // False when the batch was doomed from its start.
    bool Started() const { return started_; }
    bool Commit()
    {
        if (ended_)
            return false;
        ended_ = true;
        return hive_.EndBatch(true);
    }

private:
    Hive& hive_;
    bool started_;
    bool ended_ = false;
};

// --- where the hives live and how they are opened ---------------------------

// $XDG_CONFIG_HOME/sorvane/user.hive
QString UserHivePath();
// <first of $XDG_CONFIG_DIRS>/sorvane/system.hive
QString MachineHivePath();

// Opens (creating when allowed) the hive file at path. A new file and its
// folder are created private to the user (0600 / 0700). With writable set,
// a file that can only be read is refused. A file that fails SQLite's quick
// integrity check is refused either way and never written. Null on
// failure, with the reason in *error.
std::unique_ptr<Hive> OpenFileHive(const QString& path, bool writable, QString* error = nullptr);

// The user's settings hive as the programs open it: for writing; a file the
// user cannot write, or whose permission bits deny the owner writing (so a
// file made read-only on purpose stays so even for root), is opened for
// reading only. `problem` says why the hive cannot be written (empty when
// it can); `hive` is null when it cannot be used at all (damaged, foreign,
// written by a newer version, locked). Such a file is left as it is.
struct SettingsHiveOpening {
    std::unique_ptr<Hive> hive;
    QString problem;
};
SettingsHiveOpening OpenSettingsHive(const QString& path);

// A hive that lives in memory only, for tests.
std::unique_ptr<Hive> NewMemoryHive();

} // namespace sorvane
