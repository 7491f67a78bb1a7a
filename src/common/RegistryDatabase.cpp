/*
 * Keeps a case-insensitive tree of keys and values in one SQLite file: each key is a row under its
 * lower-cased path with its lower-cased parent, and each value is a row under its lower-cased key
 * and name. Every public method takes the recursive mutex and opens the database lazily through
 * Open. It then either runs one query through the scoped TStatement wrapper or passes its changes
 * to WriteTransaction, where nested calls join the outermost transaction. Lock contention goes
 * through OnBusy and WaitForLock, which share one clock across a whole opening. A shared byte lock
 * on a side file marks each open object for OpenElsewhere.
 */
#include "common/RegistryDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/AppConfig.h"
#include "common/Exceptions.h"
#include "common/PathHelpers.h"
#include "common/PrivateFiles.h"
#include "common/SettingsCustom.h"
#include "common/TextUtils.h"

namespace {

// A wait for a lock is announced after this long (or half the limit, when that is shorter).
constexpr std::chrono::milliseconds kAnnounceLockWaitAfter{3000};
// Pause between retries while another connection holds the lock; a 60 s limit allows about 3000
// retries.
constexpr std::chrono::milliseconds kLockRetryPause{20};

// Read once per object, in the constructor. A configuration that raises EqzException falls back to
// the built-in default, so database access never depends on it.
std::chrono::milliseconds ConfiguredLockWait() {
    try {
        return std::chrono::seconds(GetAppConfig().SettingsLockWaitSeconds);
    } catch (const EqzException&) {
        // A configuration file that is refused is reported by whoever needs it.
        return std::chrono::seconds(DefaultAppConfig().SettingsLockWaitSeconds);
    }
}

// Whole seconds, truncated: 1500 ms gives "1 second", 60000 ms gives "60 seconds".
std::string SecondsText(std::chrono::milliseconds time) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// Open switches extended result codes on, so the primary code is in the low byte; masking lets
// extended busy and locked variants count as lock failures too.
bool IsLockCode(int code) {
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

// Key rows are looked up by lower-cased path, and the parent index serves SubKeys. Value rows are
// looked up by lower-cased key and name and keep the original name for listing. IF NOT EXISTS
// makes a run over a database that already has one of the tables harmless.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    " path_lc TEXT PRIMARY KEY, parent_lc TEXT NOT NULL, name TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS reg_keys_parent ON reg_keys(parent_lc);"
    "CREATE TABLE IF NOT EXISTS reg_values("
    " key_lc TEXT NOT NULL, name_lc TEXT NOT NULL, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB, PRIMARY KEY(key_lc, name_lc)) WITHOUT ROWID;";

// A prepared statement with text parameters, finalised with the scope.
class TStatement {
  public:
    // A failed preparation is kept in rc_, so later binds and steps do nothing and Failed reports
    // it; finalising the resulting null statement is a no-op in SQLite.
    TStatement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~TStatement() { sqlite3_finalize(stmt_); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    // SQLITE_ROW and SQLITE_DONE count as success, so Failed after a Step is true only for a real
    // error.
    bool Ok() const { return rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE; }
    // Whether the last step ended on an error rather than a row or the end.
    bool Failed() const { return !Ok(); }
    // Each bind is skipped once an earlier call failed, so binds can be chained without checks.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as LowerCase results may
    // die right after the call.
    TStatement& Bind(int index, const std::string& text) {
        if (Ok())
            rc_ = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                    SQLITE_TRANSIENT);
        return *this;
    }
    TStatement& Bind(int index, int64_t number) {
        if (Ok()) rc_ = sqlite3_bind_int64(stmt_, index, number);
        return *this;
    }
    // An empty vector may have a null data pointer, which SQLite would store as NULL; the empty
    // literal keeps the value a zero-length blob.
    TStatement& BindBlob(int index, const TBytes& bytes) {
        if (Ok())
            rc_ = sqlite3_bind_blob(stmt_, index, bytes.empty() ? "" : (const void*)bytes.data(),
                                    static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is available.
    bool Step() {
        // A failed preparation or bind stops here and leaves its code for Failed and Code.
        if (!Ok() && rc_ != SQLITE_ROW) return false;
        rc_ = sqlite3_step(stmt_);
        return rc_ == SQLITE_ROW;
    }
    // A NULL column gives an empty string. column_text is called before column_bytes, so the byte
    // count matches the text form, and embedded zero bytes are kept.
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                    : std::string();
    }
    // A NULL or zero-length blob gives an empty vector.
    TBytes Blob(int column) const {
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
        int size = sqlite3_column_bytes(stmt_, column);
        return data ? TBytes(data, data + size) : TBytes();
    }
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    int Code() const { return rc_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

}  // namespace

// Empty components are dropped, so "\Software\\App\" becomes "Software\App" and a path made only
// of separators becomes the empty root.
std::string CanonicalRegistryKey(const std::string& key) {
    return JoinStrings(SplitSettingsPath(key), "\\");
}

// A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require, and the home
// folder's .config is used instead.
std::string TRegistryDatabase::DefaultFileName() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        base = xdg;
    else
        base = std::filesystem::path(UserHomeFolder()) / ".config";
    return (base / "Quillon" / "registry.db").string();
}

// The wait limit is fixed here; the database file is opened only by the first method that needs
// it.
TRegistryDatabase::TRegistryDatabase(std::string fileName)
    : fileName_(std::move(fileName)), lockWaitLimit_(ConfiguredLockWait()) {}

// SQLite's busy callback, where a nonzero result retries the locked operation. A count of zero
// starts a new wait, except during Open, where lockWaitHeld_ keeps one clock for every statement
// of the opening.
int TRegistryDatabase::OnBusy(void* self, int count) {
    auto* database = static_cast<TRegistryDatabase*>(self);
    return database->WaitForLock(count == 0 && !database->lockWaitHeld_) ? 1 : 0;
}

// Example with a 10 s limit: the notice appears after min(3 s, 5 s) = 3 s, and with a 4 s limit
// after 2 s. Once the limit is reached it returns false, SQLite gives up with a busy code, and
// LastError turns that into the timeout message.
bool TRegistryDatabase::WaitForLock(bool freshWait) {
    auto now = std::chrono::steady_clock::now();
    if (freshWait) {
        lockWaitStart_ = now;
        lockWaitAnnounced_ = false;
    }
    auto waited = now - lockWaitStart_;
    if (waited >= lockWaitLimit_) return false;
    if (!lockWaitAnnounced_ && waited >= std::min(kAnnounceLockWaitAfter, lockWaitLimit_ / 2)) {
        lockWaitAnnounced_ = true;
        std::fprintf(stderr,
                     "Waiting for the settings database <%s>: another program holds it locked "
                     "(waiting up to %s)\n",
                     fileName_.c_str(), SecondsText(lockWaitLimit_).c_str());
        std::fflush(stderr);
    }
    std::this_thread::sleep_for(kLockRetryPause);
    return true;
}

// A busy or locked code here means WaitForLock gave up, so the message names the limit and the
// setting that controls it instead of SQLite's text.
std::string TRegistryDatabase::LastError() const {
    if (db_ != nullptr && IsLockCode(sqlite3_errcode(db_)))
        return Format(
            "another program held it locked for longer than %s (SettingsLockWaitSeconds in the "
            "configuration file)",
            SecondsText(lockWaitLimit_));
    return db_ != nullptr ? sqlite3_errmsg(db_) : "not open";
}

// Closing the descriptor drops the open-file lock, so OpenElsewhere in other objects stops
// counting this one.
TRegistryDatabase::~TRegistryDatabase() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    if (openMarkFd_ >= 0) ::close(openMarkFd_);
}

namespace {

std::string OpenMarkFile(const std::string& databaseFile) {
    return databaseFile + "-open";
}

// Byte 0 of the side file: shared by every holder, so a request for it alone tells whether
// anyone else holds it. Locks of the open file (not of the process) never conflict with the
// holder's own and survive the closing of other descriptors of the file.
struct flock OpenMarkLock(short type) {
    // Zero-initialised, which leaves l_pid at 0 as open-file-description locks require.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}

}  // namespace

// Taken once per object after a successful opening; a later Open that finds the descriptor held
// changes nothing.
void TRegistryDatabase::HoldOpenMark() {
    if (openMarkFd_ >= 0) return;
    // Only a hint for rekey: a side file that cannot be made changes nothing else.
    int fd = ::open(OpenMarkFile(fileName_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct flock lock = OpenMarkLock(F_RDLCK);
    // F_OFD_SETLK does not wait: if a conflicting lock is present, the descriptor is closed and
    // the object stays unmarked.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return;
    }
    openMarkFd_ = fd;
}

// Probes with a write lock. F_OFD_GETLK reports a read lock held through any other open file
// description, while this object's own lock belongs to openMarkFd_'s description and never counts.
// With no side file nobody has marked the database, so the answer is false.
bool TRegistryDatabase::OpenElsewhere() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    int fd = openMarkFd_;
    int own = -1;
    if (fd < 0) {
        // Read-only is enough, since GETLK only tests and places no lock, and the side file is not
        // created here.
        own = ::open(OpenMarkFile(fileName_).c_str(), O_RDONLY | O_CLOEXEC);
        if (own < 0) return false;
        fd = own;
    }
    struct flock lock = OpenMarkLock(F_WRLCK);
    bool elsewhere = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    if (own >= 0) ::close(own);
    return elsewhere;
}

// Reads without creating anything: a missing database, or one made before the facts table existed,
// answers with no value.
std::optional<std::string> TRegistryDatabase::ReadFact(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!Open(false)) return std::nullopt;
    {
        TStatement table(db_,
                         "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'reg_facts'");
        bool present = table.Step();
        if (table.Failed()) FailRead(LastError());
        if (!present) return std::nullopt;
    }
    TStatement query(db_, "SELECT value FROM reg_facts WHERE name = ?1");
    query.Bind(1, name);
    if (!query.Step()) {
        if (query.Failed()) FailRead(LastError());
        return std::nullopt;
    }
    return query.Text(0);
}

// The table creation and the upsert commit together; a fact of the same name is replaced.
void TRegistryDatabase::WriteFact(const std::string& name, const std::string& value) {
    Transaction([&] {
        // Made when first needed: older databases have no such table.
        Exec(
            "CREATE TABLE IF NOT EXISTS reg_facts(name TEXT PRIMARY KEY, value TEXT NOT NULL) "
            "WITHOUT ROWID");
        TStatement insert(db_,
                          "INSERT INTO reg_facts(name, value) VALUES(?1, ?2) "
                          "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
        insert.Bind(1, name).Bind(2, value);
        insert.Step();
        if (insert.Code() != SQLITE_DONE) FailWrite(LastError());
    });
}

bool TRegistryDatabase::Open(bool create) {
    if (db_ != nullptr) return true;
    std::error_code error;
    // Reading never creates the file, so a missing database stays an empty tree.
    if (!create && !std::filesystem::exists(fileName_, error)) return false;
    if (create) {
        CreatePrivateFolders(std::filesystem::path(fileName_).parent_path().string());
        // The empty file is made first with mode 0600, so its permissions are set before SQLite
        // opens it. The open flags below lack SQLITE_OPEN_CREATE, so SQLite never makes a missing
        // file itself.
        int fd = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) FailWrite(std::strerror(errno));
        ::close(fd);
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(fileName_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // open_v2 may hand back a handle even on failure, so it is closed either way; a null
        // handle leaves only the result code to describe the error.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        if (create) FailWrite(message);
        FailRead(message);
    }
    // Installed before the first statement, so every lock this connection meets goes through
    // WaitForLock.
    sqlite3_busy_handler(db, &TRegistryDatabase::OnBusy, this);
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
    // The whole opening is one wait for whoever holds the database locked.
    WaitForLock(true);
    // While this is set, OnBusy never restarts the clock, so the WAL switch, the check and the
    // table creation together take at most one limit.
    lockWaitHeld_ = true;
    // Each failure from here closes the connection, so the next call retries the whole opening.
    // lockWaitHeld_ is cleared first so that retry starts a fresh clock.
    auto fail = [this](const std::string& message) {
        lockWaitHeld_ = false;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        FailRead(message);
    };
    // WAL lets readers go on while one process writes. Changing the journal mode needs the
    // database to itself, so another process opening it at the same moment is waited for.
    bool wal = false;
    for (;;) {
        TStatement mode(db_, "PRAGMA journal_mode=WAL");
        if (mode.Step() && LowerCase(mode.Text(0)) == "wal") {
            wal = true;
            break;
        }
        // Only a lock code is retried, on the opening's own clock; any other error, or an
        // exhausted wait, leaves wal false.
        if (!IsLockCode(mode.Code()) || !WaitForLock(false)) break;
    }
    if (!wal) fail(LastError());
    // In WAL mode NORMAL keeps the database sound through any crash; only the last commits
    // before a power loss may be missing, which settings can bear for a much faster write.
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    {
        // A damaged tree may still answer, with rows missing, and would pass for fewer
        // settings. The full check reads every page: about 1 ms for a hundred companies.
        TStatement check(db_, "PRAGMA integrity_check(1)");
        // integrity_check(1) stops at the first problem, so its single row is either "ok" or the
        // first damage found.
        bool row = check.Step();
        if (check.Failed()) fail(LastError());
        if (!row || check.Text(0) != "ok")
            fail("the database is damaged (" + (row ? check.Text(0) : std::string("no answer")) +
                 ")");
    }
    try {
        // The tables are made once; later openings only look, so they take no write lock.
        bool haveTables = false;
        {
            TStatement tables(db_,
                              "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                              "name IN ('reg_keys', 'reg_values')");
            haveTables = tables.Step() && tables.Int(0) == 2;
            if (tables.Failed()) fail(LastError());
        }
        // Only a database without both tables takes the write lock, through BEGIN IMMEDIATE; a
        // failing Exec raises EqzException and is caught below.
        if (!haveTables) WriteTransaction([&] { Exec(kSchema); });
    } catch (const ESettingsDatabaseError&) {
        // fail has already closed the connection, and this error keeps its type so it is never
        // mistaken for a write failure.
        throw;
    } catch (const EqzException&) {
        // The schema could not be written; the connection is closed so a later call can try again.
        lockWaitHeld_ = false;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        // Reading a database without the tables is reading an empty tree.
        if (create) throw;
        return false;
    }
    // Cleared only after success, so each lock wait of a later query starts its own clock.
    lockWaitHeld_ = false;
    HoldOpenMark();
    return true;
}

void TRegistryDatabase::OpenForWriting() {
    Open(true);
}

void TRegistryDatabase::FailWrite(const std::string& what) {
    throw EqzException(Format("Cannot write the settings database <%s>: %s", fileName_, what));
}

// A distinct type lets callers tell an unreadable tree from a missing value and refuse to fall
// back to defaults.
void TRegistryDatabase::FailRead(const std::string& what) {
    throw ESettingsDatabaseError(
        Format("Cannot read the settings database <%s>: %s", fileName_, what));
}

// A missing file passes. quick_check skips the index checks, so it is the cheaper default.
void TRegistryDatabase::CheckIntegrity(bool full) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!Open(false)) return;
    TStatement check(db_, full ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)");
    bool row = check.Step();
    if (check.Failed()) FailRead(LastError());
    if (!row || check.Text(0) != "ok")
        FailRead("the database is damaged (" + (row ? check.Text(0) : std::string("no answer")) +
                 ")");
}

// sqlite3_exec runs several semicolon-separated statements, as kSchema needs. The error text is
// freed before the throw, and a lock code is reported as the timeout message.
void TRegistryDatabase::Exec(const char* sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = IsLockCode(rc) ? LastError() : error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        FailWrite(message);
    }
}

// Only the outermost call begins and commits; nested calls run inside it, so an exception anywhere
// rolls back every change. BEGIN IMMEDIATE takes the write lock at the start, so any wait happens
// before the first change.
void TRegistryDatabase::WriteTransaction(const std::function<void()>& changes) {
    if (transactionDepth_ > 0) {
        changes();
        return;
    }
    Exec("BEGIN IMMEDIATE");
    ++transactionDepth_;
    try {
        changes();
        Exec("COMMIT");
        --transactionDepth_;
    } catch (...) {
        // The depth is lowered before ROLLBACK, so the next call starts a new transaction.
        // ROLLBACK's result is ignored because the original exception is rethrown.
        --transactionDepth_;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Each change runs with the mutex held and with the database created if it is missing.
void TRegistryDatabase::Transaction(const std::function<void()>& changes) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    OpenForWriting();
    WriteTransaction(changes);
}

bool TRegistryDatabase::KeyExists(const std::string& key) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    std::string canonical = CanonicalRegistryKey(key);
    // The empty path is the root, which exists even when there is no database.
    if (canonical.empty()) return true;
    if (!Open(false)) return false;
    TStatement query(db_, "SELECT 1 FROM reg_keys WHERE path_lc = ?1");
    query.Bind(1, LowerCase(canonical));
    bool found = query.Step();
    if (query.Failed()) FailRead(LastError());
    return found;
}

std::optional<TRegValue> TRegistryDatabase::ReadValue(const std::string& key,
                                                      const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!Open(false)) return std::nullopt;
    TStatement query(db_, "SELECT type, data FROM reg_values WHERE key_lc = ?1 AND name_lc = ?2");
    query.Bind(1, LowerCase(CanonicalRegistryKey(key))).Bind(2, LowerCase(name));
    if (!query.Step()) {
        if (query.Failed()) FailRead(LastError());
        return std::nullopt;
    }
    TRegValue value;
    // Any stored type other than Binary or Dword reads as String.
    switch (query.Int(0)) {
        case static_cast<int>(TRegValueType::Binary):
            value.Type = TRegValueType::Binary;
            value.Bytes = query.Blob(1);
            break;
        case static_cast<int>(TRegValueType::Dword):
            value.Type = TRegValueType::Dword;
            // Stored as a 64-bit integer; the cast keeps the low 32 bits.
            value.Number = static_cast<uint32_t>(query.Int(1));
            break;
        default:
            value.Type = TRegValueType::String;
            value.Text = query.Text(1);
    }
    return value;
}

