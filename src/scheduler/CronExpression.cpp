/*
 * Parses a cron schedule into one bit set per field, then answers whether a minute matches and
 * which minute comes next. Parse expands an @ word, splits the text into five words and turns each
 * into a list of allowed values through ParseField and ParseValue, then copies those lists into
 * the bit sets. Any TParseError raised on the way is rewrapped as one EqzException naming the
 * whole text. Matches and NextAfter both judge days through DayMatches, which finds the weekday
 * with the day-count helpers. SplitCronJobLine uses the same parser to tell a crontab job line
 * from other lines.
 */
#include "scheduler/CronExpression.h"

#include <array>
#include <vector>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

struct TFieldSpec {
    const char* name;
    int low;
    int high;
    const char* const* names;  // three-letter names for low, low+1, ...; nullptr for none
};

const char* const kMonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun",  "jul",
                                   "aug", "sep", "oct", "nov", "dec", nullptr};
const char* const kDayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat", nullptr};

// Ordered as the five words of a schedule. Day of week allows 7, which Parse folds onto bit 0
// (Sunday).
const TFieldSpec kFields[5] = {{"minute", 0, 59, nullptr},
                               {"hour", 0, 23, nullptr},
                               {"day of month", 1, 31, nullptr},
                               {"month", 1, 12, kMonthNames},
                               {"day of week", 0, 7, kDayNames}};

// Raised only inside the parser; Parse catches it and puts the schedule text in front of the
// reason.
struct TParseError {
    std::string reason;
};

int ParseValue(std::string_view text, const TFieldSpec& spec) {
    if (text.empty()) throw TParseError{Format("empty value in the %s field", spec.name)};
    // A word that starts with a non-digit in a named field is looked up by position, compared with
    // SameText: in the month field "mar" gives 1 + 2 = 3, and in the weekday field "mon" gives 0 +
    // 1 = 1. A word that starts with a digit takes the number path, so "3" is accepted too.
    if (spec.names != nullptr && !(text[0] >= '0' && text[0] <= '9')) {
        for (int i = 0; spec.names[i] != nullptr; ++i)
            if (SameText(text, spec.names[i])) return spec.low + i;
        throw TParseError{
            Format("unknown name \"%s\" in the %s field", std::string(text), spec.name)};
    }
    int value = 0;
    for (char c : text) {
        // Checking value > 1000 before each further digit keeps the multiplication from
        // overflowing on a long run of digits. Such a word, e.g. "123456", is reported as not a
        // number rather than as out of range.
        if (c < '0' || c > '9' || value > 1000)
            throw TParseError{
                Format("\"%s\" is not a number in the %s field", std::string(text), spec.name)};
        value = value * 10 + (c - '0');
    }
    // Values below low are refused here, so day of month 0 or month 13 never reach the bit sets.
    if (value < spec.low || value > spec.high)
        throw TParseError{
            Format("%d is outside %d-%d in the %s field", value, spec.low, spec.high, spec.name)};
    return value;
}

