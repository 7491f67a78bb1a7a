/*
 * Tests the cron schedule parser. Bad five-field expressions and unknown macros must throw with a
 * message starting "Invalid schedule \"". A table of expressions gives exact next run times,
 * NextAfter must agree with a minute-by-minute walk using Matches, and crontab job lines must
 * split into schedule and command. At builds times and Text prints an optional result, with
 * "never" when there is no run.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/Exceptions.h"
#include "scheduler/CronExpression.h"

namespace {

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return EncodeDateTime(TDateParts{y, mo, d, h, mi, s, 0});
}

std::string Text(std::optional<TDateTime> t) {
    return t ? FormatDateTimeIso(*t) : std::string("never");
}

TEST(CronExpression, InvalidSchedulesAreRefusedWithTheReason) {
    for (const char* bad :
         {"", "* * * *", "* * * * * *", "60 * * * *", "* 24 * * *", "* * 0 * *", "* * 32 * *",
          "* * * 13 *", "* * * * 8", "5/10 * * * *", "*/0 * * * *", "10-5 * * * *", "* * * foo *",
          "* * * * funday", "1,,2 * * * *", "@often", "-1 * * * *", "* * * * *\n* * * * *",
          "99999999999 * * * *"}) {
        try {
            TCronExpression::Parse(bad);
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const EqzException& e) {
            // rfind from position 0 checks the message only for that prefix.
            EXPECT_EQ(e.Message().rfind("Invalid schedule \"", 0), 0u) << e.Message();
        }
    }
}

TEST(CronExpression, NextRunTimes) {
    struct Case {
        const char* expression;
        TDateTime from;
        std::string expected;
    } cases[] = {
        {"*/15 * * * *", At(2026, 3, 4, 10, 7, 30), "2026-03-04T10:15:00"},
        {"0 6 * * *", At(2026, 3, 4, 6, 0, 0), "2026-03-05T06:00:00"},  // strictly after
        {"0 6 * * 1-5", At(2026, 3, 6, 7), "2026-03-09T06:00:00"},      // Friday evening
        {"0 6 * * MON-fri", At(2026, 3, 6, 5, 59), "2026-03-06T06:00:00"},
        {"0 0 13 * fri", At(2026, 1, 1), "2026-01-02T00:00:00"},  // either day field
        {"0 0 13 * *", At(2026, 1, 1), "2026-01-13T00:00:00"},
        {"0 0 */2 * mon", At(2026, 3, 1), "2026-03-09T00:00:00"},  // "*..." day: both must match
        {"0 12 * jan,jul sun", At(2026, 1, 5), "2026-01-11T12:00:00"},
        {"0 12 * jan,jul sun", At(2026, 2, 1), "2026-07-05T12:00:00"},
        {"0 0 * * 7", At(2026, 3, 4), "2026-03-08T00:00:00"},
        {"@weekly", At(2026, 3, 4), "2026-03-08T00:00:00"},
        {"@HOURLY", At(2026, 3, 4, 23, 30), "2026-03-05T00:00:00"},
        {"30 2 1 */3 *", At(2026, 4, 2), "2026-07-01T02:30:00"},
        {"0 0 29 2 *", At(2026, 3, 1), "2028-02-29T00:00:00"},
        {"59 23 31 12 *", At(2026, 12, 31, 23, 59), "2027-12-31T23:59:00"},
        {"5,10-12/2 8-9 * * *", At(2026, 3, 4, 8, 10), "2026-03-04T08:12:00"},
        {"0 0 31 2 *", At(2026, 1, 1), "never"},
        {"0 0 30 2 1", At(2026, 1, 1), "2026-02-02T00:00:00"},  // Mondays still match
        {"@reboot", At(2026, 1, 1), "never"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(TCronExpression::Parse(c.expression).NextAfter(c.from)), c.expected)
            << c.expression;
}

// The search agrees with a minute-by-minute walk for assorted schedules and starting points.
TEST(CronExpression, NextRunAgreesWithAMinuteByMinuteWalk) {
    // The expressions mix steps, lists, ranges, month names and Sunday written as 0.
    const char* expressions[] = {"*/7 */5 * * *", "0 3 1,15 * *",        "15 10 * * 6,0",
                                 "0 0 1-7 * 2",   "20 4 * 2 *",          "*/20 1 31 * *",
                                 "0 22 * * 1-5",  "45 * 10-20 mar,apr *"};
    // A fixed seed makes the random starting points the same on each run.
    std::mt19937 random(12345);
    for (const char* text : expressions) {
        TCronExpression e = TCronExpression::Parse(text);
        for (int i = 0; i < 6; ++i) {
            // Days run from 1 to 28 so that every month gives a valid date.
            TDateTime from = At(2026, 1 + random() % 12, 1 + random() % 28, random() % 24,
                                random() % 60, random() % 60);
            std::optional<TDateTime> next = e.NextAfter(from);
            ASSERT_TRUE(next.has_value()) << text;
            // walk the minutes between from and next: none may match
            TDateTime minute = DateOf(from);
            TDateParts p = DecodeDateTime(from);
            // Starts from the minute of from with its seconds dropped, so the first step lands on
            // the next whole minute.
            minute = EncodeDateTime(TDateParts{p.Year, p.Month, p.Day, p.Hour, p.Minute, 0, 0});
            int steps = 0;
            while (true) {
                // One minute is 1/1440 of a day; re-encoding from the decoded parts removes
                // rounding drift so Matches sees exact whole minutes.
                minute = TDateTime(minute.Value + 1.0 / 1440);
                TDateParts q = DecodeDateTime(minute);
                minute = EncodeDateTime(TDateParts{q.Year, q.Month, q.Day, q.Hour, q.Minute, 0, 0});
                if (e.Matches(minute)) break;
                // Stops after 400 days of minutes so that a failing case ends instead of looping.
                ASSERT_LT(++steps, 400 * 1440) << text;
            }
            // The first matching minute after from must be the time NextAfter returned.
            EXPECT_EQ(FormatDateTimeIso(minute), FormatDateTimeIso(*next)) << text;
        }
    }
}

TEST(CronExpression, JobLinesSplitIntoScheduleAndCommand) {
    std::string schedule, command;
    // Leading blanks are dropped; the blanks and tab between the five fields stay in the schedule,
    // and the blanks after the fifth field separate off the command.
    ASSERT_TRUE(SplitCronJobLine("  0 6\t* * 1-5  '/opt/app' '{X}'", schedule, command));
    EXPECT_EQ(schedule, "0 6\t* * 1-5");
    EXPECT_EQ(command, "'/opt/app' '{X}'");
    ASSERT_TRUE(SplitCronJobLine("@daily /bin/true", schedule, command));
    EXPECT_EQ(schedule, "@daily");
    // Comments, variable assignments, empty lines and schedules with no command, even with a
    // trailing blank, are not job lines.
    for (const char* notJob : {"# 0 6 * * * x", "MAILTO=me", "", "0 6 * * *", "0 6 * * * "})
        EXPECT_FALSE(SplitCronJobLine(notJob, schedule, command)) << notJob;
}

}  // namespace
