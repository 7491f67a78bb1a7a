// Runs the built velmora-tw-import program in task mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "RunProgram.h"
#include "support/TestSupport.h"

namespace {

// None of these argument lists is a usable task. The test requires each run to end with exit code
// 3 within 30 seconds, with no display variable set. A run killed at the limit reports -1 and
// fails.
TEST(ProgramEntry, AnyArgumentTakesTaskModeWithoutAWindow) {
    // A fresh temp dir serves as the config and data home for every run, so the runs do not use
    // the caller's own settings.
    testing_support::TempDir home;
    const std::vector<std::vector<std::string>> cases = {
        {"not-a-guid"},
        {"{00000000-0000-0000-0000-000000000000}"},  // names no task
        {"../../etc", "second", "third"},
        {""},
    };
    for (const auto& args : cases) {
        // No display at all: task mode must never need one.
        TProgramResult r = RunProgram(
            (testing_support::BuildDir() / "velmora-tw-import").string(), args, "",
            {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
             "XDG_CONFIG_HOME=" + home.Path().string(), "XDG_DATA_HOME=" + home.Path().string()},
            30);
        // The program path and its standard error are shown on failure, to tell which argument
        // list misbehaved.
        EXPECT_EQ(r.ExitCode, 3) << args[0] << ": " << r.Err;
    }
}

// Settings that cannot be used stop the task before anything runs, with the reason on stderr.
TEST(ProgramEntry, UnusableSettingsEndTaskModeWithTheReason) {
    testing_support::TempDir home;
    std::filesystem::create_directories(home.File("Quillon"));
    std::string database = home.File("Quillon/registry.db");
    // The settings database exists but holds 4096 bytes of 'x', which SQLite cannot read as a
    // database.
    testing_support::WriteFileText(database, std::string(4096, 'x'));
    struct Case {
        std::vector<std::string> env;
        std::string message;
    } cases[] = {
        {{"XDG_CONFIG_HOME=" + home.Path().string()},
         "Cannot read the settings database <" + database + ">"},
        {{"HOME=", "XDG_CONFIG_HOME="}, "HOME is not set"},
    };
    for (Case& c : cases) {
        // The display variables are given as NAME=, which RunProgram turns into removal.
        // XDG_DATA_HOME points into the temp dir for both cases, and the second case also removes
        // HOME and XDG_CONFIG_HOME.
        c.env.insert(c.env.end(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                   "XDG_DATA_HOME=" + home.Path().string()});
        TProgramResult r = RunProgram((testing_support::BuildDir() / "velmora-tw-import").string(),
                                      {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"}, "", c.env, 30);
        EXPECT_EQ(r.ExitCode, 3) << c.message;
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
        // Exactly one newline on standard error: the reason is a single line and nothing else is
        // written there.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
    // The unreadable file is still byte for byte the same after both runs.
    EXPECT_EQ(testing_support::ReadFileText(database), std::string(4096, 'x'));
}

}  // namespace
