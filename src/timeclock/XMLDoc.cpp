/*
 * Parses XML text into pugixml documents and refuses any text that does not parse, has no document
 * element or nests past the depth limit. For large lists there is a lazy mode: the scan finds the
 * items of one container, the tree is built from the text without that container's content, and
 * each item is kept as a span into the whole text, to be parsed on its own when it is read.
 * TXMLChildElements lists an element's children from whichever of these two sources applies, and
 * can count descendants without parsing lazy items. The remaining functions read element text and
 * turn it into integers, floats, booleans and dates, failing with the offending text in the
 * message.
 */
#include "timeclock/XMLDoc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

// Reads a run of 1..maxDigits decimal digits; false when there is none.
bool ReadNumber(std::string_view text, size_t& pos, int maxDigits, int& value) {
    // The digit limit splits fields that have no separator: with maxDigits 4, "20241" reads 2024
    // and leaves pos at the "1". Four digits at most also keep value well inside an int.
    size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < static_cast<size_t>(maxDigits) && text[pos] >= '0' &&
           text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    return pos > start;
}

// Fields may be shorter than their full width, so "2024-3-5" is accepted as well as "2024-03-05";
// anything after the day fails.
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
    // The time part has no sign of its own, so the first "+" or "-" starts the offset; the offset
    // is dropped rather than applied, so "10:30:00+02:00" reads as 10:30:00.
    size_t zone = text.find_first_of("+-");
    if (zone != std::string_view::npos) text = text.substr(0, zone);
    size_t pos = 0;
    if (!ReadNumber(text, pos, 2, parts.Hour) || pos >= text.size() || text[pos++] != ':')
        return false;
    if (!ReadNumber(text, pos, 2, parts.Minute)) return false;
    // "hh:mm" with no seconds is complete, and seconds and milliseconds are then zero.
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
        // Only the first three fraction digits count and later ones are skipped: ".1234" gives 123
        // ms.
        if (digits < 3) {
            fraction = fraction * 10 + (text[pos] - '0');
            ++digits;
        }
        ++pos;
    }
    // At least one fraction digit is required, and nothing may follow the digits.
    if (pos == start || pos != text.size()) return false;
    // Pads a short fraction to milliseconds: ".5" gives 5, then 50, then 500.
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

// An in-place parse leaves node names and values pointing into text_, so text_ is kept in the
// document and must not change while the tree is in use. With embed_pcdata, an element's first
// text is stored as the element's own value, which NodeText relies on.
pugi::xml_parse_result TXMLDoc::ParseInPlace(std::string text) {
    text_ = std::move(text);
    return doc_.load_buffer_inplace(
        text_.data(), text_.size(),
        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata,
        pugi::encoding_utf8);
}

// Owned by the document whose tree holds Container; each span's Begin and End are byte offsets
// into Text.
struct TXMLDoc::TLazyItems {
    std::string Text;  // the whole text as received; the spans and their names point into it
    std::string What;
    pugi::xml_node Container;  // in the tree, where it is left empty
    std::vector<TXMLItemSpan> Items;
    int ItemLevel = 0;
    std::string CountedName;  // counted on each item by the scan
};

// Spans are returned only for the lazy container itself; for every other node the result is null
// and callers walk the tree.
const std::vector<TXMLItemSpan>* TXMLDoc::LazyItems(pugi::xml_node parent) const {
    return lazy_ && parent && parent == lazy_->Container ? &lazy_->Items : nullptr;
}

std::string_view TXMLDoc::LazyItemText(const TXMLItemSpan& item) const {
    QZ_ASSERT("XMLDoc", lazy_ && item.End <= lazy_->Text.size());
    return std::string_view(lazy_->Text).substr(item.Begin, item.End - item.Begin);
}

namespace {

// Parses text into doc and checks it, failing as ParseXMLText describes. offsetBase is where
// the text starts in the whole document; a part cut out before an offset is added back by the
// caller through cutAt/cutLength.
void ParseChecked(TXMLDoc& doc, std::string&& text, std::string_view what, int depthLimit,
                  size_t offsetBase = 0, size_t cutAt = 0, size_t cutLength = 0) {
    // Error offsets refer to the whole received text. When a part was cut out before the error,
    // its length is added back: with a 5000-byte cut at 100, an error at 150 in the shortened text
    // is reported at 5150. A lazy item adds its own start through offsetBase.
    pugi::xml_parse_result result = doc.ParseInPlace(std::move(text));
    if (!result) {
        size_t offset = static_cast<size_t>(result.offset);
        if (cutLength > 0 && offset >= cutAt) offset += cutLength;
        throw EqzException(Format("The %s is not a valid XML document: %s at offset %d",
                                  std::string(what), result.description(),
                                  static_cast<long long>(offset + offsetBase)));
    }
    if (!doc.HasDocumentElement())
        throw EqzException(
            Format("The %s is not a valid XML document: no document element", std::string(what)));
    // The depth is checked with a loop rather than recursion, so a deeply nested answer is refused
    // before any recursive reader sees it.
    if (XmlNestsDeeperThan(doc.Document(), depthLimit))
        throw EqzException(
            Format("The %s is not a valid XML document: nested deeper than %d levels",
                   std::string(what), XmlMaxDepth));
}

bool IsBlank(std::string_view text) {
    // Every byte up to U+0020 (checked without a trimmed copy of a large text).
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

// The first element child of parent that pattern names ("*": any).
pugi::xml_node PathChild(pugi::xml_node parent, std::string_view pattern) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && (pattern == "*" || pattern == child.name()))
            return child;
    return {};
}

}  // namespace

