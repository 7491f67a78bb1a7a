/*
 * Keeps a durable SQLite record of every import file sent, so that a repeated send of the same
 * batch can be spotted. RecordSending inserts a row in the "sending" state with the file's SHA-256
 * and its zlib-compressed text before the call goes out, and RecordOutcome later sets the outcome
 * and counts on that row by its id. FindLanded matches rows on server, the four batch numbers and
 * the hash, keeping those that MayHaveLanded does not rule out, while List and FileOf read entries
 * back. Writers open and create the database on demand; readers return nothing when the file does
 * not exist yet and never create it.
 */
#include "payroll/tcimport/ImportLedger.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/Exceptions.h"
#include "common/RegistryDatabase.h"
#include "common/TextUtils.h"

namespace {

// Run on each open with IF NOT EXISTS, so a new file gets the table and an existing one is left as
// it is. The index covers exactly the columns FindLanded filters on.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS imports("
    " id INTEGER PRIMARY KEY,"
    " sent_at TEXT NOT NULL,"
    " origin TEXT NOT NULL,"
    " server TEXT NOT NULL,"
    " cl_nbr INTEGER NOT NULL, co_nbr INTEGER NOT NULL, pr_nbr INTEGER NOT NULL,"
    " batch_nbr INTEGER NOT NULL,"
    " company TEXT NOT NULL,"
    " lines INTEGER NOT NULL,"
    " sha256 TEXT NOT NULL,"
    " outcome TEXT NOT NULL,"
    " accepted INTEGER NOT NULL DEFAULT 0,"
    " rejected INTEGER NOT NULL DEFAULT 0,"
    " answer TEXT NOT NULL DEFAULT '',"
    " file_size INTEGER NOT NULL,"
    " file BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS imports_batch"
    " ON imports(server, cl_nbr, co_nbr, pr_nbr, batch_nbr, sha256);";

// This column order fixes the indexes Select reads, from 0 for id to 14 for answer; the file blob
// is left out, so listing does not load the stored files.
const char kColumns[] =
    "id, sent_at, origin, server, cl_nbr, co_nbr, pr_nbr, batch_nbr, company, lines, sha256,"
    " outcome, accepted, rejected, answer";

// Every outcome that OutcomeOfName can map a stored name back to.
const TImportOutcome kOutcomes[] = {TImportOutcome::Sending,    TImportOutcome::Imported,
                                    TImportOutcome::Reached,    TImportOutcome::NotReached,
                                    TImportOutcome::Unknown,    TImportOutcome::Failed};

// Reverses ImportOutcomeName by trying each outcome in turn.
TImportOutcome OutcomeOfName(const std::string& name) {
    for (TImportOutcome outcome : kOutcomes)
        if (name == ImportOutcomeName(outcome)) return outcome;
    return TImportOutcome::Unknown;  // a name this version does not know: assume the worst
}

// Creates the folder and any missing parents with mode 0700, parents first by recursion. It stops
// at an existing folder or at an empty path, as with a relative name that has no parent. An error
// from exists counts as a missing folder, and EEXIST is tolerated, so a folder made in between by
// someone else is not an error.
void CreatePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::exists(folder, error)) return;
    CreatePrivateFolder(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw EqzException(Format("Cannot create folder <%s>: %s", folder.string(),
                                  std::strerror(errno)));
}

// Compresses at zlib's highest level into a buffer of compressBound size, the worst case, then
// shrinks it to the size compress2 reports. FileOf relies on the stored uncompressed size to undo
// this.
std::string Compress(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(text.data()), text.size(), 9) != Z_OK)
        throw EqzException("Cannot compress the import file for the import ledger");
    out.resize(size);
    return out;
}

