#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "common/DateTime.h"

// A cron schedule as the user's crontab writes it: five fields (minute, hour, day of month,
// month, day of week) with lists, ranges, steps after ranges or "*", month and weekday names,
// 7 as another Sunday, or one of @yearly, @annually, @monthly, @weekly, @daily, @midnight,
// @hourly and @reboot. As cron does: when both day fields are restricted (neither starts
// with "*"), a day matches when either matches; otherwise both must match.
class TCronExpression {
  public:
    // Raises EqzException "Invalid schedule \"%s\": %s" with the reason.
    static TCronExpression Parse(std::string_view text);
    static bool IsValid(std::string_view text);

    const std::string& Text() const { return text_; }
    // @reboot: runs at start-up only, never at a time.
    bool AtReboot() const { return reboot_; }

    // The minute of the date-time matches (seconds are ignored).
    bool Matches(TDateTime value) const;
    // The first matching minute strictly after from (local wall-clock time, as cron reads
    // it); nothing when the schedule never fires (e.g. 31 February) or is @reboot.
    std::optional<TDateTime> NextAfter(TDateTime from) const;

  private:
    bool DayMatches(int year, int month, int day) const;

    std::string text_;
    std::bitset<60> minutes_;
    std::bitset<24> hours_;
    std::bitset<32> days_;     // 1..31
    std::bitset<13> months_;   // 1..12
    std::bitset<7> weekdays_;  // 0 = Sunday
    bool dayStar_ = false;
    bool weekdayStar_ = false;
    bool reboot_ = false;
};

// Splits a crontab job line into its schedule (five fields or an @ word) and its command.
// False when the line is not a job line.
bool SplitCronJobLine(std::string_view line, std::string& schedule, std::string& command);