// Every call parses the item again into a new document that owns a copy of the item text. The
// depth limit is reduced by the item's level, so an item is held to the same total depth as the
// whole document.
std::shared_ptr<const TXMLDoc> TXMLDoc::ParseLazyItem(const TXMLItemSpan& item) const {
    auto doc = std::make_shared<TXMLDoc>();
    ParseChecked(*doc, std::string(LazyItemText(item)), lazy_->What, XmlMaxDepth - lazy_->ItemLevel,
                 item.Begin);
    doc->SetCreateMissingOnAccess(createMissing_);
    return doc;
}

TXMLDocPtr ParseXMLText(std::string_view text, std::string_view what) {
    return ParseXMLText(std::string(text), what);
}

TXMLDocPtr ParseXMLText(const char* text, std::string_view what) {
    return ParseXMLText(std::string_view(text ? text : ""), what);
}

// A blank answer yields an empty document with no document element instead of an error; callers
// must handle the missing element.
TXMLDocPtr ParseXMLText(std::string&& text, std::string_view what) {
    auto doc = std::make_shared<TXMLDoc>();
    if (IsBlank(text)) return doc;
    ParseChecked(*doc, std::move(text), what, XmlMaxDepth);
    return doc;
}

// The path names the container from the document element down, with "*" matching any element. When
// the scan fails, the whole text is parsed normally instead.
TXMLDocPtr ParseXMLItemsLazily(std::string&& text, std::string_view what,
                               const std::vector<std::string_view>& path,
                               std::string_view countedName) {
    auto lazy = std::make_shared<TXMLDoc::TLazyItems>();
    lazy->Text = std::move(text);
    TXMLItemScan scan;
    if (!ScanXMLItems(lazy->Text, path, XmlMaxDepth, scan, countedName))
        return ParseXMLText(std::move(lazy->Text), what);
    // The tree is made of the text without the container's content.
    const size_t cutLength = scan.ContentEnd - scan.ContentBegin;
    std::string rest;
    rest.reserve(lazy->Text.size() - cutLength);
    rest.append(lazy->Text, 0, scan.ContentBegin).append(lazy->Text, scan.ContentEnd);
    auto doc = std::make_shared<TXMLDoc>();
    // The cut position and length are passed on so that a fault outside the items is reported at
    // its offset in the whole text.
    ParseChecked(*doc, std::move(rest), what, XmlMaxDepth, 0, scan.ContentBegin, cutLength);
    pugi::xml_node container = doc->DocumentElement();
    // The tree is walked along the same path the scan followed. If that walk does not reach an
    // element, the tree and the scan disagree about where the container is.
    if (path[0] != "*" && path[0] != container.name()) container = {};
    for (size_t level = 1; level < path.size() && container; ++level)
        container = PathChild(container, path[level]);
    if (!container) return ParseXMLText(std::move(lazy->Text), what);  // the scan disagreed
    lazy->What = what;
    lazy->Container = container;
    lazy->Items = std::move(scan.Items);
    lazy->ItemLevel = scan.ItemLevel;
    lazy->CountedName = countedName;
    // The document keeps the full text alive; LazyItemText and ParseLazyItem read the spans from
    // it.
    doc->lazy_ = std::move(lazy);
    return doc;
}

// For the lazy container, the spans take the place of child nodes. A null name keeps every item;
// otherwise only the items with that name are kept, and each other item is parsed at once and then
// dropped. Everywhere else, the element children of parent are collected from the tree.
TXMLChildElements::TXMLChildElements(const TXMLDoc* doc, pugi::xml_node parent, const char* name)
    : doc_(doc) {
    if (const std::vector<TXMLItemSpan>* items = doc ? doc->LazyItems(parent) : nullptr) {
        for (const TXMLItemSpan& item : *items) {
            if (!name || item.Name == name)
                lazy_.push_back(&item);
            else
                doc->ParseLazyItem(item);  // never read, but a fault in it refuses the document
        }
        return;
    }
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && (!name || std::strcmp(child.name(), name) == 0))
            nodes_.push_back(child);
}

// A lazy item is parsed on every call, so reading the same index twice parses it twice. The
// returned element holds the item's document, which lives as long as that element does; a tree
// node needs no owner because the parent document holds it.
TXMLElement TXMLChildElements::Item(int index) const {
    QZ_ASSERT("XMLDoc", index >= 0 && index < Count());
    if (!lazy_.empty()) {
        std::shared_ptr<const TXMLDoc> owner = doc_->ParseLazyItem(*lazy_[index]);
        return {owner->DocumentElement(), owner};
    }
    return {nodes_[static_cast<size_t>(index)], nullptr};
}

