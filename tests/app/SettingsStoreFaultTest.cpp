// A damaged or locked settings database against every command of velmora-tw-settings and
// against task mode, each in its own process: an error naming the file, never an empty tree
// and never an endless wait; the file is left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "RunProgram.h"
#include "common/AppConfig.h"
#include "common/PasswordProtection.h"
#include "common/RegistryDatabase.h"
#include "common/SettingsRegistry.h"
#include "support/TestSupport.h"

using testing_support::TempDir;

extern char** environ;

namespace {

const char* const kTaskId = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

struct TCommand {
    std::vector<std::string> Args;
    std::string Input;
};

// Every command of the settings tool, and task mode (program "velmora-tw-import").
const std::vector<TCommand>& EveryCommand() {
    static const std::vector<TCommand> commands = {
        {{"get", "Conn\\Server"}, ""},
        {{"set", "Conn\\Server", "x"}, ""},
        {{"delete", "Conn\\Server"}, ""},
        {{"delete-node", "Conn"}, ""},
        {{"list"}, ""},
        {{"export"}, ""},
        {{"import"}, "[Conn]\n\"Server\"=\"y\"\n"},
        {{"set-password", "Conn"}, "secret\n"},
        {{"rekey", "--old-configured"}, "new phrase\n"},
        {{"check"}, ""},
        {{kTaskId}, ""},
    };
    return commands;
}

class SettingsStoreFault : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_support::WriteFileText(dir_.File("velmora-tw-import.conf"),
                                       "SettingsLockWaitSeconds=1\n");
    }

    std::string Database() const { return dir_.File("Quillon/registry.db"); }

    TProgramResult Run(const TCommand& command) {
        bool taskMode = command.Args.size() == 1 && command.Args[0] == kTaskId;
        std::string program = taskMode ? "velmora-tw-import" : "velmora-tw-settings";
        return RunProgram(
            (testing_support::BuildDir() / program).string(), command.Args, command.Input,
            {"XDG_CONFIG_HOME=" + dir_.Path().string(), "XDG_DATA_HOME=" + dir_.Path().string(),
             "VELMORA_CONFIG_FILE=" + dir_.File("velmora-tw-import.conf"),
             "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
            60);
    }

    // A tree with enough values to fill several pages, and a stored password.
    void MakeDatabase() {
        TRegistryDatabase db(Database());
        std::string root = AppSettingsRootPath();
        db.Transaction([&] {
            for (int i = 0; i < 300; ++i) {
                TRegValue value;
                value.Text = "value number " + std::to_string(i) + std::string(40, 'v');
                db.WriteValue(root + "\\PerClientSettings\\" + std::to_string(i), "Name", value);
            }
            TRegValue password;
            password.Text = ProtectPassword("secret", DefaultAppConfig().PasswordPassPhrase);
            db.WriteValue(root + "\\Conn", "PasswordHex", password);
        });
    }

    // The command failed naming the database file and left it byte for byte as it was.
    void ExpectRefusedNamingTheFile(const std::string& kind, const std::string& before) {
        for (const TCommand& command : EveryCommand()) {
            TProgramResult r = Run(command);
            std::string shown = kind + ": " + command.Args[0];
            bool taskMode = command.Args[0] == kTaskId;
            EXPECT_EQ(r.ExitCode, taskMode ? 3 : 1) << shown << "\n" << r.Out << r.Err;
            // check reports on standard output, the others on standard error.
            std::string said = command.Args[0] == "check" ? r.Out : r.Err;
            EXPECT_NE(said.find("settings database <" + Database() + ">"), std::string::npos)
                << shown << "\n"
                << said;
            EXPECT_EQ(testing_support::ReadFileText(Database()), before) << shown;
        }
    }

    TempDir dir_;
};

// Whether SQLite's full check finds the database sound.
bool PassesFullCheck(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* check = nullptr;
    bool ok =
        sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW &&
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    sqlite3_close(db);
    return ok;
}

