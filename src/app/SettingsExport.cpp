/*
 * Converts registry subtrees to and from a line-based export text and back. CollectSettingsTree
 * walks the database depth-first into TExportedKey entries. WriteSettingsExport turns those
 * entries into a header, key lines and quoted name=value lines. ParseSettingsExport reads such
 * text back and throws on the first malformed line, giving its number. The escapes written by
 * QuoteSettingsText are exactly those ReadQuoted accepts, and EscapeKeyPath's %XX form is what
 * UnescapeKeyPath decodes, so a written export parses back to the same keys and values. While
 * parsing, the only state is the growing key list, and each value line is added to its last entry.
 */
#include "app/SettingsExport.h"

#include <cstdio>

#include "common/Exceptions.h"
#include "common/TextBom.h"
#include "common/TextUtils.h"

namespace {

// Written as the first line of every export; the parser skips it like any other line that starts
// with ';'.
constexpr const char* kHeader = "; velmora-tw-settings export";

// Turns '%', '[', ']' and control characters into %XX so that a key line stays on one line and its
// closing ']' is unambiguous. '%' itself is escaped so that decoding gives back the original text;
// for example "a]b" becomes "a%5Db". Backslashes stay as they are, because they separate
// components.
std::string EscapeKeyPath(const std::string& path) {
    std::string result;
    for (char c : path) {
        unsigned char u = static_cast<unsigned char>(c);
        // The cast to unsigned char makes bytes above 0x7F compare as large values instead of
        // negative ones, so they are copied unchanged rather than escaped.
        if (c == '%' || c == '[' || c == ']' || u < 0x20 || u == 0x7F)
            result += Format("%%%02X", u);
        else
            result += c;
    }
    return result;
}

// Returns the value of one hex digit in either case, or -1, which every caller treats as
// malformed.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void Malformed(size_t lineNumber, const std::string& what) {
    throw EqzException(Format("Line %d: %s", static_cast<int>(lineNumber), what));
}

// Inverse of EscapeKeyPath: each "%XX" becomes the byte 0xXX and every other character is copied,
// so "%5B" becomes "[".
std::string UnescapeKeyPath(const std::string& text, size_t lineNumber) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // Both digits must exist before the end of the text; a trailing "%" or "%4" is refused
        // instead of being read past the end.
        if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0)
            Malformed(lineNumber, "bad %XX escape in key");
        result += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
        // Skips the two digits just consumed; the loop's ++i then moves past the escape.
        i += 2;
    }
    return result;
}

// Reads a quoted text starting at pos (at the opening quote); pos ends after the closing one.
std::string ReadQuoted(const std::string& line, size_t& pos, size_t lineNumber) {
    // The caller must have pos on an opening quote; the value parser and the name reader both rely
    // on this check to reject unquoted text.
    if (pos >= line.size() || line[pos] != '"') Malformed(lineNumber, "expected '\"'");
    std::string result;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return result;
        }
        if (c != '\\') {
            result += c;
            continue;
        }
        // A backslash as the line's last character leaves the loop and falls through to the
        // unterminated-text error.
        if (++pos >= line.size()) break;
        switch (line[pos]) {
            case '\\':
                result += '\\';
                break;
            case '"':
                result += '"';
                break;
            case 'r':
                result += '\r';
                break;
            case 'n':
                result += '\n';
                break;
            case 't':
                result += '\t';
                break;
            case 'x': {
                // Exactly two hex digits must follow the 'x'; pos then moves onto the second
                // digit, and the loop's ++pos steps past it.
                if (pos + 2 >= line.size() || HexDigit(line[pos + 1]) < 0 ||
                    HexDigit(line[pos + 2]) < 0)
                    Malformed(lineNumber, "bad \\x escape");
                result += static_cast<char>(HexDigit(line[pos + 1]) * 16 + HexDigit(line[pos + 2]));
                pos += 2;
                break;
            }
            default:
                Malformed(lineNumber, "unknown escape");
        }
    }
    // Reached only when the line ends before a closing quote.
    Malformed(lineNumber, "unterminated quoted text");
}

// The form of the value is chosen by its first characters: a quote gives text, "dword:" a number
// and "hex:" bytes. Anything else is refused.
TRegValue ParseValue(const std::string& text, size_t lineNumber) {
    TRegValue value;
    if (!text.empty() && text[0] == '"') {
        size_t pos = 0;
        value.Text = ReadQuoted(text, pos, lineNumber);
        // The quoted text must be the whole value; "\"a\" x" is refused.
        if (pos != text.size()) Malformed(lineNumber, "text after the closing quote");
        return value;
    }
    if (StartsWith(text, "dword:", true)) {
        int64_t number = 0;
        std::string digits = text.substr(6);
        // Only decimal digits are allowed, so signs and spaces are refused. The range is 0 to
        // 4294967295: "dword:4294967296" fails and "dword:007" stores 7.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            !TryStrToInt64(digits, number) || number > 0xFFFFFFFFLL)
            Malformed(lineNumber, "bad dword value");
        value.Type = TRegValueType::Dword;
        value.Number = static_cast<uint32_t>(number);
        return value;
    }
    if (StartsWith(text, "hex:", true)) {
        std::string digits = text.substr(4);
        // Two digits per byte; "hex:" followed by nothing gives an empty byte list.
        if (digits.size() % 2 != 0) Malformed(lineNumber, "odd number of hex digits");
        value.Type = TRegValueType::Binary;
        for (size_t i = 0; i < digits.size(); i += 2) {
            int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
            if (high < 0 || low < 0) Malformed(lineNumber, "bad hex digit");
            value.Bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        return value;
    }
    Malformed(lineNumber, "a value is \"text\", dword:N or hex:bytes");
}

}  // namespace

