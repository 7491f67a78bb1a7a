#pragma once

#include <compare>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

// A date-time as days since 1899-12-30 in local time, the fraction being the time of day.
// The value 0 means "no date".
struct TDateTime {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : Value(value) {}
    bool IsZero() const { return Value == 0.0; }
    auto operator<=>(const TDateTime&) const = default;
};

struct TDateParts {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Throws EqzException on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(const TDateParts& parts);
bool TryEncodeDateTime(const TDateParts& parts, TDateTime& result);
TDateParts DecodeDateTime(TDateTime value);

TDateTime DateOf(TDateTime value);  // midnight of the day
TDateTime IncDay(TDateTime value, int days);
int DayOfWeekMondayFirst(TDateTime value);  // 1 = Monday ... 7 = Sunday

// Conversions to and from the system clock, in local time.
TDateTime FromTimeT(std::time_t time);
std::time_t ToTimeT(TDateTime value);

// "yyyy-mm-dd", "yyyy/mm/dd" style texts and ISO 8601 for logs.
std::string FormatDate(TDateTime value, char separator);      // yyyy?mm?dd
std::string FormatDateTimeIso(TDateTime value);               // yyyy-mm-ddThh:nn:ss

// "Now" is passed in so that tests can fix it.
class IClock {
public:
    virtual ~IClock() = default;
    virtual TDateTime Now() const = 0;
};
using IClockPtr = std::shared_ptr<IClock>;

IClockPtr SystemClock();
TDateTime Now();  // the system clock, for code that takes no clock

// The stored text form of date-times: m/d/yyyy, then " h:n:s" only when the time is not
// midnight, and ":ms" only when the milliseconds are not zero. 0 is the empty text.
std::string DateToText(TDateTime value);
// The reverse; an empty or malformed text gives 0.
TDateTime TextToDate(std::string_view text);
