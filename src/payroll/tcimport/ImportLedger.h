#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// Which payroll batch an import went to.
struct TImportLedgerBatch {
    std::string Server;  // host:port of the payroll server
    int32_t ClNbr = 0;
    int32_t CoNbr = 0;
    int32_t PrNbr = 0;
    int32_t PrBatchNbr = 0;
};

// What became of an import. Sending: written before the call and never completed (the process
// died during the call), so it may have landed.
enum class TImportOutcome { Sending, Imported, Reached, NotReached, Unknown, Failed };
const char* ImportOutcomeName(TImportOutcome outcome);

struct TImportLedgerEntry {
    int64_t Id = 0;
    std::string SentAt;  // local time, "yyyy-mm-dd hh:nn:ss"
    std::string Origin;  // "window" or the task identifier
    TImportLedgerBatch Batch;
    std::string Company;  // custom company number and name, for people reading the ledger
    int64_t Lines = 0;
    std::string Sha256;  // of the import file, lower-case hex
    TImportOutcome Outcome = TImportOutcome::Sending;
    int64_t Accepted = 0;
    int64_t Rejected = 0;
    std::string Answer;  // the server's import log, or the error

    // The data may be in the batch now.
    bool MayHaveLanded() const;
};

// Every import sent, kept in an SQLite file readable by its owner only (the file 0600 in a
// folder 0700), with the import file itself (compressed) for audit. Each write is one
// transaction, so an entry survives a process killed right after it.
class TImportLedger {
  public:
    explicit TImportLedger(std::string fileName = DefaultFileName());
    ~TImportLedger();
    TImportLedger(const TImportLedger&) = delete;
    TImportLedger& operator=(const TImportLedger&) = delete;

    // Beside the per-user settings tree.
    static std::string DefaultFileName();
    const std::string& FileName() const { return fileName_; }

    // Before the call: a new entry in state Sending; returns its id.
    int64_t RecordSending(const std::string& sentAt, const std::string& origin,
                          const TImportLedgerBatch& batch, const std::string& company,
                          int64_t lines, const std::string& fileText);
    void RecordOutcome(int64_t id, TImportOutcome outcome, int64_t accepted, int64_t rejected,
                       const std::string& answer);

    // Earlier imports of this very file into the batch that may have landed, oldest first.
    std::vector<TImportLedgerEntry> FindLanded(const TImportLedgerBatch& batch,
                                               const std::string& fileText);
    // All entries, oldest first; only those of one batch number when given.
    std::vector<TImportLedgerEntry> List(std::optional<int32_t> prBatchNbr = std::nullopt);
    // The file sent with an entry; nullopt for an unknown id.
    std::optional<std::string> FileOf(int64_t id);

  private:
    bool Open(bool create);
    void OpenForWriting();
    [[noreturn]] void Fail(const std::string& what);
    std::vector<TImportLedgerEntry> Select(const std::string& where,
                                           const std::vector<std::string>& args);

    std::string fileName_;
    sqlite3* db_ = nullptr;
};

// SHA-256 of a text as lower-case hex.
std::string Sha256Hex(const std::string& text);
