// The digest's window and what it finds in it: runs by outcome, starts that did not get as
// far as a run, and scheduled starts that left no trace but were expected.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "CronTestSupport.h"
#include "SchedulerTestSupport.h"
#include "common/Exceptions.h"
#include "scheduler/TaskDigest.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using scheduler_test::At;
using scheduler_test::TFixedClock;
using testing_support::TempDir;

namespace {

TEST(TaskDigest, TheWindowIsTheLatestThatHasEnded) {
    struct TCase {
        TDateTime Now;
        int From, To;
        const char* Start;
        const char* End;
    };
    // At 08:05 with minutes 360 to 480 (06:00 to 08:00), today's window has ended and is chosen;
    // at 07:00 it has not, so the previous day's window is returned; 0 to 1440 at midnight gives
    // the whole day before, across a month end.
    const TCase cases[] = {
        {At(2026, 3, 5, 8, 5, 0), 360, 480, "2026-03-05T06:00:00", "2026-03-05T08:00:00"},
        {At(2026, 3, 5, 7, 0, 0), 360, 480, "2026-03-04T06:00:00", "2026-03-04T08:00:00"},
        {At(2026, 3, 1, 0, 0, 0), 0, 1440, "2026-02-28T00:00:00", "2026-03-01T00:00:00"},
    };
    for (const TCase& c : cases) {
        TDigestWindow window = LatestDigestWindow(c.Now, c.From, c.To);
        EXPECT_EQ(FormatDateTimeIso(window.From), c.Start);
        EXPECT_EQ(FormatDateTimeIso(window.To), c.End);
    }
    // A start after the end (480 to 360) is refused with EqzException rather than wrapping past
    // midnight.
    EXPECT_THROW(LatestDigestWindow(At(2026, 3, 5, 8, 0, 0), 480, 360), EqzException);
}

// Adapter whose Execute and Describe do nothing, so the scheduler can be built without any real
// task work.
class TDescribeNothing : public ITaskAdapter {
  public:
    void Execute(const ICommonLoggerPtr&, const IScheduledTaskPtr&) override {}
    void Describe(const ICommonLoggerPtr&, const IScheduledTaskPtr&, std::string&) override {}
};

TEST(TaskDigest, EveryOutcomeOfTheMorningFailuresFirst) {
    TempDir dir;
    cron_test::TFakeCrontab crontab(dir);
    // A fixed clock lets each simulated run and each task's creation be stamped with a chosen time
    // through clock->Set.
    auto clock = std::make_shared<TFixedClock>(At(2026, 3, 1, 12, 0, 0));
    TTaskStore store((dir.Path() / "Tasks").string(), clock);
    std::string app = dir.File("app");
    testing_support::WriteFileText(app, "#!/bin/sh\n");
    // The script is made executable (0755) so ApplicationPath names a real program the scheduler
    // can point its schedule at.
    chmod(app.c_str(), 0755);
    TSchedulerOptions options;
    options.ApplicationPath = app;
    options.ExecutableName = "velmora";
    scheduler_test::TTestLogger log;
    TScheduler scheduler(std::make_shared<TDescribeNothing>(), log.Logger, store,
                         CreateDefaultSystemScheduler(store, crontab.Program()), options);
    // Makes a TCImport task whose company number is code, so digest entries can be told apart by
    // Company.
    auto task = [&](const std::string& code, bool scheduled) {
        TVelCompanyDef company = scheduler_test::DemoCompany();
        company.CustomCompanyNumber = code;
        IScheduledTaskPtr made = store.NewTask("TCImport", "Timeclock Data Import", company);
        // Made and scheduled days before the morning.
        fs::last_write_time(store.TaskDirByGUID(made->GUID()) + "/immutable.ini",
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
        scheduler.AddTask(made);
        // Only scheduled tasks get a schedule; the callback sets it to 06:00 daily and returns
        // true to accept it.
        if (scheduled)
            scheduler.ShowScheduleForCurrentTask(
                [](std::string& s) { return s = "0 6 * * *", true; });
        return made;
    };
    // Moves the clock to when, then writes code and text into the status file of a new session,
    // standing for a run that ended at that time.
    auto run = [&](const IScheduledTaskPtr& t, TDateTime when, uint16_t code, const char* text) {
        clock->Set(when);
        TTaskStatusFile status(t->NewSession().StatusFile);
        status.Write(code, text);
    };
    IScheduledTaskPtr ok = task("OK1", true);
    IScheduledTaskPtr failed = task("ER1", true);
    IScheduledTaskPtr notStarted = task("NS1", true);
    IScheduledTaskPtr missed = task("MI1", true);
    IScheduledTaskPtr unscheduled = task("UN1", false);
    // OK1 and ER1 run at 06:00:01 and 06:00:02, inside the 06:00 to 08:00 window; UN1 failed the
    // day before and must not appear.
    run(ok, At(2026, 3, 5, 6, 0, 1), 0, "");
    run(failed, At(2026, 3, 5, 6, 0, 2), 2, "The payroll server refused the batch");
    run(unscheduled, At(2026, 3, 4, 6, 0, 2), 2, "yesterday's failure, outside the window");
    // NS1 gets only a job.log with a shell error and exit code 127 and no session, which the
    // digest must report as did-not-start, with the shell line as its detail.
    testing_support::WriteFileText(store.TaskDirByGUID(notStarted->GUID()) + "/job.log",
                                   "2026-03-05 06:00:00 started\nsh: 1: /opt/app: not found\n"
                                   "exit code 127\n");
    // Scheduled only after this morning's time: not expected to have run.
    clock->Set(At(2026, 3, 5, 7, 0, 0));
    // LA1 is made at 07:00, after its 06:00 due time, so it is not expected; MI1 has neither a
    // session nor a log and is reported as missed.
    IScheduledTaskPtr late = task("LA1", true);

    clock->Set(At(2026, 3, 5, 8, 5, 0));
    scheduler.Refresh();
    TDigestWindow window = LatestDigestWindow(clock->Now(), 360, 480);
    std::vector<TDigestEntry> entries = CollectDigest(scheduler, store, window, clock->Now());
    // Four entries: failed, did not start, missed and succeeded; UN1 and LA1 are left out, and
    // entries are ordered by Rank with failures first.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Company, "ER1");
    EXPECT_EQ(entries[0].Rank, 0);
    // The failure detail is the status text prefixed with "Error: ".
    EXPECT_EQ(entries[0].Detail, "Error: The payroll server refused the batch");
    EXPECT_EQ(entries[1].Company, "NS1");
    EXPECT_EQ(entries[1].Detail, "sh: 1: /opt/app: not found");
    EXPECT_EQ(entries[2].Company, "MI1");
    EXPECT_EQ(entries[2].Rank, 2);
    EXPECT_EQ(entries[2].Detail, "due at 06:00:00, never started");
    EXPECT_EQ(entries[3].Company, "OK1");
    // The subject holds the window's day and hours and one count per outcome, in the same order as
    // the entries.
    EXPECT_EQ(DigestSubject(entries, window),
              "Tasks 2026-03-05 06:00-08:00: 1 failed, 1 did not start, 1 missed, 1 succeeded");
    std::string body = DigestBody(entries, window);
    // The body's section headings follow the entries' order and end with CRLF.
    EXPECT_LT(body.find("FAILED\r\n"), body.find("DID NOT START\r\n"));
    EXPECT_LT(body.find("MISSED\r\n"), body.find("OK\r\n"));
    // The missed task's GUID is listed in the body; the late task's must not be.
    EXPECT_NE(body.find(missed->GUID()), std::string::npos);
    EXPECT_EQ(body.find(late->GUID()), std::string::npos);
}

}  // namespace
