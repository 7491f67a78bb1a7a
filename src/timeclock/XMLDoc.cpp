#include "timeclock/XMLDoc.h"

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

TXMLDocPtr ParseXMLText(std::string_view text, std::string_view what) {
    auto doc = std::make_shared<TXMLDoc>();
    if (Trim(text).empty()) return doc;
    pugi::xml_parse_result result = doc->Document().load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
        pugi::encoding_utf8);
    if (!result)
        throw EqzException(Format("The %s is not a valid XML document: %s at offset %d",
                                  std::string(what), result.description(),
                                  static_cast<long long>(result.offset)));
    if (!doc->HasDocumentElement())
        throw EqzException(
            Format("The %s is not a valid XML document: no document element", std::string(what)));
    return doc;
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
    // Most elements hold one text node; join several (text, CDATA) when present.
    pugi::xml_node first = node.first_child();
    if (!first) return {};
    if (!first.next_sibling() &&
        (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return first.value();
    std::string text;
    for (pugi::xml_node child : node.children())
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
    std::string trimmed = Trim(text);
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
    std::string trimmed = Trim(text);
    size_t t = trimmed.find('T');
    TDateParts parts;
    TDateTime result;
    bool ok = t == std::string::npos
                  ? TryStdDate(trimmed, parts)
                  : TryStdDate(std::string_view(trimmed).substr(0, t), parts) &&
                        TryStdTime(std::string_view(trimmed).substr(t + 1), parts);
    if (!ok || !TryEncodeDateTime(parts, result))
        throw EqzException(
            Format("'%s' is not a valid date-time (expected yyyy-mm-ddThh:nn:ss)", trimmed));
    return result;
}

std::string DateToSwipeClockDate(TDateTime value) {
    return FormatDate(value, '/');
}

bool IsTrueText(std::string_view text) {
    return SameText(Trim(text), "true");
}
