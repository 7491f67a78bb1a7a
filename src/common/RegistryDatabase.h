#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "common/Variant.h"

// A settings database that exists but cannot be read.
class ESettingsDatabaseError : public EqzException {
  public:
    using EqzException::EqzException;
};

// The registry data types a value keeps.
enum class TRegValueType { String = 1, Binary = 3, Dword = 4 };

struct TRegValue {
    TRegValueType Type = TRegValueType::String;
    std::string Text;     // String
    TBytes Bytes;         // Binary
    uint32_t Number = 0;  // Dword
    bool operator==(const TRegValue&) const = default;
};

// The per-user registry tree (HKEY_CURRENT_USER) kept in one SQLite database, by default
// $XDG_CONFIG_HOME/Quillon/registry.db (~/.config/Quillon/registry.db), readable by its owner
// only. Keys are backslash-separated paths and exist on their own (a key may be empty); key and
// value names match without regard to case and keep the case they were created with.
//
// The database runs in WAL mode with a busy timeout and every change is one transaction, so the
// window and several task processes can use the tree at once without losing a write.
//
// A missing database reads as an empty tree. A database that exists but cannot be read (not a
// database, damaged, unreadable) raises ESettingsDatabaseError naming the file on every
// access: reading it as empty would let the next save wipe the operator's settings. Every
// opening checks the whole database, since a damaged tree may still answer with rows missing.
// Writes raise EqzException naming the database file when it cannot be written; a failed
// write changes nothing.
//
// A database another program holds locked is waited for at most SettingsLockWaitSeconds of
// the configuration (one minute by default); a wait of more than a few seconds is announced on
// standard error, and the end of the wait raises the error above naming the file.
class TRegistryDatabase {
  public:
    explicit TRegistryDatabase(std::string fileName = DefaultFileName());
    ~TRegistryDatabase();
    TRegistryDatabase(const TRegistryDatabase&) = delete;
    TRegistryDatabase& operator=(const TRegistryDatabase&) = delete;

    // Raises EqzException when HOME (and XDG_CONFIG_HOME) give no per-user folder.
    static std::string DefaultFileName();
    const std::string& FileName() const { return fileName_; }

    bool KeyExists(const std::string& key);
    std::optional<TRegValue> ReadValue(const std::string& key, const std::string& name);
    std::vector<std::string> ValueNames(const std::string& key);
    std::vector<std::string> SubKeys(const std::string& key);

    void CreateKey(const std::string& key);
    // Creates the key (and the keys above it) when missing.
    void WriteValue(const std::string& key, const std::string& name, const TRegValue& value);
    void DeleteValue(const std::string& key, const std::string& name);
    // Deletes the key with all its values and keys below it.
    void DeleteKey(const std::string& key);

    // Runs several changes as one transaction: all of them are kept or none.
    void Transaction(const std::function<void()>& changes);

    // Facts about the tree itself (the identity of the pass phrase that protects its
    // passwords), kept beside it: never listed, exported or imported with it.
    std::optional<std::string> ReadFact(const std::string& name);
    void WriteFact(const std::string& name, const std::string& value);

    // Whether another program, or another object of this one, has the database open now (each
    // open object holds a shared lock on the side file <database>-open for its life).
    bool OpenElsewhere();

    // Raises ESettingsDatabaseError unless the database is missing or passes SQLite's check
    // (quick: pages and records; full: also every index).
    void CheckIntegrity(bool full = false);

  private:
    static int OnBusy(void* self, int count);
    // Sleeps a little and says true while the lock may still be waited for; a fresh wait
    // starts the clock again.
    bool WaitForLock(bool freshWait);
    // SQLite's message for the last failure, or what a lock that outlasted the wait means.
    std::string LastError() const;
    bool Open(bool create);
    void OpenForWriting();
    [[noreturn]] void FailWrite(const std::string& what);
    [[noreturn]] void FailRead(const std::string& what);
    void Exec(const char* sql);
    void WriteTransaction(const std::function<void()>& changes);
    void InsertKeyChain(const std::string& key);
    void HoldOpenMark();

    std::string fileName_;
    sqlite3* db_ = nullptr;
    int openMarkFd_ = -1;
    int transactionDepth_ = 0;
    std::chrono::milliseconds lockWaitLimit_;
    std::chrono::steady_clock::time_point lockWaitStart_;
    bool lockWaitAnnounced_ = false;
    bool lockWaitHeld_ = false;  // one wait spans the whole opening
    std::recursive_mutex mutex_;
};

// The canonical form of a key path: components joined by one backslash, no outer backslashes.
std::string CanonicalRegistryKey(const std::string& key);
