// The file hive: one SQLite database per hive.
//
// Tables: keys(id, parent, name, folded) with the root as id 1, and
// vals(key, name, folded, type, data) where data is TEXT for the string
// types, INTEGER (0 … 2^32−1) for REG_DWORD and BLOB for REG_BINARY. A stored
// value whose column type does not fit its type code reads as missing.
// The file is marked with its own application id, so a foreign database is
// refused instead of being changed. WAL journal, synchronous FULL: a commit
// survives a crash of the process and of the machine.
//
// Every write outside a batch is its own immediate transaction; inside a
// batch each write is a savepoint, so a failing write leaves no half of itself
// (and dooms the batch). Waits for another process's lock are bounded by the
// busy timeout; inside a batch only its begin waits, since the immediate
// transaction holds the write lock from then on.
// A file is checked with SQLite's quick integrity check at open: a damaged
// hive is refused before anything could write into it.
// Reads outside a batch run in a read transaction, so resolving a key and
// reading its value see one committed state even while another process writes.
#include "hive.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace sorvane {

namespace {

constexpr int kApplicationId = 0x53525648;  // "SRVH"
// Stored as user_version; CheckSchema refuses a file with a higher number.
constexpr int kSchemaVersion = 1;
// Must agree with the id in the last statement of kSchema and with the literal 1 that SubKeys
// leaves out.
constexpr sqlite3_int64 kRootId = 1;

// UNIQUE(parent, folded) and the primary key of vals allow one entry per folded name, so names
// that fold alike are the same key or value. The data column has BLOB affinity, which stores each
// value in the type it was bound with; ColumnValue relies on this when it compares the column type
// with the type code.
const char* const kSchema =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    " folded TEXT NOT NULL, UNIQUE(parent, folded));"
    "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB, PRIMARY KEY(key, folded)) WITHOUT ROWID;"
    "INSERT INTO keys(id, parent, name, folded) VALUES(1, 0, '', '');";

// Creates every missing folder of path with mode 0700.
bool MakePrivateFolders(const QString& folder, QString* error)
{
    // Tries every prefix in turn: for "/a/b" first "/a", then "/a/b". A folder that already exists
    // is accepted and keeps its mode. Each prefix starts with a slash, so the path must be
    // absolute.
    QString sofar;
    for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
        sofar += u'/' + part;
        const QByteArray native = QFile::encodeName(sofar);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot create folder \"%1\": %2").arg(sofar, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
    }
    return true;
}

// All access goes through one connection. Public methods open a ReadScope or WriteScope first,
// then resolve the key path to an id and run cached statements with it. depth_ decides whether a
// scope starts a transaction of its own or works inside the batch. A failure leaves its text in
// error_, and a failed write inside a batch also dooms the batch, which then can only be rolled
// back.
class FileHive final : public Hive {
public:
    explicit FileHive(QString path) : path_(std::move(path)) {}

    ~FileHive() override
    {
        // An unfinished batch is dropped, not saved.
        if (depth_ > 0)
            Exec("ROLLBACK");
        // Statements must be finalized before the close: sqlite3_close refuses to close a
        // connection that still has some. It accepts a null handle, so a hive that never opened
        // can be destroyed too.
        for (auto& [sql, stmt] : statements_)
            sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    bool Open(bool writable, QString* error)
    {
        const QByteArray native = QFile::encodeName(path_);
        if (writable && !QFileInfo::exists(path_)) {
            if (!MakePrivateFolders(QFileInfo(path_).absolutePath(), error))
                return false;
            // The file is created here, not by SQLite, so that it has mode 0600 from the start.
            // O_EXCL together with accepting EEXIST lets two processes race: the loser simply
            // opens the winner's file. The empty file is a valid empty database to SQLite.
            const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) {
                *error = QStringLiteral("cannot create \"%1\": %2").arg(path_, QString::fromLocal8Bit(strerror(errno)));
                return false;
            }
            if (fd >= 0)
                ::close(fd);
        }
        const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(native.constData(), &db_, flags, nullptr) != SQLITE_OK) {
            *error = Failure("cannot open");
            return false;
        }
        sqlite3_busy_timeout(db_, kHiveBusyWaitMs);
        readOnly_ = !writable;
        // SQLite may fall back to a read-only connection when the file does not permit writing,
        // and still report success, so this is asked separately.
        if (writable && sqlite3_db_readonly(db_, "main") == 1) {
            *error = QStringLiteral("\"%1\" can only be read").arg(path_);
            return false;
        }
        if (!CheckSchema(writable)) {
            *error = error_;
            return false;
        }
        // The journal mode is kept in the file, but synchronous belongs to the connection and has
        // to be set at each open.
        if (writable && !(Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=FULL"))) {
            *error = error_;
            return false;
        }
        return true;
    }

