// Runs the built velmora-tw-import program in task mode.
#include <gtest/gtest.h>

#include "RunProgram.h"
#include "support/TestSupport.h"

namespace {

TEST(ProgramEntry, AnyArgumentTakesTaskModeWithoutAWindow) {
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
        EXPECT_EQ(r.ExitCode, 3) << args[0] << ": " << r.Err;
    }
}

}  // namespace