// One field into a list of allowed values (indices low..high).
std::vector<bool> ParseField(std::string_view field, const TFieldSpec& spec) {
    // Sized high + 1 so that each value is its own index. Slots below low stay false and are never
    // copied.
    std::vector<bool> allowed(spec.high + 1, false);
    for (const std::string& item : SplitString(field, ',')) {
        std::string_view range = item;
        int step = 1;
        bool stepped = false;
        size_t slash = range.find('/');
        if (slash != std::string_view::npos) {
            step = ParseValue(range.substr(slash + 1), TFieldSpec{spec.name, 1, 1000, nullptr});
            range = range.substr(0, slash);
            stepped = true;
        }
        int low, high;
        if (range == "*") {
            low = spec.low;
            high = spec.high;
        } else {
            size_t dash = range.find('-');
            // Without a dash, substr(0, npos) is the whole word, so a single value and the low end
            // of a range share this call.
            low = ParseValue(range.substr(0, dash), spec);
            if (dash == std::string_view::npos) {
                // A step after a single value, such as "5/10", is refused.
                if (stepped)
                    throw TParseError{
                        Format("a step needs a range or \"*\" in the %s field", spec.name)};
                high = low;
            } else {
                high = ParseValue(range.substr(dash + 1), spec);
                if (high < low)
                    throw TParseError{Format("the range %d-%d runs backwards in the %s field", low,
                                             high, spec.name)};
            }
        }
        for (int v = low; v <= high; v += step) allowed[v] = true;
    }
    return allowed;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March so that a leap day falls at the end of a year; January and
    // February belong to the previous year.
    y -= m <= 2;
    // An era is a 400-year block of 146097 days. The subtraction makes the division round towards
    // minus infinity for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. Tracing 1970-01-01: y = 1969, era 4,
    // yoe 369, doy 306, doe 135080, so 4 × 146097 + 135080 − 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // The inverse of DaysFromCivil. It moves day 0 back to 0000-03-01 and splits the count into an
    // era and a year of the era. It then finds a March-based month mp (0 = March), which it maps
    // back to 1..12 and to the calendar year.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int WeekdayOfDays(int64_t days) {  // 0 = Sunday; 1970-01-01 was a Thursday
    // For days before 1970, % yields −6..0, and adding 11 (7 + 4, Thursday) keeps the sum
    // positive. Day 0 gives 4 and day −1 gives 3 (Wednesday).
    return static_cast<int>(((days % 7) + 11) % 7);
}

std::string MacroExpansion(std::string_view word) {
    static const std::array<std::pair<const char*, const char*>, 7> macros = {{
        {"@yearly", "0 0 1 1 *"},
        {"@annually", "0 0 1 1 *"},
        {"@monthly", "0 0 1 * *"},
        {"@weekly", "0 0 * * 0"},
        {"@daily", "0 0 * * *"},
        {"@midnight", "0 0 * * *"},
        {"@hourly", "0 * * * *"},
    }};
    for (const auto& [name, expansion] : macros)
        if (SameText(word, name)) return expansion;
    // Empty for an unknown word, which Parse reports as "unknown @ word".
    return {};
}

// A run of spaces and tabs counts as one separator, and leading or trailing blanks yield no empty
// word.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!current.empty()) words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(current);
    return words;
}

}  // namespace

TCronExpression TCronExpression::Parse(std::string_view text) {
    TCronExpression result;
    result.text_ = Trim(text);
    try {
        // Tabs are allowed as separators; any other character below a space is refused before the
        // fields are split.
        for (unsigned char c : result.text_)
            if (c < ' ' && c != '\t') throw TParseError{"it contains a control character"};
        std::string fieldsText = result.text_;
        if (!fieldsText.empty() && fieldsText[0] == '@') {
            if (SameText(fieldsText, "@reboot")) {
                // @reboot leaves every bit set empty; Matches and NextAfter check reboot_ before
                // reading them.
                result.reboot_ = true;
                return result;
            }
            fieldsText = MacroExpansion(fieldsText);
            if (fieldsText.empty()) throw TParseError{"unknown @ word"};
        }
        std::vector<std::string> fields = Words(fieldsText);
        if (fields.size() != 5)
            throw TParseError{Format("it has %d fields instead of 5", int(fields.size()))};
        std::vector<bool> values[5];
        for (int i = 0; i < 5; ++i) values[i] = ParseField(fields[i], kFields[i]);
        for (int v = 0; v <= 59; ++v) result.minutes_[v] = values[0][v];
        for (int v = 0; v <= 23; ++v) result.hours_[v] = values[1][v];
        for (int v = 1; v <= 31; ++v) result.days_[v] = values[2][v];
        for (int v = 1; v <= 12; ++v) result.months_[v] = values[3][v];
        // Both 0 and 7 set bit 0, so "7" and "sun" name the same day.
        for (int v = 0; v <= 7; ++v)
            if (values[4][v]) result.weekdays_[v % 7] = true;
        result.dayStar_ = fields[2][0] == '*';
        result.weekdayStar_ = fields[4][0] == '*';
    } catch (const TParseError& e) {
        throw EqzException(Format("Invalid schedule \"%s\": %s", result.text_, e.reason));
    }
    return result;
}