    QString Location() const override { return path_; }
    QString ErrorText() const override { return error_; }

    bool KeyExists(const QString& key) override
    {
        ReadScope scope(*this);
        return Resolve(key) > 0;
    }

    bool CreateKey(const QString& key) override
    {
        WriteScope scope(*this);
        // The scope commits only if every missing key on the path was created; otherwise none of
        // them remains.
        return scope.Finish(scope.Started() && Make(key) > 0);
    }

    QStringList SubKeys(const QString& key) override
    {
        ReadScope scope(*this);
        return Names("SELECT name, folded FROM keys WHERE parent=?1 AND id<>1", Resolve(key));
    }

    QStringList ValueNames(const QString& key) override
    {
        ReadScope scope(*this);
        return Names("SELECT name, folded FROM vals WHERE key=?1", Resolve(key));
    }

    // Answers 0 for a missing key and -1 for a failure, so a caller can tell the two apart.
    int CountValues(const QString& key) override
    {
        ReadScope scope(*this);
        const sqlite3_int64 id = Resolve(key);
        if (id < 0)
            return -1;
        if (id == 0)
            return 0;
        sqlite3_stmt* s = Prepare("SELECT count(*) FROM vals WHERE key=?1");
        if (!s)
            return -1;
        sqlite3_bind_int64(s, 1, id);
        const int count = Step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        // A cached statement has to be reset after use: left in mid-step it would hold its read
        // transaction open, and the next bind on it would fail.
        sqlite3_reset(s);
        return count;
    }

    bool DeleteTree(const QString& key) override
    {
        // Refused before a scope is opened, so this mistake does not doom a running batch.
        if (SplitKeyPath(key).isEmpty()) {
            error_ = QStringLiteral("the root of a hive cannot be deleted");
            return false;
        }
        // Values first: the second statement needs the key rows to find the subtree.
        static const char* const kValues =
            "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id)"
            " DELETE FROM vals WHERE key IN sub";
        // Starts with the key's own id and adds children level by level: if key 5 has child 7 and
        // 7 has child 9, the set is 5, 7, 9. Both statements run in the one scope that DeleteBelow
        // opens, so values and keys vanish together or not at all.
        static const char* const kKeys =
            "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id)"
            " DELETE FROM keys WHERE id IN sub";
        return DeleteBelow(key, [&](sqlite3_int64 id) { return RunWithId(kValues, id) && RunWithId(kKeys, id); });
    }

    // A missing key, a missing value, a type mismatch and a database failure all answer nullopt;
    // ErrorText gets a new text only for the failure.
    std::optional<HiveValue> ReadValue(const QString& key, const QString& name) override
    {
        ReadScope scope(*this);
        const sqlite3_int64 id = Resolve(key);
        if (id <= 0)
            return std::nullopt;
        sqlite3_stmt* s = Prepare("SELECT type, data FROM vals WHERE key=?1 AND folded=?2");
        if (!s)
            return std::nullopt;
        sqlite3_bind_int64(s, 1, id);
        BindText(s, 2, FoldName(name));
        std::optional<HiveValue> value;
        if (Step(s) == SQLITE_ROW)
            value = ColumnValue(s);
        sqlite3_reset(s);
        return value;
    }

