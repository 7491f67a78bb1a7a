/*
 * Byte-level text helpers: ASCII-only case folding, trimming of every byte up to 0x20, splitting,
 * joining and replacing, and strict number conversions that do not depend on the locale. The
 * case-insensitive helpers fold through LowerAscii, so bytes above 0x7F, including every byte of a
 * UTF-8 sequence, compare as they are. The converters trim a copy of the text and parse it with
 * from_chars, so the decimal point is always ".".
 */
#include "common/TextUtils.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "common/TextBom.h"

namespace {

bool IsBlank(char c) {
    // The unsigned cast keeps bytes 0x80 and above from counting as blanks, so UTF-8 sequences
    // survive trimming.
    return static_cast<unsigned char>(c) <= 0x20;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

std::string_view WithoutUtf8Bom(std::string_view text) {
    // substr clamps to the text's length, so a text shorter than three bytes is returned
    // unchanged.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

std::string Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

std::string TrimLeft(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1])) --n;
    return std::string(text.substr(0, n));
}

int CompareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Both sides are lowered and compared as unsigned bytes: "Apple" against "apple" gives 0,
        // and a byte above 0x7F sorts after every ASCII letter.
        unsigned char ca = static_cast<unsigned char>(LowerAscii(a[i]));
        unsigned char cb = static_cast<unsigned char>(LowerAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // When the common part is equal, the shorter text sorts first: "ab" against "abc" gives -1.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = UpperAscii(c);
    return result;
}

std::string LowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = LowerAscii(c);
    return result;
}

bool StartsWith(std::string_view text, std::string_view part, bool caseSensitive) {
    if (part.size() > text.size()) return false;
    auto head = text.substr(0, part.size());
    return caseSensitive ? head == part : SameText(head, part);
}

bool FinishesWith(std::string_view text, std::string_view part, bool caseSensitive) {
    // Without the check above, text.size() - part.size() would wrap below zero.
    if (part.size() > text.size()) return false;
    auto tail = text.substr(text.size() - part.size());
    return caseSensitive ? tail == part : SameText(tail, part);
}

bool ContainsText(std::string_view text, std::string_view part) {
    // Both sides are lowered copies. An empty part matches any text, because find returns 0 for
    // it.
    return LowerCase(text).find(LowerCase(part)) != std::string::npos;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position and the loop would never advance, so the text
    // comes back unchanged.
    if (from.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // The search resumes after the inserted text, so a replacement that contains the pattern
        // is not replaced again: ReplaceAll("a", "a", "aa") gives "aa".
        pos += to.size();
    }
    return text;
}

std::vector<std::string> SplitString(std::string_view text, char delimiter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // Every delimiter starts a new part, so empty fields are kept: "a,,b" gives "a", "", "b",
        // and an empty text gives one empty part.
        size_t pos = text.find(delimiter, start);
        if (pos == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

std::vector<std::string> SplitToLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // A CR directly followed by an LF counts as one break: "a\r\n\rb" gives "a", "", "b".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Only text after the last break adds a line, so "a\n" gives just "a" and an empty text gives
    // no lines.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += separator;
        result += parts[i];
    }
    return result;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
    std::string trimmed = Trim(text);
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    // The leading '+' is skipped because from_chars accepts only '-'. A lone "+" then leaves
    // nothing to parse and is refused.
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // ptr == last refuses trailing characters, and ec reports values out of range, so "12a" and
    // "99999999999999999999" both fail.
    return ec == std::errc() && ptr == last;
}

bool TryStrToFloat(std::string_view text, double& value) {
    std::string trimmed = Trim(text);
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last;
}

std::string FloatToText(double value) {
    char buffer[64];
    // %.15g is locale-dependent for the decimal point; to_chars is not.
    auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (ec != std::errc()) return "0";
    std::string text(buffer, ptr);
    // Negative zero would print as "-0", so it is shown as "0".
    if (text == "-0") text = "0";
    return text;
}
