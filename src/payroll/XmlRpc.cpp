/*
 * Models XML-RPC values and converts them to and from the wire format. TXmlRpcValue is a tagged
 * value: each factory sets type_ and the one field that type uses, and each accessor calls Expect,
 * so reading the wrong type throws with both type names. BuildXmlRpcRequest writes a methodCall
 * document with pugixml, rejecting text that XML cannot carry. ParseXmlRpcResponse reads a
 * methodResponse into a value or a fault, with nesting depth bounded. The base64 and ISO 8601
 * helpers serve both directions.
 */
#include "payroll/XmlRpc.h"

#include <cmath>
#include <cstring>
#include <pugixml.hpp>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

TXmlRpcValue TXmlRpcValue::Int(int64_t value) {
    TXmlRpcValue v;
    v.type_ = TXmlRpcType::Int;
    v.int_ = value;
    return v;
}
TXmlRpcValue TXmlRpcValue::Boolean(bool value) {
    TXmlRpcValue v;
    v.type_ = TXmlRpcType::Boolean;
    // Booleans share int_ with integers, stored as 0 or 1.
    v.int_ = value ? 1 : 0;
    return v;
}
TXmlRpcValue TXmlRpcValue::String(std::string value) {
    TXmlRpcValue v;
    v.type_ = TXmlRpcType::String;
    v.text_ = std::move(value);
    return v;
}
TXmlRpcValue TXmlRpcValue::Double(double value) {
    TXmlRpcValue v;
    v.type_ = TXmlRpcType::Double;
    v.double_ = value;
    return v;
}
TXmlRpcValue TXmlRpcValue::DateTime(TDateTime value) {
    TXmlRpcValue v;
    v.type_ = TXmlRpcType::DateTime;
    // Only the TDateTime's numeric value is kept, in double_.
    v.double_ = value.Value;
    return v;
}
TXmlRpcValue TXmlRpcValue::UnreadableDateTime(std::string text) {
    TXmlRpcValue v;
    v.type_ = TXmlRpcType::DateTime;
    // The value still has the DateTime type, so type checks pass; its text is parsed only when
    // AsDateTime is called.
    v.unreadable_ = true;
    v.text_ = std::move(text);
    return v;
}
TXmlRpcValue TXmlRpcValue::Base64(std::string bytes) {
    TXmlRpcValue v;
    v.type_ = TXmlRpcType::Base64;
    // The raw bytes are kept; they are base64-encoded only when written.
    v.text_ = std::move(bytes);
    return v;
}
TXmlRpcValue TXmlRpcValue::Struct() {
    TXmlRpcValue v;
    v.type_ = TXmlRpcType::Struct;
    return v;
}
TXmlRpcValue TXmlRpcValue::Array() {
    TXmlRpcValue v;
    v.type_ = TXmlRpcType::Array;
    return v;
}

// Gives the XML-RPC element names, so a mismatch reads like "int expected, string received"; "?"
// covers a value outside the enumeration.
const char* TXmlRpcValue::TypeName(TXmlRpcType type) {
    switch (type) {
        case TXmlRpcType::Nil:
            return "nil";
        case TXmlRpcType::Int:
            return "int";
        case TXmlRpcType::Boolean:
            return "boolean";
        case TXmlRpcType::String:
            return "string";
        case TXmlRpcType::Double:
            return "double";
        case TXmlRpcType::DateTime:
            return "dateTime.iso8601";
        case TXmlRpcType::Base64:
            return "base64";
        case TXmlRpcType::Struct:
            return "struct";
        case TXmlRpcType::Array:
            return "array";
    }
    return "?";
}

void TXmlRpcValue::Expect(TXmlRpcType type) const {
    if (type_ != type)
        throw EqzException(Format("Unexpected XML-RPC value: %s expected, %s received",
                                  TypeName(type), TypeName(type_)));
}