    bool WriteValue(const QString& key, const QString& name, const HiveValue& value) override
    {
        // Checked before the scope opens, so a bad type is reported without dooming a running
        // batch.
        if (!IsHiveType(value.type)) {
            error_ = QStringLiteral("invalid value type %1").arg(uint(value.type));
            return false;
        }
        WriteScope scope(*this);
        if (!scope.Started())
            return false;
        // Writing a value creates its key and any missing parents. If a later step fails, the
        // scope takes those new keys back too.
        const sqlite3_int64 id = Make(key);
        if (id <= 0)
            return scope.Finish(false);
        // When the value exists, only type and data are replaced, so the spelling of the name from
        // the first write is kept.
        sqlite3_stmt* s = Prepare(
            "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
            " ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data");
        if (!s)
            return scope.Finish(false);
        sqlite3_bind_int64(s, 1, id);
        BindText(s, 2, name);
        BindText(s, 3, FoldName(name));
        sqlite3_bind_int(s, 4, int(value.type));
        switch (value.type) {
        case REG_DWORD:
            sqlite3_bind_int64(s, 5, sqlite3_int64(value.dword));
            break;
        case REG_BINARY:
            // A zero-length blob still has the type BLOB that ColumnValue asks for, so an empty
            // binary value reads back as empty; an SQL NULL would read as missing.
            if (value.bytes.isEmpty())
                sqlite3_bind_zeroblob(s, 5, 0);
            else
                sqlite3_bind_blob(s, 5, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
            break;
        default:
            BindText(s, 5, value.text);
            break;
        }
        const bool ok = Step(s) == SQLITE_DONE;
        sqlite3_reset(s);
        return scope.Finish(ok);
    }

    bool DeleteValue(const QString& key, const QString& name) override
    {
        return DeleteBelow(key, [&](sqlite3_int64 id) {
            sqlite3_stmt* s = Prepare("DELETE FROM vals WHERE key=?1 AND folded=?2");
            if (!s)
                return false;
            sqlite3_bind_int64(s, 1, id);
            BindText(s, 2, FoldName(name));
            // SQLITE_DONE also comes back when no row matched, so deleting a value that does not
            // exist succeeds.
            const bool ok = Step(s) == SQLITE_DONE;
            sqlite3_reset(s);
            return ok;
        });
    }

    // Batches nest by counting: only the outermost call starts a transaction. The depth grows even
    // when the answer is false, so each call needs its EndBatch, whatever it returned.
    bool BeginBatch() override
    {
        if (depth_++ == 0) {
            batchError_.clear();
            doomed_ = false;
            if (readOnly_)
                Doom(ReadOnlyText());
            else if (!Exec("BEGIN IMMEDIATE"))
                Doom(error_);
        }
        return !doomed_;
    }

    bool EndBatch(bool commit) override
    {
        if (depth_ == 0) {
            error_ = QStringLiteral("no batch to end");
            return false;
        }
        // SQLite itself may have ended the transaction after a severe error.
        doomed_ = doomed_ || !commit || sqlite3_get_autocommit(db_);
        // An inner end touches no transaction and only hands back its argument. With commit false
        // it has already doomed the whole batch, since all levels share one transaction; the real
        // outcome is known at the outermost end.
        if (--depth_ > 0)
            return commit;
        if (!doomed_ && Exec("COMMIT"))
            return true;
        // Reached when the batch was doomed or COMMIT failed. If the transaction is already gone,
        // or never began, there is nothing to roll back.
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // The first failure explains the lost batch better than later ones. When only COMMIT
        // failed, batchError_ is empty and COMMIT's own text stays.
        if (!batchError_.isEmpty())
            error_ = batchError_;
        doomed_ = false;
        return false;
    }

    int BatchDepth() const override { return depth_; }
    bool BatchDoomed() const override { return depth_ > 0 && doomed_; }
    bool ReadOnly() const override { return readOnly_; }

private:
    // One write: an immediate transaction of its own, or a savepoint inside a batch.
    class WriteScope {
    public:
        // Three cases: a read-only hive and a doomed batch refuse to start and only set the error
        // text, otherwise the transaction or savepoint begins. Callers must check Started() or let
        // Finish answer false before relying on the write.
        explicit WriteScope(FileHive& hive) : hive_(hive), nested_(hive.depth_ > 0)
        {
            if (hive_.readOnly_)
                hive_.error_ = hive_.ReadOnlyText();
            else if (nested_ && hive_.doomed_)
                hive_.error_ = QStringLiteral("not written: the save was abandoned after: ") + hive_.batchError_;
            else
                started_ = hive_.Exec(nested_ ? "SAVEPOINT op" : "BEGIN IMMEDIATE");
            // A write that could not even start counts as a failed write of the batch. If the
            // batch was doomed before, Doom keeps the earlier reason.
            if (!started_ && nested_)
                hive_.Doom(hive_.error_);
        }
        ~WriteScope()
        {
            // Undoes the write when a method leaves without calling Finish.
            if (started_)
                Finish(false);
        }
        bool Started() const { return started_; }
        // Ends the scope once: started_ is cleared first, so a second call or the destructor does
        // nothing. It answers true only if the work succeeded and the commit or release did too.
        bool Finish(bool ok)
        {
            if (!started_)
                return false;
            started_ = false;
            if (ok && hive_.Exec(nested_ ? "RELEASE op" : "COMMIT"))
                return true;
            const QString why = hive_.error_;
            // SQLite can roll back the whole transaction by itself after errors such as a full
            // disk; then no savepoint is left to undo.
            if (!sqlite3_get_autocommit(hive_.db_)) {
                if (nested_)
                    sqlite3_exec(hive_.db_, "ROLLBACK TO op; RELEASE op", nullptr, nullptr, nullptr);
                else
                    sqlite3_exec(hive_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            hive_.error_ = why;
            if (nested_)
                hive_.Doom(why);
            return false;
        }

    private:
        FileHive& hive_;
        bool nested_;
        bool started_ = false;
    };

    // A read transaction outside batches.
    class ReadScope {
    public:
        // Inside a batch the open transaction already gives one consistent view, and SQLite does
        // not allow a second BEGIN.
        explicit ReadScope(FileHive& hive) : hive_(hive), own_(hive.depth_ == 0 && sqlite3_get_autocommit(hive.db_))
        {
            // If BEGIN fails, own_ becomes false and the destructor leaves out the COMMIT; the
            // statements then run in their own implicit transactions.
            if (own_)
                own_ = hive_.Exec("BEGIN");
        }
        ~ReadScope()
        {
            if (own_)
                sqlite3_exec(hive_.db_, "COMMIT", nullptr, nullptr, nullptr);
        }

    private:
        FileHive& hive_;
        bool own_;
    };

    // The batch rolls back at its end; the first reason is kept for it.
    void Doom(const QString& why)
    {
        // Kept until the outermost EndBatch, which reports it and clears doomed_; BeginBatch
        // empties the text for the next batch.
        if (!doomed_)
            batchError_ = why;
        doomed_ = true;
    }

    QString ReadOnlyText() const { return QStringLiteral("\"%1\" was opened for reading only").arg(path_); }

    QString Failure(const char* what)
    {
        error_ = QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(what), path_, QString::fromUtf8(sqlite3_errmsg(db_)));
        return error_;
    }

    bool Exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }

    // The cache is keyed by the address of the SQL text, not its content. Callers must therefore
    // pass literals or statics: a temporary buffer could reuse an address and get another
    // statement back. The cache owns the statement, so callers reset it and never finalize it.
    sqlite3_stmt* Prepare(const char* sql)
    {
        auto it = statements_.find(sql);
        if (it != statements_.end())
            return it->second;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
            return nullptr;
        }
        statements_.emplace(sql, s);
        return s;
    }

