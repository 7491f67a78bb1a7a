/*
 * Represents a date-time as a count of days since 30 December 1899, with the time of day as the
 * fraction. TryEncodeDateTime and DecodeDateTime convert between that number and calendar parts
 * through std::chrono civil dates, and the other helpers build on those two. FromTimeT and ToTimeT
 * bridge to time_t through local time. TextToDate parses the month/day/year text that DateToText
 * writes, including its optional time.
 */
#include "common/DateTime.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "common/Exceptions.h"

namespace {

using namespace std::chrono;

constexpr double kMillisecondsPerDay = 86400000.0;

// Day 0 of the scale: 31 December 1899 is 1.0, and noon on that day is 1.5.
sys_days Epoch() { return sys_days(year{1899} / December / 30); }

class TSystemClock : public IClock {
public:
    TDateTime Now() const override { return FromTimeT(std::time(nullptr)); }
};

}  // namespace

bool TryEncodeDateTime(const TDateParts& p, TDateTime& result) {
    year_month_day ymd{year{p.Year}, month{static_cast<unsigned>(p.Month)},
                       day{static_cast<unsigned>(p.Day)}};
    // The constructors accept any values; ok() then rejects a nonexistent date such as month 13 or
    // 31 April, and the year is limited to 1..9999.
    if (p.Year < 1 || p.Year > 9999 || !ymd.ok()) return false;
    if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 ||
        p.Second > 59 || p.Millisecond < 0 || p.Millisecond > 999)
        return false;
    // Dates before the epoch give negative day counts, and the time is still added. For example,
    // 29 December 1899 at 12:00 encodes as -1 + 0.5 = -0.5.
    double days = static_cast<double>((sys_days(ymd) - Epoch()).count());
    double ms = ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second) * 1000.0 + p.Millisecond;
    result = TDateTime(days + ms / kMillisecondsPerDay);
    return true;
}

TDateTime EncodeDateTime(const TDateParts& parts) {
    TDateTime result;
    if (!TryEncodeDateTime(parts, result))
        throw EqzException(fmt::format("Invalid date or time: {}-{}-{} {}:{}:{}.{}", parts.Year,
                                       parts.Month, parts.Day, parts.Hour, parts.Minute,
                                       parts.Second, parts.Millisecond));
    return result;
}

TDateTime EncodeDate(int y, int m, int d) { return EncodeDateTime({y, m, d, 0, 0, 0, 0}); }

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    // A time on its own sits on day 0, so its number is only the fraction: 06:00 is 0.25.
    TDateParts parts{1899, 12, 30, hour, minute, second, millisecond};
    return EncodeDateTime(parts);
}

TDateParts DecodeDateTime(TDateTime value) {
    // Round to the millisecond first so that 0.99999999 of a day does not read as 23:59:59.999.
    double totalMs = std::round(value.Value * kMillisecondsPerDay);
    // Using floor rather than truncation keeps negative values on the earlier day: -0.5 gives day
    // -1 and 12:00, undoing the encoding.
    double dayCount = std::floor(totalMs / kMillisecondsPerDay);
    // msOfDay always lies in 0..86399999.
    auto msOfDay = static_cast<long long>(totalMs - dayCount * kMillisecondsPerDay);
    year_month_day ymd{Epoch() + days{static_cast<long long>(dayCount)}};
    TDateParts parts;
    parts.Year = static_cast<int>(ymd.year());
    parts.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    parts.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    parts.Millisecond = static_cast<int>(msOfDay % 1000);
    parts.Second = static_cast<int>(msOfDay / 1000 % 60);
    parts.Minute = static_cast<int>(msOfDay / 60000 % 60);
    parts.Hour = static_cast<int>(msOfDay / 3600000);
    return parts;
}

TDateTime DateOf(TDateTime value) {
    TDateParts p = DecodeDateTime(value);
    return EncodeDate(p.Year, p.Month, p.Day);
}

