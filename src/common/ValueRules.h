#pragma once

#include <cstdint>
#include <string>

// The type and range of one stored value (a task parameter, a configuration key), so that a
// value edited by hand is refused where it is written and where it is read, with one message.

enum class TValueType {
    Text,       // any text
    YesNo,      // True, False, 1, 0 or -1 (any case), as the settings stores write and read them
    Whole,      // a whole number from Min to Max
    Choice,     // one of the blank-separated texts of Allowed
    TimeOfDay,  // hh:mm from 00:00 to 24:00
};

// Minutes after midnight of an "hh:mm" text (00:00 to 24:00); -1 for anything else.
int MinuteOfDay(const std::string& text);

struct TValueRule {
    TValueType Type = TValueType::Text;
    int64_t Min = 0;
    int64_t Max = 0;
    const char* Allowed = "";
};

// What is wrong with value under the rule ("is not a whole number from 1 to 86400"); empty
// when it fits. Blanks around the value are ignored, as the readers ignore them; an empty
// value is the reader's default and fits every rule.
std::string ValueProblem(const TValueRule& rule, const std::string& value);
// The rule in words for tables and help: "text", "yes/no", "1 to 86400", "0, 1 or 2".
std::string ValueRuleText(const TValueRule& rule);

// One finding of a check: an error (the value is refused) or a warning (a key nobody reads).
struct TValueFinding {
    bool Error = true;
    std::string Text;
};
