// Several processes writing one settings tree or one INI file at the same time lose nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/SettingsINI.h"
#include "common/SettingsRegistry.h"
#include "common/TextUtils.h"
#include "support/TestSupport.h"

using testing_support::TempDir;

namespace {

// Runs write(process) in each of `processes` child processes, all released at once; true
// when every child finished without an error.
bool RunWritersTogether(int processes, const std::function<void(int)>& write) {
    int gate[2];
    if (pipe(gate) != 0) return false;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);  // returns when the parent closes the gate
            int code = 0;
            try {
                write(p);
            } catch (...) {
                code = 1;
            }
            _exit(code);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

TEST(SettingsConcurrency, TwoProcessesKeepEveryRegistryWrite) {
    TempDir dir;
    std::string file = dir.File("Quillon/registry.db");
    constexpr int kValues = 1000;
    ASSERT_TRUE(RunWritersTogether(2, [&](int process) {
        auto db = std::make_shared<TRegistryDatabase>(file);
        TqzSettingsRegistry store(db, AppSettingsRootPath());
        for (int i = 0; i < kValues; ++i) {
            // Both processes write into the same keys, under different value names.
            store.SetAsInteger(Format("Shared\\Key%d\\P%dV%d", i % 10, process, i),
                               process * 100000 + i);
        }
    }));
    auto db = std::make_shared<TRegistryDatabase>(file);
    TqzSettingsRegistry store(db, AppSettingsRootPath());
    int found = 0;
    for (int process = 0; process < 2; ++process)
        for (int i = 0; i < kValues; ++i)
            if (store.GetValue(Format("Shared\\Key%d\\P%dV%d", i % 10, process, i), TVariant(-1)) ==
                TVariant(process * 100000 + i))
                ++found;
    EXPECT_EQ(found, 2 * kValues);
}

TEST(SettingsConcurrency, TwoProcessesKeepEveryIniWrite) {
    TempDir dir;
    std::string file = dir.File("task.ini");
    constexpr int kValues = 100;
    ASSERT_TRUE(RunWritersTogether(2, [&](int process) {
        TqzSettingsINI store(file, "General");
        for (int i = 0; i < kValues; ++i)
            store.SetAsString(Format("Run%d\\Value%d", i % 3, i), Format("%d-%d", process, i));
        // Reads in between see whole files only.
        if (store.GetAsString("Run0\\Value0").empty()) throw 1;
    }));
    TqzSettingsINI store(file, "General");
    for (int i = 0; i < kValues; ++i) {
        std::string value = store.GetAsString(Format("Run%d\\Value%d", i % 3, i));
        EXPECT_TRUE(value == Format("0-%d", i) || value == Format("1-%d", i)) << i << value;
    }
    // Distinct names from both processes: none lost.
    ASSERT_TRUE(RunWritersTogether(2, [&](int process) {
        TqzSettingsINI writer(file, "Other");
        for (int i = 0; i < kValues; ++i) writer.SetAsInteger(Format("P%d\\V%d", process, i), i);
    }));
    TqzSettingsINI other(file, "Other");
    EXPECT_EQ(other.GetValueNames("P0").size() + other.GetValueNames("P1").size(),
              size_t{2 * kValues});
}

}  // namespace