// Produces the quoted form that ReadQuoted reads back. Backslash, quote, CR, LF and tab get short
// escapes, other control characters become \xHH, and everything else is copied, so a tab becomes
// \t and byte 0x01 becomes \x01.
std::string QuoteSettingsText(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                result += "\\\\";
                break;
            case '"':
                result += "\\\"";
                break;
            case '\r':
                result += "\\r";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\t':
                result += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7F)
                    result += Format("\\x%02X", u);
                else
                    result += c;
        }
    }
    return result + "\"";
}

std::string FormatSettingsValue(const TRegValue& value) {
    switch (value.Type) {
        case TRegValueType::Dword:
            return "dword:" + std::to_string(value.Number);
        case TRegValueType::Binary: {
            std::string text = "hex:";
            // Writes lowercase hex; HexDigit accepts both cases, so hand-edited uppercase digits
            // also parse.
            for (uint8_t b : value.Bytes) text += Format("%02x", b);
            return text;
        }
        case TRegValueType::String:
            break;
    }
    // The String case breaks out of the switch to reach this line, so text values are always
    // quoted.
    return QuoteSettingsText(value.Text);
}

// Writes a blank line before each key line. A key with no values still gets its key line, which is
// how empty keys survive a round trip.
std::string WriteSettingsExport(const std::vector<TExportedKey>& keys) {
    std::string text = std::string(kHeader) + "\n";
    for (const TExportedKey& key : keys) {
        text += "\n[" + EscapeKeyPath(key.Path) + "]\n";
        for (const auto& [name, value] : key.Values)
            text += QuoteSettingsText(name) + "=" + FormatSettingsValue(value) + "\n";
    }
    return text;
}

// Skips a leading UTF-8 byte order mark and drops a trailing CR from each line, so files saved
// with CRLF line ends parse the same.
std::vector<TExportedKey> ParseSettingsExport(const std::string& text) {
    std::vector<TExportedKey> keys;
    size_t lineNumber = 0;
    for (std::string line : SplitString(WithoutUtf8Bom(text), '\n')) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The Trim check comes first, so line[0] below is never read on an empty line.
        if (Trim(line).empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // "[" alone is refused here, because its last character is not ']'.
            if (line.back() != ']') Malformed(lineNumber, "a key line ends with ']'");
            std::string path = UnescapeKeyPath(line.substr(1, line.size() - 2), lineNumber);
            // An empty component, as in "[a\\\\b]" or "[\\a]", is refused. "[]" itself is allowed
            // and names the root.
            for (const std::string& part : SplitString(path, '\\'))
                if (part.empty() && !path.empty()) Malformed(lineNumber, "empty key name");
            keys.push_back({path, {}});
            continue;
        }
        // A value line attaches to the most recent key line, so one must come first.
        if (keys.empty()) Malformed(lineNumber, "a value before the first key line");
        size_t pos = 0;
        std::string name = ReadQuoted(line, pos, lineNumber);
        // The '=' must directly follow the closing quote of the name; spaces around it are not
        // skipped.
        if (pos >= line.size() || line[pos] != '=')
            Malformed(lineNumber, "expected '=' after the name");
        keys.back().Values.emplace_back(name, ParseValue(line.substr(pos + 1), lineNumber));
    }
    return keys;
}

// Entries carry paths relative to root, built from child names. Database calls use the canonical
// full key.
std::vector<TExportedKey> CollectSettingsTree(TRegistryDatabase& database, const std::string& root,
                                              const std::string& key) {
    std::vector<TExportedKey> keys;
    std::string rootKey = CanonicalRegistryKey(root);
    // A generic lambda cannot name itself, so it takes itself as self to recurse depth-first.
    auto collect = [&](auto& self, const std::string& relative) -> void {
        std::string full = CanonicalRegistryKey(rootKey + "\\" + relative);
        TExportedKey entry{relative, {}};
        // A name whose ReadValue comes back empty is left out instead of failing the whole
        // collection.
        for (const std::string& name : database.ValueNames(full))
            if (auto value = database.ReadValue(full, name))
                entry.Values.emplace_back(name, *value);
        keys.push_back(std::move(entry));
        for (const std::string& child : database.SubKeys(full))
            self(self, relative.empty() ? child : relative + "\\" + child);
    };
    // The starting relative path is the canonical form of key, so key itself is the first entry.
    collect(collect, CanonicalRegistryKey(key));
    return keys;
}