// One prepared statement; finalized with the object.
class TStatement {
  public:
    // Throws on SQL that does not prepare, so every later call works on a prepared statement.
    TStatement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            throw EqzException(std::string("Import ledger: ") + sqlite3_errmsg(db));
    }
    ~TStatement() { sqlite3_finalize(stmt_); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries
    // such as the result of Compress may be passed.
    TStatement& Text(int i, const std::string& v) {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TStatement& Int(int i, int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    TStatement& Blob(int i, const std::string& v) {
        sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW or SQLITE_DONE; anything else is an error.
    int Step() {
        int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw EqzException(std::string("Import ledger: ") + sqlite3_errmsg(db_));
        return rc;
    }
    // A NULL column gives an empty string; the length comes from sqlite3_column_bytes, so embedded
    // zero bytes survive.
    std::string ColumnText(int i) const {
        const unsigned char* text = sqlite3_column_text(stmt_, i);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(stmt_, i)))
                    : std::string();
    }
    std::string ColumnBlob(int i) const {
        const void* data = sqlite3_column_blob(stmt_, i);
        return data ? std::string(static_cast<const char*>(data),
                                  static_cast<size_t>(sqlite3_column_bytes(stmt_, i)))
                    : std::string();
    }
    int64_t ColumnInt(int i) const { return sqlite3_column_int64(stmt_, i); }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

// These texts are what the outcome column stores; renaming one would make existing rows read back
// as Unknown.
const char* ImportOutcomeName(TImportOutcome outcome) {
    switch (outcome) {
        case TImportOutcome::Sending: return "sending";
        case TImportOutcome::Imported: return "imported";
        case TImportOutcome::Reached: return "reached";
        case TImportOutcome::NotReached: return "did not reach";
        case TImportOutcome::Unknown: return "unknown";
        case TImportOutcome::Failed: return "failed";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

// False only where an entry rules out an import that reached the server: an Imported answer with
// no accepted line, a send that did not reach, or a failure. Sending, Reached and Unknown count as
// possibly landed.
bool TImportLedgerEntry::MayHaveLanded() const {
    switch (Outcome) {
        case TImportOutcome::Imported: return Accepted > 0;
        case TImportOutcome::NotReached:
        case TImportOutcome::Failed: return false;
        default: return true;
    }
}

// Lowercase hex of the digest, two characters per byte and 64 in all; a byte 0xa7 gives "a7" from
// its high and low four bits.
std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw EqzException("Cannot compute the SHA-256 of the import file");
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

TImportLedger::TImportLedger(std::string fileName) : fileName_(std::move(fileName)) {}

TImportLedger::~TImportLedger() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

// The ledger lives in the same folder as the registry database.
std::string TImportLedger::DefaultFileName() {
    return (std::filesystem::path(TRegistryDatabase::DefaultFileName()).parent_path() /
            "import-ledger.db")
        .string();
}

// Always throws; the write paths send their errors through here so that each one names the ledger
// file.
void TImportLedger::Fail(const std::string& what) {
    throw EqzException(Format("Cannot write the import ledger <%s>: %s", fileName_, what));
}

// Returns true once a connection is held, and later calls reuse it. With create false, a missing
// file gives false and nothing is made. With create true, the folder and an empty file with mode
// 0600 are made first, because sqlite3_open_v2 is called without SQLITE_OPEN_CREATE and needs the
// file to exist.
bool TImportLedger::Open(bool create) {
    if (db_ != nullptr) return true;
    std::error_code error;
    if (!create && !std::filesystem::exists(fileName_, error)) return false;
    if (create) {
        CreatePrivateFolder(std::filesystem::path(fileName_).parent_path());
        int fd = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) Fail(std::strerror(errno));
        ::close(fd);
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(fileName_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // On failure SQLite may still hand back a handle, which carries the better message and
        // must be closed.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        if (create) Fail(message);
        throw EqzException(Format("Cannot read the import ledger <%s>: %s", fileName_, message));
    }
    // Waits up to ten seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    db_ = db;
    char* message = nullptr;
    // FULL: a committed entry is on disk before the import call goes out.
    if (sqlite3_exec(db_, "PRAGMA synchronous=FULL;", nullptr, nullptr, &message) != SQLITE_OK ||
        sqlite3_exec(db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        Fail(text);
    }
    return true;
}

void TImportLedger::OpenForWriting() { Open(true); }

int64_t TImportLedger::RecordSending(const std::string& sentAt, const std::string& origin,
                                     const TImportLedgerBatch& batch, const std::string& company,
                                     int64_t lines, const std::string& fileText) {
    // Opened outside the try, so its own errors are not wrapped a second time by Fail.
    OpenForWriting();
    try {
        TStatement insert(db_,
                          "INSERT INTO imports(sent_at, origin, server, cl_nbr, co_nbr, pr_nbr,"
                          " batch_nbr, company, lines, sha256, outcome, file_size, file)"
                          " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
        insert.Text(1, sentAt).Text(2, origin).Text(3, batch.Server);
        insert.Int(4, batch.ClNbr).Int(5, batch.CoNbr).Int(6, batch.PrNbr).Int(7, batch.PrBatchNbr);
        insert.Text(8, company).Int(9, lines).Text(10, Sha256Hex(fileText));
        insert.Text(11, ImportOutcomeName(TImportOutcome::Sending));
        // file_size keeps the uncompressed length, which FileOf needs to size its buffer.
        insert.Int(12, static_cast<int64_t>(fileText.size())).Blob(13, Compress(fileText));
        insert.Step();
    } catch (const EqzException& e) {
        Fail(e.Message());
    }
    // The id of the new row, to be passed to RecordOutcome.
    return sqlite3_last_insert_rowid(db_);
}

void TImportLedger::RecordOutcome(int64_t id, TImportOutcome outcome, int64_t accepted,
                                  int64_t rejected, const std::string& answer) {
    OpenForWriting();
    try {
        TStatement update(db_,
                          "UPDATE imports SET outcome = ?1, accepted = ?2, rejected = ?3,"
                          " answer = ?4 WHERE id = ?5");
        update.Text(1, ImportOutcomeName(outcome)).Int(2, accepted).Int(3, rejected);
        update.Text(4, answer).Int(5, id).Step();
    } catch (const EqzException& e) {
        Fail(e.Message());
    }
    // id is the primary key, so a change count other than 1 means there is no such row.
    if (sqlite3_changes(db_) != 1) Fail(Format("entry %d not found", id));
}

std::vector<TImportLedgerEntry> TImportLedger::Select(const std::string& where,
                                                      const std::vector<std::string>& args) {
    std::vector<TImportLedgerEntry> entries;
    if (!Open(false)) return entries;
    // The where text is placed into the SQL and its values are bound as text; the integer columns
    // convert them to numbers when compared, by SQLite's affinity rules. ORDER BY id lists entries
    // in the order they were sent.
    TStatement select(db_, std::string("SELECT ") + kColumns + " FROM imports" + where +
                               " ORDER BY id");
    for (size_t i = 0; i < args.size(); ++i) select.Text(static_cast<int>(i + 1), args[i]);
    while (select.Step() == SQLITE_ROW) {
        TImportLedgerEntry e;
        e.Id = select.ColumnInt(0);
        e.SentAt = select.ColumnText(1);
        e.Origin = select.ColumnText(2);
        e.Batch.Server = select.ColumnText(3);
        e.Batch.ClNbr = static_cast<int32_t>(select.ColumnInt(4));
        e.Batch.CoNbr = static_cast<int32_t>(select.ColumnInt(5));
        e.Batch.PrNbr = static_cast<int32_t>(select.ColumnInt(6));
        e.Batch.PrBatchNbr = static_cast<int32_t>(select.ColumnInt(7));
        e.Company = select.ColumnText(8);
        e.Lines = select.ColumnInt(9);
        e.Sha256 = select.ColumnText(10);
        e.Outcome = OutcomeOfName(select.ColumnText(11));
        e.Accepted = select.ColumnInt(12);
        e.Rejected = select.ColumnInt(13);
        e.Answer = select.ColumnText(14);
        entries.push_back(std::move(e));
    }
    return entries;
}

// Entries for the same batch on the same server whose file has the same hash, minus those that
// MayHaveLanded rules out. A non-empty result means this exact file may already be in the batch.
std::vector<TImportLedgerEntry> TImportLedger::FindLanded(const TImportLedgerBatch& batch,
                                                          const std::string& fileText) {
    std::vector<TImportLedgerEntry> landed;
    for (TImportLedgerEntry& e :
         Select(" WHERE server = ?1 AND cl_nbr = ?2 AND co_nbr = ?3 AND pr_nbr = ?4"
                " AND batch_nbr = ?5 AND sha256 = ?6",
                {batch.Server, std::to_string(batch.ClNbr), std::to_string(batch.CoNbr),
                 std::to_string(batch.PrNbr), std::to_string(batch.PrBatchNbr),
                 Sha256Hex(fileText)}))
        if (e.MayHaveLanded()) landed.push_back(std::move(e));
    return landed;
}

std::vector<TImportLedgerEntry> TImportLedger::List(std::optional<int32_t> prBatchNbr) {
    // All entries, or only those of one batch number across every server and company.
    if (prBatchNbr) return Select(" WHERE batch_nbr = ?1", {std::to_string(*prBatchNbr)});
    return Select("", {});
}

std::optional<std::string> TImportLedger::FileOf(int64_t id) {
    if (!Open(false)) return std::nullopt;
    TStatement select(db_, "SELECT file_size, file FROM imports WHERE id = ?1");
    select.Int(1, id);
    if (select.Step() != SQLITE_ROW) return std::nullopt;
    // The stored size sizes the buffer exactly, and uncompress must fill it completely, so a
    // result of any other size is reported as damage.
    uLongf size = static_cast<uLongf>(select.ColumnInt(0));
    std::string packed = select.ColumnBlob(1);
    std::string text(size, '\0');
    if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size,
                   reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
        size != text.size())
        throw EqzException(Format("The import ledger <%s> holds a damaged file in entry %d",
                                  fileName_, id));
    return text;
}