    // Records the error text at once, because the reset that follows in the callers may come
    // before anyone asks for it.
    int Step(sqlite3_stmt* s)
    {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        return rc;
    }

    static void BindText(sqlite3_stmt* s, int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when
        // this function returns, before the statement is stepped.
        sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }

    static QString ColumnText(sqlite3_stmt* s, int column)
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)), sqlite3_column_bytes(s, column));
    }

    static std::optional<HiveValue> ColumnValue(sqlite3_stmt* s)
    {
        const sqlite3_int64 type = sqlite3_column_int64(s, 0);
        // The type is asked before the value is fetched, since fetching may convert the column and
        // make its reported type meaningless.
        const int column = sqlite3_column_type(s, 1);
        switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            if (column != SQLITE_TEXT)
                return std::nullopt;
            return HiveValue{HiveType(type), ColumnText(s, 1), {}, 0};
        case REG_DWORD: {
            const sqlite3_int64 v = sqlite3_column_int64(s, 1);
            // The range check protects the narrowing below: a stored 4294967296 would become 0 as
            // uint32_t, so it reads as missing instead.
            if (column != SQLITE_INTEGER || v < 0 || v > 0xFFFFFFFFLL)
                return std::nullopt;
            return HiveValue::Dword(uint32_t(v));
        }
        case REG_BINARY: {
            if (column != SQLITE_BLOB)
                return std::nullopt;
            const auto* data = static_cast<const char*>(sqlite3_column_blob(s, 1));
            return HiveValue::Binary(QByteArray(data, sqlite3_column_bytes(s, 1)));
        }
        default:
            return std::nullopt;
        }
    }

    // The key's id: > 0 found, 0 missing, -1 failure.
    sqlite3_int64 Resolve(const QString& key)
    {
        // A path without any names is the root and needs no query. Otherwise each name is looked
        // up below the id found before it, and the first missing or failing step ends the search.
        sqlite3_int64 id = kRootId;
        for (const QString& name : SplitKeyPath(key)) {
            id = Child(id, name);
            if (id <= 0)
                return id;
        }
        return id;
    }

    sqlite3_int64 Child(sqlite3_int64 parent, const QString& name)
    {
        sqlite3_stmt* s = Prepare("SELECT id FROM keys WHERE parent=?1 AND folded=?2");
        if (!s)
            return -1;
        sqlite3_bind_int64(s, 1, parent);
        BindText(s, 2, FoldName(name));
        const int rc = Step(s);
        // Finding no row gives 0 and an error gives -1. Make depends on the difference: it inserts
        // a key only for 0 and gives up on -1.
        const sqlite3_int64 id = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : rc == SQLITE_DONE ? 0 : -1;
        sqlite3_reset(s);
        return id;
    }

    // Resolves the key, creating missing keys; the id, or -1 on failure.
    sqlite3_int64 Make(const QString& key)
    {
        // Must run inside a WriteScope, which undoes the rows already inserted if a later name
        // fails. For a path of three names of which only the first exists, two rows are added,
        // each with the previous id as its parent.
        sqlite3_int64 id = kRootId;
        for (const QString& name : SplitKeyPath(key)) {
            sqlite3_int64 child = Child(id, name);
            if (child < 0)
                return -1;
            if (child == 0) {
                sqlite3_stmt* s = Prepare("INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
                if (!s)
                    return -1;
                sqlite3_bind_int64(s, 1, id);
                BindText(s, 2, name);
                BindText(s, 3, FoldName(name));
                const bool ok = Step(s) == SQLITE_DONE;
                sqlite3_reset(s);
                if (!ok)
                    return -1;
                // keys.id is the table's rowid, so this is the id of the row just inserted. It has
                // to be read before any other insert on the connection.
                child = sqlite3_last_insert_rowid(db_);
            }
            id = child;
        }
        return id;
    }

    // One write that deletes below an existing key; a missing key is no error.
    template <class Work>
    bool DeleteBelow(const QString& key, Work work)
    {
        WriteScope scope(*this);
        if (!scope.Started())
            return false;
        const sqlite3_int64 id = Resolve(key);
        // With id 0 there is nothing to delete and the scope commits as a success; with -1 the
        // work is not run and the scope rolls back.
        return scope.Finish(id > 0 ? work(id) : id == 0);
    }

    bool RunWithId(const char* sql, sqlite3_int64 id)
    {
        sqlite3_stmt* s = Prepare(sql);
        if (!s)
            return false;
        sqlite3_bind_int64(s, 1, id);
        const bool ok = Step(s) == SQLITE_DONE;
        sqlite3_reset(s);
        return ok;
    }

    // (name, folded) rows of the statement for the given id, in folded order.
    QStringList Names(const char* sql, sqlite3_int64 id)
    {
        // A missing key and a failed lookup both give an empty list.
        if (id <= 0)
            return {};
        sqlite3_stmt* s = Prepare(sql);
        if (!s)
            return {};
        sqlite3_bind_int64(s, 1, id);
        std::vector<std::pair<QString, QString>> rows;
        while (Step(s) == SQLITE_ROW)
            rows.emplace_back(ColumnText(s, 1), ColumnText(s, 0));
        sqlite3_reset(s);
        std::sort(rows.begin(), rows.end());
        QStringList names;
        for (auto& row : rows)
            names << row.second;
        return names;
    }

    // Gives the first column of the first row, or -1 when there is none or the query fails. The
    // statement is not cached, and finalizing a null one is harmless.
    int PragmaInt(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        int value = -1;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            value = sqlite3_column_int(s, 0);
        else
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_finalize(s);
        return value;
    }

    bool IntegrityOk()
    {
        sqlite3_stmt* s = nullptr;
        QString verdict;
        // The argument 1 stops the check at the first problem; a sound file gives the single row
        // "ok", anything else becomes the error text.
        if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            verdict = ColumnText(s, 0);
        else
            verdict = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_finalize(s);
        if (verdict == u"ok")
            return true;
        error_ = QStringLiteral("\"%1\" is damaged: %2").arg(path_, verdict);
        return false;
    }

    // Refuses foreign databases; creates the tables in a new (empty) file.
    bool CheckSchema(bool writable)
    {
        // A new file takes two passes: the first finds id 0 and no tables and creates them, the
        // second finds the id and runs the integrity check. An existing hive is settled in the
        // first pass.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int id = PragmaInt("PRAGMA application_id");
            const int tables = PragmaInt("SELECT count(*) FROM sqlite_master");
            if (id < 0 || tables < 0) {
                Failure("cannot read");
                return false;
            }
            if (id == kApplicationId) {
                if (PragmaInt("PRAGMA user_version") > kSchemaVersion) {
                    error_ = QStringLiteral("\"%1\" was written by a newer version").arg(path_);
                    return false;
                }
                return IntegrityOk();
            }
            // Tables without the right id mean a foreign database. An empty file is refused when
            // opened for reading, as it cannot be set up, and a second pass that still lacks the
            // id gives up.
            if (tables != 0 || !writable || attempt > 0) {
                error_ = QStringLiteral("\"%1\" is not a settings hive").arg(path_);
                return false;
            }
            // Another process may set the file up at the same time: the
            // immediate transaction serialises us, the second pass re-checks.
            if (!Exec("BEGIN IMMEDIATE"))
                return false;
            // Counted again under the write lock: if another process has created the tables
            // meanwhile, the setup is skipped and the next pass judges what it wrote.
            if (PragmaInt("SELECT count(*) FROM sqlite_master") == 0) {
                // The tables, the id and the version are written in one transaction, so no other
                // process sees tables without the id.
                const QByteArray setup = QByteArray(kSchema) + "PRAGMA application_id=" + QByteArray::number(kApplicationId) +
                                         ";PRAGMA user_version=" + QByteArray::number(kSchemaVersion) + ";";
                if (!Exec(setup.constData())) {
                    const QString why = error_;
                    Exec("ROLLBACK");
                    // The ROLLBACK may put its own text into error_, so the reason for the failed
                    // setup is restored.
                    error_ = why;
                    return false;
                }
            }
            if (!Exec("COMMIT"))
                return false;
        }
        return false;
    }

    QString path_;
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    // The number of open BeginBatch calls; above 0, reads and writes join the batch's transaction.
    int depth_ = 0;
    bool doomed_ = false;
    bool readOnly_ = false;
    QString batchError_;
    QString error_;
};

} // namespace