int64_t TXmlRpcValue::AsInt() const {
    Expect(TXmlRpcType::Int);
    return int_;
}
bool TXmlRpcValue::AsBoolean() const {
    Expect(TXmlRpcType::Boolean);
    return int_ != 0;
}
const std::string& TXmlRpcValue::AsString() const {
    Expect(TXmlRpcType::String);
    return text_;
}
double TXmlRpcValue::AsDouble() const {
    // Unlike the other accessors, this one also widens an Int, so Int(3) reads as 3.0.
    if (type_ == TXmlRpcType::Int) return static_cast<double>(int_);
    Expect(TXmlRpcType::Double);
    return double_;
}
TDateTime TXmlRpcValue::AsDateTime() const {
    Expect(TXmlRpcType::DateTime);
    if (unreadable_) return ParseIso8601(text_);  // fails naming the text
    return TDateTime(double_);
}
const std::string& TXmlRpcValue::AsBytes() const {
    Expect(TXmlRpcType::Base64);
    return text_;
}

TXmlRpcValue& TXmlRpcValue::Add(std::string name, TXmlRpcValue value) {
    Expect(TXmlRpcType::Struct);
    // Members stay in insertion order and duplicate names are kept; the returned reference lasts
    // only until the next Add, since the vector may reallocate.
    members_.emplace_back(std::move(name), std::move(value));
    return members_.back().second;
}
const std::vector<TXmlRpcValue::TMember>& TXmlRpcValue::Members() const {
    Expect(TXmlRpcType::Struct);
    return members_;
}
const TXmlRpcValue* TXmlRpcValue::Find(const std::string& name) const {
    // Unlike Member, a non-struct or a missing name gives nullptr instead of throwing; with
    // duplicate names the first one is found.
    if (type_ != TXmlRpcType::Struct) return nullptr;
    for (const TMember& member : members_)
        if (member.first == name) return &member.second;
    return nullptr;
}
const TXmlRpcValue& TXmlRpcValue::Member(const std::string& name) const {
    Expect(TXmlRpcType::Struct);
    const TXmlRpcValue* value = Find(name);
    if (value == nullptr) throw EqzException("XML-RPC struct has no member \"" + name + "\"");
    return *value;
}
TXmlRpcValue& TXmlRpcValue::Append(TXmlRpcValue value) {
    // As with Add, the returned reference lasts only until the next Append.
    Expect(TXmlRpcType::Array);
    items_.push_back(std::move(value));
    return items_.back();
}
const std::vector<TXmlRpcValue>& TXmlRpcValue::Items() const {
    Expect(TXmlRpcType::Array);
    return items_;
}

// ---- base64 and dates ----

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Accepts both the standard and the URL-safe alphabet, with '-' and '_' as 62 and 63; -1 marks any
// other character.
int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

}  // namespace