namespace {

// Walks the subtree without recursion.
size_t CountElementsBelow(pugi::xml_node root, std::string_view name) {
    // A pre-order walk over everything below root, not counting root itself. Climbing back up
    // stops at root, so siblings of root are never visited.
    size_t count = 0;
    pugi::xml_node node = root.first_child();
    while (node && node != root) {
        if (node.type() == pugi::node_element && name == node.name()) ++count;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling()) node = node.parent();
        if (node != root) node = node.next_sibling();
    }
    return count;
}

// Start tags "<name" in the text after its first byte (tags in comments count too). Searched
// for as a whole with memmem, which skips ahead by the pattern: an item holds a tag every few
// bytes, and stopping at each "<" cost a quarter of what parsing the items costs.
size_t CountStartTags(std::string_view text, std::string_view name) {
    // The search starts after the first byte so that the item's own start tag is not counted. A
    // match must be followed by ">", "/" or a blank: for the name "Line", "<LineItem" is not
    // counted.
    std::string pattern = "<" + std::string(name);
    size_t count = 0;
    const char* const end = text.data() + text.size();
    const char* pos = text.data() + std::min<size_t>(1, text.size());
    while (const void* found =
               memmem(pos, static_cast<size_t>(end - pos), pattern.data(), pattern.size())) {
        const char* tag = static_cast<const char*>(found);
        const char* next = tag + pattern.size();
        // A match that ends exactly at the end of the text has no following character, so it
        // cannot be a complete tag.
        if (next >= end) break;
        if (*next == '>' || *next == '/' || static_cast<unsigned char>(*next) <= 0x20) ++count;
        pos = tag + 1;
    }
    return count;
}

}  // namespace

// The constructor fills either nodes_ or lazy_, never both. Lazy items use the count made during
// the scan when the name is the one it counted; otherwise their text is searched for start tags.
size_t TXMLChildElements::CountDescendants(const char* name) const {
    size_t count = 0;
    for (pugi::xml_node item : nodes_) count += CountElementsBelow(item, name);
    if (lazy_.empty()) return count;
    if (!doc_->lazy_->CountedName.empty() && doc_->lazy_->CountedName == name) {
        for (const TXMLItemSpan* item : lazy_) count += item->Counted;
        return count;
    }
    for (const TXMLItemSpan* item : lazy_) count += CountStartTags(doc_->LazyItemText(*item), name);
    return count;
}

// Depth goes up by one on each step down from a child of root: with limit 1, root > a > b passes,
// but root > a > b > c fails when the walk steps into c. It goes down again on each climb back.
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

// For a node that is not an element, only its text and CDATA children are joined.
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
    // Read as TryStrToFloat reads (trimmed, an optional "+", the whole text a number), without
    // its copy of the text: this runs for every number of every time card line.
    std::string_view number = TrimmedView(text);
    // std::from_chars takes neither leading blanks nor a leading "+", so the text is trimmed and
    // one "+" is removed first: " +2.50 " reads 2.5.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    const bool read =
        !number.empty() && error == std::errc() && end == number.data() + number.size();
    // "nan" and "inf" would pass the conversion and reach the import file: a number is finite.
    if (!read || !std::isfinite(value))
        throw EqzException(Format("'%s' is not a valid floating point value (XML element \"%s\")",
                                  std::string(text), std::string(element)));
    return value;
}

// The words are matched ignoring case and surrounding blanks, but the digits must be exactly "1"
// or "0": " TRUE " gives true, and "yes" fails.
bool XmlTextToBool(std::string_view text, std::string_view element) {
    std::string_view trimmed = TrimmedView(text);
    if (SameText(trimmed, "true") || trimmed == "1") return true;
    if (SameText(trimmed, "false") || trimmed == "0") return false;
    throw EqzException(Format("'%s' is not a valid boolean value (XML element \"%s\")",
                              std::string(text), std::string(element)));
}

// The text is not trimmed here. TryStdDate checks only the form; a failure of TryEncodeDateTime
// produces the same message.
TDateTime StdDateToDate(std::string_view text) {
    TDateParts parts;
    TDateTime result;
    if (!TryStdDate(text, parts) || !TryEncodeDateTime(parts, result))
        throw EqzException(
            Format("'%s' is not a valid date (expected yyyy-mm-dd)", std::string(text)));
    return result;
}

// Without a "T" only the date is read. "2024-03-05T08:15:30.5Z" gives 08:15:30.500.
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

// Strips every byte up to U+0020, control characters included, and returns a view into the same
// text, so that text must outlive the result.
std::string_view TrimmedView(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return text;
}

// Unlike XmlTextToBool, this never fails, and only the word "true" counts, so "1" gives false.
bool IsTrueText(std::string_view text) {
    return SameText(TrimmedView(text), "true");
}