// Adds whole days to the number, so the time of day is kept.
TDateTime IncDay(TDateTime value, int days) { return TDateTime(value.Value + days); }

int DayOfWeekMondayFirst(TDateTime value) {
    TDateParts p = DecodeDateTime(value);
    weekday wd{sys_days(year{p.Year} / month{static_cast<unsigned>(p.Month)} /
                        day{static_cast<unsigned>(p.Day)})};
    // The ISO encoding numbers Monday as 1 and Sunday as 7.
    return static_cast<int>(wd.iso_encoding());
}

TDateTime FromTimeT(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    // Seconds only; the millisecond is always 0.
    return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, 0});
}

std::time_t ToTimeT(TDateTime value) {
    TDateParts p = DecodeDateTime(value);
    std::tm local{};
    local.tm_year = p.Year - 1900;
    local.tm_mon = p.Month - 1;
    local.tm_mday = p.Day;
    local.tm_hour = p.Hour;
    local.tm_min = p.Minute;
    local.tm_sec = p.Second;
    // A value of -1 lets mktime work out for itself whether daylight saving applies.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::string FormatDate(TDateTime value, char separator) {
    TDateParts p = DecodeDateTime(value);
    return fmt::format("{:04}{}{:02}{}{:02}", p.Year, separator, p.Month, separator, p.Day);
}

std::string FormatDateTimeIso(TDateTime value) {
    TDateParts p = DecodeDateTime(value);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", p.Year, p.Month, p.Day, p.Hour,
                       p.Minute, p.Second);
}

IClockPtr SystemClock() { return std::make_shared<TSystemClock>(); }

TDateTime Now() { return FromTimeT(std::time(nullptr)); }

std::string DateToText(TDateTime value) {
    // A zero value gives empty text, and TextToDate gives a default TDateTime for empty text.
    if (value.IsZero()) return {};
    TDateParts p = DecodeDateTime(value);
    std::string text = fmt::format("{}/{}/{}", p.Month, p.Day, p.Year);
    // The time is appended only when some part of it is nonzero, and no field is zero-padded: 9:05
    // is written as "9:5:0", with ":250" appended for 250 ms.
    if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0) {
        text += fmt::format(" {}:{}:{}", p.Hour, p.Minute, p.Second);
        if (p.Millisecond != 0) text += fmt::format(":{}", p.Millisecond);
    }
    return text;
}

TDateTime TextToDate(std::string_view text) {
    // Fields in order, each up to its separator: month / day / year [blank hour : min : sec [: ms]]
    int fields[7] = {0, 0, 0, 0, 0, 0, 0};
    // Each field ends at its own separator; the last field runs to the end of the text.
    static constexpr char kSeparators[7] = {'/', '/', ' ', ':', ':', ':', '\0'};
    size_t pos = 0;
    int count = 0;
    if (text.empty()) return TDateTime();
    while (count < 7 && pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != kSeparators[count]) ++end;
        std::string_view part = text.substr(pos, end - pos);
        // Nine digits at most keep the value within int, since 999999999 < 2^31.
        if (part.empty() || part.size() > 9) return TDateTime();
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return TDateTime();
            value = value * 10 + (c - '0');
        }
        fields[count++] = value;
        pos = end + 1;
        // Reaching the end of the text stops the loop after the last field.
        if (end >= text.size()) break;
    }
    // Accepts exactly 3, 6 or 7 fields: a date alone, a date with h:m:s, or one with milliseconds.
    // Four or five fields fail, and so does text left over after seven.
    if (count < 3 || (count > 3 && count < 6) || pos < text.size()) return TDateTime();
    TDateTime result;
    // The fields are reordered from month/day/year to year, month, day. Out-of-range parts, such
    // as hour 24, give zero instead of raising.
    if (!TryEncodeDateTime({fields[2], fields[0], fields[1], fields[3], fields[4], fields[5], fields[6]},
                           result))
        return TDateTime();
    return result;
}
