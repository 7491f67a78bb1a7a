#pragma once

#include <fmt/printf.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Trimming removes blanks and control characters (every byte up to U+0020).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Case-insensitive comparison of ASCII letters; other bytes compare as they are.
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

bool StartsWith(std::string_view text, std::string_view part, bool caseSensitive = false);
bool FinishesWith(std::string_view text, std::string_view part, bool caseSensitive = false);
bool ContainsText(std::string_view text, std::string_view part);  // case-insensitive

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
std::vector<std::string> SplitString(std::string_view text, char delimiter);
// Cut at line breaks (CR LF, LF or CR); a break at the very end adds no empty line.
std::vector<std::string> SplitToLines(std::string_view text);
std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator);

// Strict conversions: the whole trimmed text must be a number.
bool TryStrToInt64(std::string_view text, int64_t& value);
bool TryStrToFloat(std::string_view text, double& value);  // "." as decimal separator

// Numbers in the general form with up to 15 significant digits, "." whatever the locale.
std::string FloatToText(double value);

// printf-style formatting with typed arguments.
template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    return fmt::sprintf(format, args...);
}
