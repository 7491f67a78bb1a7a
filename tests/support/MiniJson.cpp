/*
 * Parses JSON text into a TJson tree with a recursive-descent parser that reads a borrowed string
 * by position. Parse calls Value for one value and then End to reject trailing text. Malformed
 * input throws std::runtime_error with the character offset. Lookups by name or index return a
 * shared static null when nothing matches, so chained lookups on missing data read as null rather
 * than throwing. Numbers keep both their written text and a strtod double.
 */
#include "support/MiniJson.h"

#include <cstdlib>
#include <stdexcept>

// Holds a reference to the text and a position. Each method moves pos_ past what it consumed, so
// the methods must be called in reading order.
class TJson::TParser {
  public:
    explicit TParser(const std::string& text) : s_(text) {}

    TJson Value() {
        Skip();
        // Empty or all-whitespace input fails here.
        if (pos_ >= s_.size()) Fail("unexpected end");
        const char c = s_[pos_];
        TJson v;
        if (c == '{') {
            v.kind_ = TKind::Object;
            ++pos_;
            Skip();
            // Peek gives '\0' past the end, so truncated input reaches Expect and fails there.
            if (Peek() == '}') {
                ++pos_;
                return v;
            }
            for (;;) {
                Skip();
                std::string name = String();
                Skip();
                Expect(':');
                // A duplicate name overwrites the earlier value through map assignment.
                v.object_[name] = Value();
                Skip();
                if (Peek() == ',') {
                    ++pos_;
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind_ = TKind::Array;
            ++pos_;
            Skip();
            if (Peek() == ']') {
                ++pos_;
                return v;
            }
            for (;;) {
                v.items_.push_back(Value());
                Skip();
                if (Peek() == ',') {
                    ++pos_;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind_ = TKind::String;
            v.text_ = String();
            return v;
        }
        // Compares at most four or five characters, so "tru" at the end of the text matches
        // neither and falls through to the number scan, which fails.
        if (s_.compare(pos_, 4, "true") == 0 || s_.compare(pos_, 5, "false") == 0) {
            v.kind_ = TKind::Bool;
            v.bool_ = s_[pos_] == 't';
            v.text_ = v.bool_ ? "true" : "false";
            pos_ += v.bool_ ? 4 : 5;
            return v;
        }
        // Null leaves the kind as Null and the text empty.
        if (s_.compare(pos_, 4, "null") == 0) {
            pos_ += 4;
            return v;
        }
        // Takes any run of sign, digit, dot and exponent characters. strtod converts the leading
        // valid part, while text_ keeps the run as written; for example, "-1.5e3" gives the text
        // "-1.5e3" and the number -1500.
        const size_t start = pos_;
        while (pos_ < s_.size() &&
               std::string("+-0123456789.eE").find(s_[pos_]) != std::string::npos)
            ++pos_;
        if (start == pos_) Fail("unexpected character");
        v.kind_ = TKind::Number;
        v.text_ = s_.substr(start, pos_ - start);
        v.number_ = std::strtod(v.text_.c_str(), nullptr);
        return v;
    }

    void End() {
        Skip();
        if (pos_ != s_.size()) Fail("trailing text");
    }

  private:
    char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    void Skip() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected ") + c);
        ++pos_;
    }
    // The offset reported is pos_ at the moment of failure.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(pos_));
    }
    // Writes the code as one to three UTF-8 bytes. For example, 0xE9 gives 0xC0|3 = C3, then
    // 0x80|0x29 = A9.
    void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    std::string String() {
        Expect('"');
        std::string out;
        // An unterminated string stops at the end of the text, and the closing Expect then fails.
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) Fail("bad escape");
            c = s_[pos_++];
            switch (c) {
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
                    if (pos_ + 4 > s_.size()) Fail("bad escape");
                    AppendUtf8(out,
                               static_cast<unsigned>(std::stoul(s_.substr(pos_, 4), nullptr, 16)));
                    pos_ += 4;
                    break;
                }
                // Any other escaped character, such as a quote, backslash or slash, is kept as
                // itself.
                default:
                    out += c;
            }
        }
        Expect('"');
        return out;
    }

    // A reference only, so the text must outlive the parser. Parse guarantees this for the length
    // of the call.
    const std::string& s_;
    size_t pos_ = 0;
};

TJson TJson::Parse(const std::string& text) {
    TParser parser(text);
    TJson value = parser.Value();
    parser.End();
    return value;
}

const TJson& TJson::operator[](const std::string& name) const {
    // One shared null is returned for every missing name, so callers get a reference that stays
    // valid.
    static const TJson null;
    auto found = object_.find(name);
    return found == object_.end() ? null : found->second;
}

const TJson& TJson::operator[](size_t index) const {
    static const TJson null;
    return index < items_.size() ? items_[index] : null;
}

// For a scalar this returns items_.size(), which is 0.
size_t TJson::Size() const {
    return kind_ == TKind::Object ? object_.size() : items_.size();
}

// Text holds the value for strings, numbers and booleans, and stays empty for null and containers.
std::string TJson::Text() const {
    return text_;
}
