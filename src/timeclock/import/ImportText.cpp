/*
 * Splits import text: lists at a separator, and name=value lines at their first equals sign,
 * trimming no part.
 */
#include "timeclock/import/ImportText.h"

#include "common/TextUtils.h"

std::vector<std::string> SplitByChar(std::string_view text, char separator) {
    if (text.empty()) return {};
    return SplitString(text, separator);
}

// "I=E01=X" gives "I" and "E01=X".
std::pair<std::string, std::string> SplitNameValue(std::string_view line) {
    size_t pos = line.find('=');
    if (pos == std::string_view::npos) return {std::string(line), {}};
    return {std::string(line.substr(0, pos)), std::string(line.substr(pos + 1))};
}
