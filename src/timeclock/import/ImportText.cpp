#include "timeclock/import/ImportText.h"

#include "common/TextUtils.h"

std::vector<std::string> SplitByChar(std::string_view text, char separator) {
    if (text.empty()) return {};
    return SplitString(text, separator);
}

std::vector<std::string> SplitToLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::pair<std::string, std::string> SplitNameValue(std::string_view line) {
    size_t pos = line.find('=');
    if (pos == std::string_view::npos) return {std::string(line), {}};
    return {std::string(line.substr(0, pos)), std::string(line.substr(pos + 1))};
}