bool TCronExpression::IsValid(std::string_view text) {
    try {
        Parse(text);
        return true;
    } catch (const EqzException&) {
        return false;
    }
}

bool TCronExpression::DayMatches(int year, int month, int day) const {
    if (!months_[month]) return false;
    bool dayOk = days_[day];
    bool weekdayOk = weekdays_[WeekdayOfDays(DaysFromCivil(year, month, day))];
    // "0 0 13 * 5" restricts both day fields, so it fires on every 13th and on every Friday. "0 0
    // 13 * *" fires on the 13th only, because the star weekday matches every day.
    if (dayStar_ || weekdayStar_) return dayOk && weekdayOk;
    return dayOk || weekdayOk;
}

bool TCronExpression::Matches(TDateTime value) const {
    if (reboot_) return false;
    TDateParts p = DecodeDateTime(value);
    // The decoded seconds are not consulted.
    return minutes_[p.Minute] && hours_[p.Hour] && DayMatches(p.Year, p.Month, p.Day);
}

std::optional<TDateTime> TCronExpression::NextAfter(TDateTime from) const {
    if (reboot_) return std::nullopt;
    TDateParts p = DecodeDateTime(from);
    int64_t day = DaysFromCivil(p.Year, p.Month, p.Day);
    // Seconds are dropped, so from 10:30:45 the search begins at 10:31. At 23:59 this value is
    // 1440, which the first iteration skips, so the search starts at 00:00 of the next day.
    int startMinute = p.Hour * 60 + p.Minute + 1;  // strictly after: the next whole minute
    // Every schedule that can fire does so within 28 years (the calendar repeats).
    for (int i = 0; i < 366 * 28; ++i, ++day, startMinute = 0) {
        // The loop header resets startMinute to 0 after the first day, so only the starting day
        // can begin partway through.
        if (startMinute >= 24 * 60) continue;
        int y, m, d;
        CivilFromDays(day, y, m, d);
        if (!DayMatches(y, m, d)) continue;
        for (int h = startMinute / 60; h < 24; ++h) {
            if (!hours_[h]) continue;
            // Only the starting hour begins its minute scan at startMinute % 60. From 10:30 the
            // scan covers 10:31 to 10:59, then 11:00 onward.
            for (int min = (h == startMinute / 60 ? startMinute % 60 : 0); min < 60; ++min)
                if (minutes_[min]) return EncodeDateTime(TDateParts{y, m, d, h, min, 0, 0});
        }
    }
    // Reached when the allowed days never occur, e.g. day 30 of February with a star weekday.
    return std::nullopt;
}

bool SplitCronJobLine(std::string_view line, std::string& schedule, std::string& command) {
    // Only leading blanks are trimmed here, so an indented line that starts with "#" is still a
    // comment.
    std::string text = TrimLeft(line);
    if (text.empty() || text[0] == '#') return false;
    // An @ word is one field; otherwise five words are skipped, and the text after them is the
    // command.
    size_t fields = text[0] == '@' ? 1 : 5;
    size_t pos = 0;
    for (size_t i = 0; i < fields; ++i) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        // A line that ends before its schedule words are complete, e.g. an assignment such as
        // "SHELL=/bin/sh", is not a job line.
        if (pos >= text.size()) return false;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') ++pos;
    }
    schedule = Trim(text.substr(0, pos));
    command = Trim(text.substr(pos));
    // A job line needs a command and a schedule that parses.
    if (command.empty() || !TCronExpression::IsValid(schedule)) return false;
    return true;
}
