/*
 * Checks hand-edited values against a TValueRule and puts the rule into words for messages. A
 * Choice rule keeps its allowed texts in one blank-separated string, which is split each time it
 * is used. Time-of-day values are parsed by MinuteOfDay, which ValueProblem also uses.
 */
#include "common/ValueRules.h"

#include <vector>

#include "common/TextUtils.h"

namespace {

std::string ChoiceText(const char* allowed) {
    // Turns "0 1 2" into "0, 1 or 2". A single item stands alone.
    std::vector<std::string> items = SplitString(allowed, ' ');
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
        text += items[i];
    }
    return text;
}

}  // namespace

std::string ValueRuleText(const TValueRule& rule) {
    switch (rule.Type) {
        case TValueType::Text:
            return "text";
        case TValueType::YesNo:
            return "yes/no (True or False)";
        case TValueType::Whole:
            return Format("%lld to %lld", static_cast<long long>(rule.Min),
                          static_cast<long long>(rule.Max));
        case TValueType::Choice:
            return ChoiceText(rule.Allowed);
        case TValueType::TimeOfDay:
            return "hh:mm";
    }
    // Reached only for a Type outside the listed enumerators.
    return "text";
}

std::string ValueProblem(const TValueRule& rule, const std::string& value) {
    std::string text = Trim(value);
    if (text.empty()) return {};  // not set: the reader's default
    switch (rule.Type) {
        case TValueType::Text:
            return {};
        case TValueType::YesNo:
            // The match ignores case, so "true" and "FALSE" pass and "-1" also counts as a yes/no
            // value. "Yes" itself fails.
            for (const char* allowed : {"True", "False", "1", "0", "-1"})
                if (SameText(text, allowed)) return {};
            return "is not a yes/no value (True or False)";
        case TValueType::Whole: {
            int64_t number = 0;
            // A number that does not parse, overflows int64 or lies outside Min..Max gets the same
            // message.
            if (TryStrToInt64(text, number) && number >= rule.Min && number <= rule.Max) return {};
            return Format("is not a whole number from %lld to %lld",
                          static_cast<long long>(rule.Min), static_cast<long long>(rule.Max));
        }
        case TValueType::Choice:
            for (const std::string& allowed : SplitString(rule.Allowed, ' '))
                if (text == allowed) return {};
            return "is not one of " + ChoiceText(rule.Allowed);
        case TValueType::TimeOfDay:
            return MinuteOfDay(text) >= 0 ? std::string() : "is not a time of day (hh:mm)";
    }
    return {};
}

int MinuteOfDay(const std::string& text) {
    std::string value = Trim(text);
    // The text must be exactly five characters with the colon third: "9:30" fails, and "09:30"
    // gives 570.
    if (value.size() != 5 || value[2] != ':') return -1;
    int64_t hours = 0, minutes = 0;
    // Requiring digits only keeps "+1:30" from passing through TryStrToInt64. Hours reach 24 only
    // as "24:00" (1440), because "24:01" is 1441 and fails.
    if (value.find_first_not_of("0123456789:") != std::string::npos ||
        !TryStrToInt64(value.substr(0, 2), hours) || !TryStrToInt64(value.substr(3), minutes) ||
        minutes > 59 || hours * 60 + minutes > 24 * 60)
        return -1;
    return static_cast<int>(hours * 60 + minutes);
}