std::unique_ptr<Hive> OpenFileHive(const QString& path, bool writable, QString* error)
{
    QString ignored;
    // Lets Open write its error without a null check when the caller wants no text.
    QString& why = error ? *error : ignored;
    auto hive = std::make_unique<FileHive>(path);
    // On failure the hive is destroyed here and its connection closed; the reason is already in
    // why.
    if (!hive->Open(writable, &why))
        return nullptr;
    return hive;
}

SettingsHiveOpening OpenSettingsHive(const QString& path)
{
    SettingsHiveOpening opening;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    const bool exists = ::stat(native.constData(), &st) == 0;
    // The owner's write bit is tested as well as access(), because access() grants root writing
    // even where the mode forbids it. A file that does not exist goes this way too, so that it is
    // created.
    if (!exists || ((st.st_mode & S_IWUSR) && ::access(native.constData(), W_OK) == 0)) {
        opening.hive = OpenFileHive(path, true, &opening.problem);
        // A new file that could not be set up is not tried again for reading, since there are no
        // settings in it to read.
        if (opening.hive || !exists)
            return opening;
    } else {
        opening.problem = QStringLiteral("\"%1\" can only be read").arg(path);
    }
    // An existing file that cannot be written: read it, if it can be read.
    QString readProblem;
    // If reading fails too, hive stays null and problem keeps the reason from the attempt to
    // write; readProblem is dropped. If it succeeds, problem is still set, so a caller can see
    // that the hive takes no changes.
    opening.hive = OpenFileHive(path, false, &readProblem);
    if (opening.hive)
        opening.problem += QStringLiteral("; it is used for reading only");
    return opening;
}

} // namespace sorvane
