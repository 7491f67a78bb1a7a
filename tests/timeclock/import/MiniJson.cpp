#include "MiniJson.h"

#include <cstdlib>
#include <stdexcept>

namespace import_testing {

namespace {

class TParser {
  public:
    explicit TParser(std::string_view text) : text_(text) {}

    // For "[1] x" the array ends at offset 3, blanks move the cursor to 4, and 4 is not the length
    // 5, so this throws "JSON: trailing text at 4".
    TJson ParseAll() {
        TJson value = ParseValue();
        SkipBlanks();
        if (pos_ != text_.size()) Fail("trailing text");
        return value;
    }

  private:
    [[noreturn]] void Fail(const char* what) const {
        throw std::runtime_error(std::string("JSON: ") + what + " at " + std::to_string(pos_));
    }
    void SkipBlanks() {
        while (pos_ < text_.size() &&
               std::string_view(" \t\r\n").find(text_[pos_]) != std::string_view::npos)
            ++pos_;
    }
    // Blanks are consumed even when the character does not match, so a failed Take still moves the
    // cursor past them.
    bool Take(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Matches the exact bytes at the cursor without skipping blanks; substr clamps at the end, so
    // a short remainder simply fails to match.
    bool TakeWord(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    TJson ParseValue() {
        SkipBlanks();
        if (pos_ >= text_.size()) Fail("unexpected end");
        TJson value;
        char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            value.Kind = TJson::Object;
            // "{}" returns at once; otherwise at least one name-value pair must follow.
            if (Take('}')) return value;
            do {
                // ParseString does not skip blanks itself, and Take(',') leaves the cursor right
                // after the comma.
                SkipBlanks();
                std::string name = ParseString();
                if (!Take(':')) Fail("':' expected");
                // Map assignment means a repeated name keeps its last value.
                value.Members[name] = ParseValue();
            } while (Take(','));
            if (!Take('}')) Fail("'}' expected");
        } else if (c == '[') {
            ++pos_;
            value.Kind = TJson::Array;
            if (Take(']')) return value;
            // ParseValue skips leading blanks itself, so elements need no extra SkipBlanks here.
            do value.Items.push_back(ParseValue());
            while (Take(','));
            if (!Take(']')) Fail("']' expected");
        } else if (c == '"') {
            value.Kind = TJson::String;
            value.StringValue = ParseString();
        } else if (TakeWord("true")) {
            value.Kind = TJson::Bool;
            value.BoolValue = true;
        } else if (TakeWord("false")) {
            // BoolValue keeps its default false; "null" below changes nothing, so Kind stays Null.
            value.Kind = TJson::Bool;
        } else if (TakeWord("null")) {
        } else {
            // Anything else is read as a number; strtod reports where it stopped, e.g. "-3e2]"
            // yields -300 and moves the cursor 4 characters, while zero characters used means no
            // value starts here.
            const char* start = text_.data() + pos_;
            char* end = nullptr;
            value.Kind = TJson::Number;
            value.NumberValue = std::strtod(start, &end);
            if (end == start) Fail("value expected");
            pos_ += static_cast<size_t>(end - start);
        }
        return value;
    }

    // Requires the cursor on the opening quote and leaves it just after the closing quote.
    std::string ParseString() {
        if (pos_ >= text_.size() || text_[pos_] != '"') Fail("string expected");
        ++pos_;
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) Fail("bad escape");
            char e = text_[pos_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    unsigned code = std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16);
                    pos_ += 4;
                    if (code >= 0xD800 && code <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
                        unsigned low =
                            std::stoul(std::string(text_.substr(pos_ + 2, 4)), nullptr, 16);
                        pos_ += 6;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    Utf8(out, code);
                    break;
                }
                default:
                    out += e;
            }
        }
        if (pos_ >= text_.size()) Fail("unterminated string");
        ++pos_;
        return out;
    }

    // Writes one to four bytes depending on the range of the code point; 0xE9 becomes 0xC3 0xA9.
    static void Utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

TJson ParseJson(std::string_view text) {
    return TParser(text).ParseAll();
}

}  // namespace import_testing