std::vector<std::string> TRegistryDatabase::ValueNames(const std::string& key) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    std::vector<std::string> names;
    if (!Open(false)) return names;
    // Names come back in their stored case, ordered by their lower-cased form.
    TStatement query(db_, "SELECT name FROM reg_values WHERE key_lc = ?1 ORDER BY name_lc");
    query.Bind(1, LowerCase(CanonicalRegistryKey(key)));
    while (query.Step()) names.push_back(query.Text(0));
    if (query.Failed()) FailRead(LastError());
    return names;
}

std::vector<std::string> TRegistryDatabase::SubKeys(const std::string& key) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    std::vector<std::string> names;
    if (!Open(false)) return names;
    // Every row shares the parent prefix, so ordering by path_lc orders the children by their
    // lower-cased names.
    TStatement query(db_, "SELECT name FROM reg_keys WHERE parent_lc = ?1 ORDER BY path_lc");
    query.Bind(1, LowerCase(CanonicalRegistryKey(key)));
    while (query.Step()) names.push_back(query.Text(0));
    if (query.Failed()) FailRead(LastError());
    return names;
}

// Needs an open database inside a write transaction. Inserts each prefix of the path from the top:
// "A\B\C" gives rows A under "", A\B under "a" and A\B\C under "a\b". OR IGNORE keeps the case a
// key was first created with.
void TRegistryDatabase::InsertKeyChain(const std::string& canonical) {
    std::string path;
    for (const std::string& part : SplitString(canonical, '\\')) {
        std::string parent = path;
        path = path.empty() ? part : path + "\\" + part;
        TStatement insert(db_,
                          "INSERT OR IGNORE INTO reg_keys(path_lc, parent_lc, name) "
                          "VALUES(?1, ?2, ?3)");
        insert.Bind(1, LowerCase(path)).Bind(2, LowerCase(parent)).Bind(3, part);
        insert.Step();
        if (insert.Code() != SQLITE_DONE) FailWrite(LastError());
    }
}