TEST_F(SettingsStoreFault, DamagedDatabaseIsNeverReadAsEmpty) {
    struct TDamage {
        std::string Kind;
        std::function<void(std::string&, std::mt19937&)> Apply;
    };
    const TDamage damages[] = {
        // Bytes changed inside the tree's pages: SQLite may still answer, with rows missing.
        {"200 bytes in pages 2-4",
         [](std::string& bytes, std::mt19937& random) {
             size_t pageSize = 4096;
             for (int i = 0; i < 200; ++i) {
                 size_t page = 1 + random() % 3;
                 bytes[page * pageSize + random() % pageSize] = static_cast<char>(random());
             }
         }},
        {"cut in half", [](std::string& bytes, std::mt19937&) { bytes.resize(bytes.size() / 2); }},
        {"not a database",
         [](std::string& bytes, std::mt19937&) { bytes.assign(bytes.size(), 'x'); }},
    };
    for (const TDamage& damage : damages) {
        // Damage that the full check cannot see is no damage a check at opening could find.
        std::mt19937 random(7);
        std::string before;
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::filesystem::remove_all(dir_.File("Quillon"));
            MakeDatabase();
            std::string bytes = testing_support::ReadFileText(Database());
            ASSERT_GT(bytes.size(), 4u * 4096) << "the tree fills fewer pages than damaged";
            damage.Apply(bytes, random);
            testing_support::WriteFileText(Database(), bytes);
            if (!PassesFullCheck(Database())) {
                before = bytes;
                break;
            }
        }
        ASSERT_FALSE(before.empty()) << damage.Kind;
        ExpectRefusedNamingTheFile(damage.Kind, before);
    }
}

// Another program holding the database: python3's sqlite3 module, which keeps its lock until
// it is ended.
class TLockHolder {
  public:
    TLockHolder(const std::string& database, const std::string& statements) {
        std::string script =
            "import sqlite3, sys, time\n"
            "db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=0)\n"
            "for s in sys.argv[2].split(';'):\n"
            "    db.execute(s).fetchall()\n"
            "print('locked', flush=True)\n"
            "time.sleep(600)\n";
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{"python3", "-c", script, database, statements};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char text[16] = {};
        ssize_t n = read(out[0], text, sizeof(text) - 1);
        // Kept open while the holder lives: a write to a closed pipe would end it, lock and all.
        output_ = out[0];
        locked_ = n > 0 && std::string(text).rfind("locked", 0) == 0;
    }
    ~TLockHolder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;
    bool Locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool locked_ = false;
};

TEST_F(SettingsStoreFault, LockedDatabaseIsWaitedForWithAWordThenRefused) {
    struct TLock {
        std::string Kind;
        bool Wal;  // the database is in WAL mode before the lock is taken
        std::string Statements;
    } locks[] = {
        {"exclusive transaction", false, "PRAGMA journal_mode=DELETE;BEGIN EXCLUSIVE"},
        {"exclusive locking mode", true,
         "PRAGMA locking_mode=EXCLUSIVE;BEGIN IMMEDIATE;"
         "INSERT INTO reg_keys VALUES('held', '', 'held')"},
    };
    for (const TLock& lock : locks) {
        std::filesystem::remove_all(dir_.File("Quillon"));
        MakeDatabase();
        TLockHolder holder(Database(), lock.Statements);
        ASSERT_TRUE(holder.Locked()) << lock.Kind;
        for (const TCommand& command : EveryCommand()) {
            TProgramResult r = Run(command);
            std::string shown = lock.Kind + ": " + command.Args[0];
            bool taskMode = command.Args[0] == kTaskId;
            EXPECT_EQ(r.ExitCode, taskMode ? 3 : 1) << shown << "\n" << r.Out << r.Err;
            EXPECT_NE(r.Err.find("Waiting for the settings database <" + Database() +
                                 ">: another program holds it locked"),
                      std::string::npos)
                << shown << "\n"
                << r.Err;
            std::string said = command.Args[0] == "check" ? r.Out : r.Err;
            EXPECT_NE(said.find("settings database <" + Database() +
                                ">: another program held it locked for longer than 1 second"),
                      std::string::npos)
                << shown << "\n"
                << said;
        }
    }
}

// A writer in WAL mode holds back the other writers only: reading goes on.
TEST_F(SettingsStoreFault, WriteTransactionElsewhereHoldsBackOnlyWrites) {
    MakeDatabase();
    TLockHolder holder(Database(), "BEGIN IMMEDIATE;INSERT INTO reg_keys VALUES('held', '', 'h')");
    ASSERT_TRUE(holder.Locked());
    TProgramResult read = Run({{"get", "PerClientSettings\\7\\Name"}, ""});
    EXPECT_EQ(read.ExitCode, 0) << read.Err;
    EXPECT_EQ(read.Out.rfind("value number 7", 0), 0u) << read.Out;
    TProgramResult write = Run({{"set", "Conn\\Server", "x"}, ""});
    EXPECT_EQ(write.ExitCode, 1);
    EXPECT_NE(write.Err.find("Cannot write the settings database <" + Database() + ">"),
              std::string::npos)
        << write.Err;
}

}  // namespace
