#include "timeclock/XMLDoc.h"

#include <algorithm>
#include <sstream>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

// Reads a run of 1..maxDigits decimal digits; false when there is none.
bool ReadNumber(std::string_view text, size_t& pos, int maxDigits, int& value) {
    size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < static_cast<size_t>(maxDigits) && text[pos] >= '0' &&
           text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    return pos > start;
}

bool TryStdDate(std::string_view text, TDateParts& parts) {
    size_t pos = 0;
    if (!ReadNumber(text, pos, 4, parts.Year) || pos >= text.size() || text[pos++] != '-')
        return false;
    if (!ReadNumber(text, pos, 2, parts.Month) || pos >= text.size() || text[pos++] != '-')
        return false;
    if (!ReadNumber(text, pos, 2, parts.Day) || pos != text.size()) return false;
    return true;
}

bool TryStdTime(std::string_view text, TDateParts& parts) {
    // Drop a zone suffix: "Z", "+hh:mm" or "-hh:mm".
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    size_t zone = text.find_first_of("+-");
    if (zone != std::string_view::npos) text = text.substr(0, zone);
    size_t pos = 0;
    if (!ReadNumber(text, pos, 2, parts.Hour) || pos >= text.size() || text[pos++] != ':')
        return false;
    if (!ReadNumber(text, pos, 2, parts.Minute)) return false;
    parts.Second = 0;
    parts.Millisecond = 0;
    if (pos == text.size()) return true;
    if (text[pos++] != ':' || !ReadNumber(text, pos, 2, parts.Second)) return false;
    if (pos == text.size()) return true;
    if (text[pos++] != '.') return false;
    size_t start = pos;
    int fraction = 0;
    int digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (digits < 3) {
            fraction = fraction * 10 + (text[pos] - '0');
            ++digits;
        }
        ++pos;
    }
    if (pos == start || pos != text.size()) return false;
    while (digits < 3) {
        fraction *= 10;
        ++digits;
    }
    parts.Millisecond = fraction;
    return true;
}

}  // namespace

std::string TXMLDoc::Xml() const {
    std::ostringstream out;
    doc_.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

pugi::xml_parse_result TXMLDoc::ParseInPlace(std::string text) {
    text_ = std::move(text);
    return doc_.load_buffer_inplace(
        text_.data(), text_.size(),
        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata,
        pugi::encoding_utf8);
}

TXMLDocPtr ParseXMLText(std::string_view text, std::string_view what) {
    return ParseXMLText(std::string(text), what);
}

TXMLDocPtr ParseXMLText(const char* text, std::string_view what) {
    return ParseXMLText(std::string_view(text ? text : ""), what);
}

TXMLDocPtr ParseXMLText(std::string&& text, std::string_view what) {
    auto doc = std::make_shared<TXMLDoc>();
    // Blank: every byte up to U+0020 (checked without a trimmed copy of a large text).
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20; }))
        return doc;
    pugi::xml_parse_result result = doc->ParseInPlace(std::move(text));
    if (!result)
        throw EqzException(Format("The %s is not a valid XML document: %s at offset %d",
                                  std::string(what), result.description(),
                                  static_cast<long long>(result.offset)));
    if (!doc->HasDocumentElement())
        throw EqzException(
            Format("The %s is not a valid XML document: no document element", std::string(what)));
    if (XmlNestsDeeperThan(doc->Document(), XmlMaxDepth))
        throw EqzException(
            Format("The %s is not a valid XML document: nested deeper than %d levels",
                   std::string(what), XmlMaxDepth));
    return doc;
}

bool XmlNestsDeeperThan(pugi::xml_node root, int limit) {
    int depth = 0;
    pugi::xml_node node = root.first_child();
    while (node && node != root) {
        if (node.first_child()) {
            if (++depth > limit) return true;
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node != root) node = node.next_sibling();
    }
    return false;
}

pugi::xml_node RequiredChild(pugi::xml_node parent, const char* name) {
    pugi::xml_node child = parent.child(name);
    if (!child)
        throw EqzException(Format("XML element \"%s\" not found in \"%s\"", name,
                                  parent.empty() ? "" : parent.name()));
    return child;
}

std::string RequiredChildText(pugi::xml_node parent, const char* name) {
    return NodeText(RequiredChild(parent, name));
}

std::string OptionalChildText(pugi::xml_node parent, const char* name) {
    return NodeText(parent.child(name));
}

std::string NodeText(pugi::xml_node node) {
    if (node.empty()) return {};
    // An element's first text is kept in the element itself; text (and CDATA) after a child
    // element or a CDATA section follows as child nodes and is joined.
    std::string text = node.type() == pugi::node_element ? node.value() : std::string();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

int64_t XmlTextToInt(std::string_view text, std::string_view element) {
    int64_t value = 0;
    if (!TryStrToInt64(text, value))
        throw EqzException(Format("'%s' is not a valid integer value (XML element \"%s\")",
                                  std::string(text), std::string(element)));
    return value;
}

double XmlTextToFloat(std::string_view text, std::string_view element) {
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EqzException(Format("'%s' is not a valid floating point value (XML element \"%s\")",
                                  std::string(text), std::string(element)));
    return value;
}

bool XmlTextToBool(std::string_view text, std::string_view element) {
    std::string_view trimmed = TrimmedView(text);
    if (SameText(trimmed, "true") || trimmed == "1") return true;
    if (SameText(trimmed, "false") || trimmed == "0") return false;
    throw EqzException(Format("'%s' is not a valid boolean value (XML element \"%s\")",
                              std::string(text), std::string(element)));
}

TDateTime StdDateToDate(std::string_view text) {
    TDateParts parts;
    TDateTime result;
    if (!TryStdDate(text, parts) || !TryEncodeDateTime(parts, result))
        throw EqzException(
            Format("'%s' is not a valid date (expected yyyy-mm-dd)", std::string(text)));
    return result;
}

TDateTime StdDateTimeToDateTime(std::string_view text) {
    std::string_view trimmed = TrimmedView(text);
    size_t t = trimmed.find('T');
    TDateParts parts;
    TDateTime result;
    bool ok = t == std::string_view::npos ? TryStdDate(trimmed, parts)
                                          : TryStdDate(trimmed.substr(0, t), parts) &&
                                                TryStdTime(trimmed.substr(t + 1), parts);
    if (!ok || !TryEncodeDateTime(parts, result))
        throw EqzException(Format("'%s' is not a valid date-time (expected yyyy-mm-ddThh:nn:ss)",
                                  std::string(trimmed)));
    return result;
}

std::string DateToSwipeClockDate(TDateTime value) {
    return FormatDate(value, '/');
}

std::string_view TrimmedView(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return text;
}

bool IsTrueText(std::string_view text) {
    return SameText(TrimmedView(text), "true");
}