void TRegistryDatabase::CreateKey(const std::string& key) {
    std::string canonical = CanonicalRegistryKey(key);
    // The root needs no row, so an empty path writes nothing and does not create the database.
    if (canonical.empty()) return;
    Transaction([&] { InsertKeyChain(canonical); });
}

void TRegistryDatabase::WriteValue(const std::string& key, const std::string& name,
                                   const TRegValue& value) {
    std::string canonical = CanonicalRegistryKey(key);
    Transaction([&] {
        // A value at the root has an empty key_lc and needs no key rows.
        if (!canonical.empty()) InsertKeyChain(canonical);
        TStatement insert(db_,
                          "INSERT INTO reg_values(key_lc, name_lc, name, type, data) "
                          "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(key_lc, name_lc) "
                          "DO UPDATE SET type = excluded.type, data = excluded.data");
        insert.Bind(1, LowerCase(canonical)).Bind(2, LowerCase(name)).Bind(3, name);
        // The enum's number is stored, so ReadValue switches on 1, 3 and 4.
        insert.Bind(4, static_cast<int64_t>(value.Type));
        switch (value.Type) {
            case TRegValueType::Binary:
                insert.BindBlob(5, value.Bytes);
                break;
            case TRegValueType::Dword:
                insert.Bind(5, static_cast<int64_t>(value.Number));
                break;
            case TRegValueType::String:
                insert.Bind(5, value.Text);
                break;
        }
        insert.Step();
        if (insert.Code() != SQLITE_DONE) FailWrite(LastError());
    });
}

