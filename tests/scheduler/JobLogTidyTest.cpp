// Task mode tidies the job.log its standard error appends to: private, and rotated with the
// entry of the running start kept whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "scheduler/JobLogTidy.h"
#include "support/TestSupport.h"

using testing_support::ReadFileText;
using testing_support::TempDir;

namespace {

std::string Entry(int day, const std::string& output, int exitCode) {
    return "2026-12-" + std::to_string(10 + day) + " 06:00:00 started\n" + output + "\nexit code " +
           std::to_string(exitCode) + "\n";
}

mode_t ModeOf(const std::string& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(JobLogTidy, OldEntriesMoveOutTheRunningOneStaysAndEverythingIsPrivate) {
    TempDir dir;
    std::string log = dir.File("job.log");
    std::string older = Entry(1, "Task x did not run: first", 3) + Entry(2, "", 0);
    std::string running = "2026-12-13 06:00:00 started\n";
    struct Case {
        uintmax_t maxBytes;
        bool rotated;
    } cases[] = {{1 << 20, false}, {10, true}};
    for (const Case& c : cases) {
        std::filesystem::remove(log + ".1");
        testing_support::WriteFileText(log, older + running);
        ::chmod(log.c_str(), 0644);
        // Opened as the shell's ">>" opens it; the program writes, then the shell adds the code.
        int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        TidyJobLog(fd, c.maxBytes, 3);
        ASSERT_EQ(::write(fd, "line\n", 5), 5);
        ASSERT_EQ(::write(fd, "exit code 0\n", 12), 12);
        ::close(fd);
        EXPECT_EQ(ModeOf(log), 0600u);
        if (c.rotated) {
            EXPECT_EQ(ReadFileText(log), running + "line\nexit code 0\n");
            EXPECT_EQ(ReadFileText(log + ".1"), older);
            EXPECT_EQ(ModeOf(log + ".1"), 0600u);
        } else {
            EXPECT_EQ(ReadFileText(log), older + running + "line\nexit code 0\n");
            EXPECT_FALSE(std::filesystem::exists(log + ".1"));
        }
    }
    // Older copies shift; the oldest beyond the kept number goes.
    for (int i = 0; i < 4; ++i) {
        testing_support::WriteFileText(log, older + std::to_string(i) + "\n" + running);
        int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
        TidyJobLog(fd, 10, 3);
        ::close(fd);
    }
    EXPECT_EQ(ReadFileText(log + ".1"), older + "3\n");
    EXPECT_EQ(ReadFileText(log + ".3"), older + "1\n");
    EXPECT_FALSE(std::filesystem::exists(log + ".4"));

    // Another file on standard error is none of its business.
    std::string other = dir.File("other.log");
    testing_support::WriteFileText(other, older + running);
    ::chmod(other.c_str(), 0644);
    int fd = ::open(other.c_str(), O_WRONLY | O_APPEND);
    TidyJobLog(fd, 10, 3);
    ::close(fd);
    EXPECT_EQ(ModeOf(other), 0644u);
    EXPECT_EQ(ReadFileText(other), older + running);
}

}  // namespace