// Packs each group of three bytes into 24 bits and writes four 6-bit digits; one or two final
// bytes give two or three digits, padded with '=' to four. "Ma" gives n = 0x4D6100 and "TWE=", and
// "M" gives "TQ==".
std::string Base64Encode(const std::string& bytes) {
    std::string out;
    // This is the exact output length; for example, 5 bytes give 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size so that input shorter than three bytes cannot wrap an unsigned
    // subtraction.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t n =
            (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (i < bytes.size()) {
        uint32_t n = uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        // With only one byte left, the third digit is padding too.
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Collects 6 bits per digit and emits a byte whenever 8 or more are pending; fewer than 8 left at
// the end are the encoder's zero fill and are dropped. "TWE=" gives 0x4D after T and W (4 bits
// left), 0x61 after E (2 left), then padding: "Ma". Whitespace is skipped, missing padding is
// accepted, and any digit after '=' throws.
std::string Base64Decode(const std::string& text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t accumulator = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        int digit = Base64Digit(c);
        if (digit < 0 || padding) throw EqzException("Invalid base64 data in the XML-RPC answer");
        // Bits shifted out of the top are never read again, since only the 8 bits just below the
        // pending count are emitted.
        accumulator = (accumulator << 6) | uint32_t(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    return out;
}

// Writes the compact date with an extended time, yyyymmddThh:mm:ss, dropping milliseconds and
// adding no zone.
std::string FormatIso8601(TDateTime value) {
    TDateParts p = DecodeDateTime(value);
    return Format("%04d%02d%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
}

// Accepts the date with or without dashes, optionally followed by 'T' or a space and a time of
// hhmmss, hh:mm:ss, hhmm or hh:mm, then an optional fraction and an optional zone. Any other
// shape, or parts that TryEncodeDateTime rejects, throws with the raw text.
TDateTime ParseIso8601(const std::string& raw) {
    std::string text = Trim(raw);
    std::string digits;
    size_t i = 0;
    // Date part: 8 digits, with or without dashes.
    for (; i < text.size() && digits.size() < 8; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits += text[i];
        else if (text[i] != '-')
            break;
    }
    TDateParts parts;
    bool ok = digits.size() == 8;
    if (ok) {
        parts.Year = std::stoi(digits.substr(0, 4));
        parts.Month = std::stoi(digits.substr(4, 2));
        parts.Day = std::stoi(digits.substr(6, 2));
    }
    if (ok && i < text.size()) {
        if (text[i] != 'T' && text[i] != ' ') ok = false;
        // The separator is skipped even when it was wrong; ok is already false then, so the time
        // loop does not run.
        ++i;
        std::string time;
        for (; ok && i < text.size() && time.size() < 6; ++i) {
            if (text[i] >= '0' && text[i] <= '9')
                time += text[i];
            else if (text[i] != ':')
                break;
        }
        // Four digits mean the seconds were left out, and they read as 0.
        if (time.size() != 6 && time.size() != 4) ok = false;
        if (ok) {
            parts.Hour = std::stoi(time.substr(0, 2));
            parts.Minute = std::stoi(time.substr(2, 2));
            parts.Second = time.size() == 6 ? std::stoi(time.substr(4, 2)) : 0;
            if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
                ++i;
                std::string fraction;
                for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
                    fraction += text[i];
                if (!fraction.empty())
                    parts.Millisecond = std::stoi((fraction + "00").substr(0, 3));
            }
            // A zone suffix (Z, +hh:mm, -hhmm) is accepted and ignored.
            if (i < text.size()) {
                std::string zone = text.substr(i);
                // Only "Z", or a sign with up to five more characters, passes; "+hh:mm" is the
                // longest shape accepted.
                if (!(zone == "Z" || ((zone[0] == '+' || zone[0] == '-') && zone.size() <= 6)))
                    ok = false;
            }
        }
    }
    TDateTime result;
    if (!ok || !TryEncodeDateTime(parts, result))
        throw EqzException("Invalid dateTime.iso8601 value \"" + raw + "\" in the XML-RPC answer");
    return result;
}

// ---- writing ----

namespace {

// XML 1.0 has no way to carry these control characters, not even as references.
std::string XmlSafeText(const std::string& text) {
    // Tab, line feed and carriage return are the only characters below 0x20 allowed; bytes of 0x80
    // and above pass unchanged. The position in the message counts from 1.
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            // The text itself is left out of the message: it may be a password.
            throw EqzException(
                Format("a text holds the control character %d at position %d, "
                       "which XML 1.0 does not allow; it cannot be sent",
                       static_cast<long long>(c), static_cast<long long>(i + 1)));
    }
    return text;
}

// Wraps each value in its own <value> element and recurses for struct members and array items, in
// their stored order.
void WriteValue(pugi::xml_node parent, const TXmlRpcValue& value) {
    pugi::xml_node node = parent.append_child("value");
    switch (value.Type()) {
        case TXmlRpcType::Nil:
            node.append_child("nil");
            break;
        case TXmlRpcType::Int: {
            int64_t n = value.AsInt();
            // Values that fit 32 bits use the standard <int>; larger ones use the <i8> extension.
            bool small = n >= INT32_MIN && n <= INT32_MAX;
            node.append_child(small ? "int" : "i8").text().set(std::to_string(n).c_str());
            break;
        }
        case TXmlRpcType::Boolean:
            node.append_child("boolean").text().set(value.AsBoolean() ? "1" : "0");
            break;
        case TXmlRpcType::String:
            node.append_child("string").text().set(XmlSafeText(value.AsString()).c_str());
            break;
        case TXmlRpcType::Double: {
            char buffer[64];
            // Seventeen significant digits let the server read back the same double.
            std::snprintf(buffer, sizeof buffer, "%.17g", value.AsDouble());
            // The decimal separator must be "." whatever the locale.
            for (char* p = buffer; *p; ++p)
                if (*p == ',') *p = '.';
            node.append_child("double").text().set(buffer);
            break;
        }
        case TXmlRpcType::DateTime:
            node.append_child("dateTime.iso8601")
                .text()
                .set(FormatIso8601(value.AsDateTime()).c_str());
            break;
        case TXmlRpcType::Base64:
            node.append_child("base64").text().set(Base64Encode(value.AsBytes()).c_str());
            break;
        case TXmlRpcType::Struct: {
            pugi::xml_node s = node.append_child("struct");
            for (const auto& [name, member] : value.Members()) {
                pugi::xml_node m = s.append_child("member");
                // Member names pass the same control-character check as string values.
                m.append_child("name").text().set(XmlSafeText(name).c_str());
                WriteValue(m, member);
            }
            break;
        }
        case TXmlRpcType::Array: {
            pugi::xml_node data = node.append_child("array").append_child("data");
            for (const TXmlRpcValue& item : value.Items()) WriteValue(data, item);
            break;
        }
    }
}

// Collects pugixml's output into a string.
struct TStringWriter : pugi::xml_writer {
    std::string Text;
    void write(const void* data, size_t size) override {
        Text.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

std::string BuildXmlRpcRequest(const std::string& method, const std::vector<TXmlRpcValue>& params) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node call = doc.append_child("methodCall");
    call.append_child("methodName").text().set(method.c_str());
    pugi::xml_node paramsNode = call.append_child("params");
    // Only EqzException is rewrapped, with the method name as a prefix so the message shows which
    // call failed; other exceptions pass unchanged.
    try {
        for (const TXmlRpcValue& param : params)
            WriteValue(paramsNode.append_child("param"), param);
    } catch (const EqzException& e) {
        throw EqzException(method + ": " + e.Message());
    }
    TStringWriter writer;
    // Raw format adds no indentation, so no whitespace text appears between the XML-RPC elements.
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    // A raw carriage return would reach the server as a line feed (XML line-end handling);
    // only text holds one, so a reference keeps it.
    return ReplaceAll(writer.Text, "\r", "&#13;");
}

// Gives text escaped as pugixml writes element content, with carriage returns as references like
// the request builder; it does not run the control-character check.
std::string XmlRpcEscapedText(const std::string& text) {
    pugi::xml_document doc;
    doc.append_child("s").text().set(text.c_str());
    TStringWriter writer;
    doc.document_element().first_child().print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return ReplaceAll(writer.Text, "\r", "&#13;");
}

// ---- reading ----

namespace {

[[noreturn]] void Malformed(const std::string& what) {
    throw EqzException("Malformed XML-RPC answer: " + what);
}

// The element children of a node, skipping comments and whitespace.
pugi::xml_node FirstElement(pugi::xml_node node) {
    // A null node means the value has no child element, which ReadValue treats as an untyped
    // string.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) return child;
    return {};
}

// All the character data of an element: text and CDATA sections, with comments and processing
// instructions between them left out.
std::string ElementText(pugi::xml_node node) {
    // Only direct children count, so text inside nested elements is not included.
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

int64_t ParseInteger(const char* text, const char* type) {
    int64_t n = 0;
    // The type name goes into the message, so the error tells which element held the text.
    if (!TryStrToInt64(text, n))
        Malformed(std::string("invalid ") + type + " value \"" + text + "\"");
    return n;
}

}  // namespace

// Builds a scalar value from its element name and text; "ex:i8" becomes "i8" and "ex:nil" becomes
// "nil". Every integer type but i8 must fit 32 bits, so <i4>3000000000</i4> fails while <i8> takes
// it; strings are kept verbatim, while booleans and doubles are trimmed first.
TXmlRpcValue XmlRpcScalarValue(std::string type, const std::string& content) {
    // The Apache extension types, as some servers send them.
    if (type == "ex:nil" || type == "ex:i8") type = type.substr(3);
    const char* text = content.c_str();
    if (type == "int" || type == "i4" || type == "i8" || type == "i2" || type == "i1") {
        int64_t n = ParseInteger(text, type.c_str());
        if (type != "i8" && (n < INT32_MIN || n > INT32_MAX)) Malformed("int value out of range");
        return TXmlRpcValue::Int(n);
    }
    if (type == "boolean") {
        std::string t = Trim(text);
        // Booleans accept "1" and "0", or "true" and "false" in any letter case.
        if (t == "1" || SameText(t, "true")) return TXmlRpcValue::Boolean(true);
        if (t == "0" || SameText(t, "false")) return TXmlRpcValue::Boolean(false);
        Malformed("invalid boolean value \"" + t + "\"");
    }
    if (type == "string") return TXmlRpcValue::String(content);
    if (type == "double") {
        double d = 0;
        // Text that parses to an infinity or NaN is rejected as well.
        if (!TryStrToFloat(Trim(text), d) || !std::isfinite(d))
            Malformed(std::string("invalid double value \"") + text + "\"");
        return TXmlRpcValue::Double(d);
    }
    if (type == "dateTime.iso8601") return TXmlRpcValue::DateTime(ParseIso8601(text));
    if (type == "base64") return TXmlRpcValue::Base64(Base64Decode(text));
    // nil gives a default-constructed value.
    if (type == "nil") return TXmlRpcValue();
    Malformed("unknown value type <" + type + ">");
}

namespace {

// Depth starts at 1 for the top value and grows by one per struct or array level, so nesting is
// bounded before the recursion goes deeper.
TXmlRpcValue ReadValue(pugi::xml_node valueNode, int depth) {
    if (depth > XmlRpcMaxDepth)
        Malformed(Format("values nested deeper than %d levels", XmlRpcMaxDepth));
    pugi::xml_node typed = FirstElement(valueNode);
    if (!typed)
        return TXmlRpcValue::String(ElementText(valueNode));  // an untyped value is a string
    std::string type = typed.name();
    if (type != "struct" && type != "array") return XmlRpcScalarValue(type, ElementText(typed));
    if (type == "struct") {
        TXmlRpcValue result = TXmlRpcValue::Struct();
        // Children other than <member> are ignored, and a member missing <name> or <value> throws.
        for (pugi::xml_node member = typed.child("member"); member;
             member = member.next_sibling("member")) {
            pugi::xml_node name = member.child("name");
            pugi::xml_node value = member.child("value");
            if (!name || !value) Malformed("struct member without name or value");
            result.Add(ElementText(name), ReadValue(value, depth + 1));
        }
        return result;
    }
    if (type == "array") {
        TXmlRpcValue result = TXmlRpcValue::Array();
        pugi::xml_node data = typed.child("data");
        if (!data) Malformed("array without data");
        // Only <value> children of <data> become items; other elements are skipped.
        for (pugi::xml_node value = data.child("value"); value; value = value.next_sibling("value"))
            result.Append(ReadValue(value, depth + 1));
        return result;
    }
    Malformed("unknown value type <" + type + ">");
}

}  // namespace

// Parses the whole answer, then returns either the fault or the first param's value. The fault's
// value must be a struct with an int faultCode and a string faultString. Extra fault members and
// any further params are ignored.
TXmlRpcResponse ParseXmlRpcResponse(const std::string& document) {
    // parse_ws_pcdata keeps whitespace-only text, so a string of spaces survives as data; DOCTYPE
    // nodes are not kept in the tree.
    pugi::xml_document doc;
    // No entity expansion or DOCTYPE processing: pugixml never loads external entities.
    pugi::xml_parse_result parsed = doc.load_buffer(
        document.data(), document.size(),
        (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_doctype, pugi::encoding_auto);
    // The error gives pugixml's description and the byte offset where parsing stopped.
    if (!parsed)
        Malformed(std::string(parsed.description()) +
                  Format(" at offset %d", static_cast<long long>(parsed.offset)));
    pugi::xml_node response = doc.child("methodResponse");
    if (!response) Malformed("no methodResponse element");
    TXmlRpcResponse result;
    // The fault is checked before params, so an answer holding both is reported as a fault.
    if (pugi::xml_node fault = response.child("fault")) {
        pugi::xml_node value = fault.child("value");
        if (!value) Malformed("fault without value");
        TXmlRpcValue faultValue = ReadValue(value, 1);
        const TXmlRpcValue* code = faultValue.Find("faultCode");
        const TXmlRpcValue* text = faultValue.Find("faultString");
        if (code == nullptr || text == nullptr || code->Type() != TXmlRpcType::Int ||
            text->Type() != TXmlRpcType::String)
            Malformed("fault without faultCode and faultString");
        result.IsFault = true;
        result.FaultCode = code->AsInt();
        result.FaultString = text->AsString();
        return result;
    }
    // Chaining child() on missing nodes yields null nodes without throwing, so one check covers
    // every missing level.
    pugi::xml_node value = response.child("params").child("param").child("value");
    if (!value) Malformed("no result value");
    result.Value = ReadValue(value, 1);
    return result;
}