void TRegistryDatabase::DeleteValue(const std::string& key, const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    std::error_code error;
    // A missing file has nothing to delete; the check stops Transaction from creating the
    // database.
    if (!std::filesystem::exists(fileName_, error)) return;
    std::string canonical = CanonicalRegistryKey(key);
    Transaction([&] {
        TStatement remove(db_, "DELETE FROM reg_values WHERE key_lc = ?1 AND name_lc = ?2");
        remove.Bind(1, LowerCase(canonical)).Bind(2, LowerCase(name));
        remove.Step();
        if (remove.Code() != SQLITE_DONE) FailWrite(LastError());
    });
}

void TRegistryDatabase::DeleteKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    std::error_code error;
    if (!std::filesystem::exists(fileName_, error)) return;
    // Example for "A\B", where lc is "a\b": "a\b\c" lies between "a\b\" and "a\b]", while "a\bc"
    // does not, because 'c' sorts after ']'. An empty lc clears the whole tree through the ?1 = ''
    // branch.
    std::string lc = LowerCase(CanonicalRegistryKey(key));
    Transaction([&] {
        // The key and every key whose path continues it after a backslash: "\" is followed
        // by "]" in byte order, so the range holds exactly the subtree.
        const char* const statements[] = {
            "DELETE FROM reg_values WHERE ?1 = '' OR key_lc = ?1 OR "
            "(key_lc >= ?1 || '\\' AND key_lc < ?1 || ']')",
            "DELETE FROM reg_keys WHERE ?1 = '' OR path_lc = ?1 OR "
            "(path_lc >= ?1 || '\\' AND path_lc < ?1 || ']')"};
        for (const char* sql : statements) {
            TStatement remove(db_, sql);
            remove.Bind(1, lc);
            remove.Step();
            if (remove.Code() != SQLITE_DONE) FailWrite(LastError());
        }
    });
}
