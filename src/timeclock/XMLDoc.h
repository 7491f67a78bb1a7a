#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "timeclock/XMLItemScan.h"

// A parsed XML document as the time clock connection hands it out. Documents are strict by
// default: reading an element that is absent is an error naming it. The employees list is the
// one lenient document: an absent element reads as empty (or 0, false).
class TXMLDoc {
  public:
    TXMLDoc() = default;
    TXMLDoc(const TXMLDoc&) = delete;
    TXMLDoc& operator=(const TXMLDoc&) = delete;

    pugi::xml_document& Document() { return doc_; }
    const pugi::xml_document& Document() const { return doc_; }
    // The document element, or an empty node when the document has none.
    pugi::xml_node DocumentElement() const { return doc_.document_element(); }
    bool HasDocumentElement() const { return !DocumentElement().empty(); }

    // True: absent elements read as empty values instead of failing.
    bool CreateMissingOnAccess() const { return createMissing_; }
    void SetCreateMissingOnAccess(bool value) { createMissing_ = value; }

    // The document as indented text.
    std::string Xml() const;

    // Parses text in place: the document keeps the text as the storage of its names and
    // values, so no second copy of it is made. Element texts are kept in the elements
    // themselves (no node per text); read them with NodeText, child_value() or text().
    pugi::xml_parse_result ParseInPlace(std::string text);

    // A document read with ParseXMLItemsLazily keeps the element children of one element as
    // text. Their spans in document order, or null when parent is not that element.
    const std::vector<TXMLItemSpan>* LazyItems(pugi::xml_node parent) const;
    std::string_view LazyItemText(const TXMLItemSpan& item) const;
    // Parses a lazy item into a document of its own, whose document element it is.
    std::shared_ptr<const TXMLDoc> ParseLazyItem(const TXMLItemSpan& item) const;

  private:
    friend std::shared_ptr<TXMLDoc> ParseXMLItemsLazily(std::string&&, std::string_view,
                                                        const std::vector<std::string_view>&,
                                                        std::string_view);
    friend class TXMLChildElements;
    struct TLazyItems;

    std::string text_;  // the parsed text, owned by the tree; declared first, released last
    pugi::xml_document doc_;
    bool createMissing_ = false;
    std::shared_ptr<const TLazyItems> lazy_;
};
using TXMLDocPtr = std::shared_ptr<TXMLDoc>;

// Deepest element nesting accepted in a document of the time clock service; a deeper answer is
// refused as malformed instead of being walked.
constexpr int XmlMaxDepth = 128;
// True when some element of the tree lies more than limit levels below root (walked without
// recursion).
bool XmlNestsDeeperThan(pugi::xml_node root, int limit);

// Parses a text into a strict document; an empty (blank) text gives a document without a
// document element. A malformed text fails with an error naming the position and the reason, a
// text nested deeper than XmlMaxDepth with an error saying so. The text passed as an rvalue is
// taken over by the document and parsed in place; the others are copied once.
TXMLDocPtr ParseXMLText(std::string&& text, std::string_view what);
TXMLDocPtr ParseXMLText(std::string_view text, std::string_view what);
TXMLDocPtr ParseXMLText(const char* text, std::string_view what);

// As ParseXMLText for a document with one long list, such as the time cards of a pay period:
// the element children ("items") of the element found along path (names from the document
// element down, "*" for any name, the first match at each level) are kept as text, and
// TXMLChildElements parses one at a time, so the whole tree never exists at once. A fault
// inside an item is reported when the item is read, with its offset in the whole text. A text
// the quick scan does not follow is parsed whole, as ParseXMLText does. The elements named
// countedName inside the items are counted by the scan (see CountDescendants).
TXMLDocPtr ParseXMLItemsLazily(std::string&& text, std::string_view what,
                               const std::vector<std::string_view>& path,
                               std::string_view countedName = {});

// An element handed out by TXMLChildElements, with the document that holds it.
struct TXMLElement {
    pugi::xml_node Node;
    std::shared_ptr<const TXMLDoc> Owner;  // set for an item parsed on its own
};

// The element children of parent (those named name, when given) in document order, whether
// the tree holds them or the document keeps them as text. doc is the document of parent and
// must outlive this object; it may be null for a tree of unknown origin. Items kept as text
// with other names are checked here, so a fault in any of them fails as a whole parse would.
class TXMLChildElements {
  public:
    TXMLChildElements(const TXMLDoc* doc, pugi::xml_node parent, const char* name = nullptr);
    int Count() const { return static_cast<int>(nodes_.empty() ? lazy_.size() : nodes_.size()); }
    // Items kept as text are parsed on every call: take each once.
    TXMLElement Item(int index) const;
    // Elements called name anywhere below the items, counted without building their trees:
    // to size what a conversion makes.
    size_t CountDescendants(const char* name) const;

  private:
    const TXMLDoc* doc_;
    std::vector<pugi::xml_node> nodes_;
    std::vector<const TXMLItemSpan*> lazy_;
};

// Element access shared by the document readers. Names are compared exactly (XML is
// case-sensitive); "what" in messages is the parent element's name.
pugi::xml_node RequiredChild(pugi::xml_node parent, const char* name);
std::string RequiredChildText(pugi::xml_node parent, const char* name);
// Empty when the element is absent.
std::string OptionalChildText(pugi::xml_node parent, const char* name);
// The text of an element, attribute-free; empty for an empty node.
std::string NodeText(pugi::xml_node node);

// Conversions of element texts; each failure names the element and the text.
int64_t XmlTextToInt(std::string_view text, std::string_view element);
double XmlTextToFloat(std::string_view text, std::string_view element);
bool XmlTextToBool(std::string_view text, std::string_view element);  // true/false/1/0, any case

// "yyyy-mm-dd": year, month and day separated by "-"; anything else is a conversion error.
TDateTime StdDateToDate(std::string_view text);
// "yyyy-mm-dd" optionally followed by "T" and a time "hh:nn:ss" (fractions of seconds and a
// zone suffix are accepted and the zone ignored). The text is trimmed first.
TDateTime StdDateTimeToDateTime(std::string_view text);
// "yyyy/mm/dd", whatever the locale: the form the employee web service expects.
std::string DateToSwipeClockDate(TDateTime value);

// The text without leading and trailing blanks (bytes up to U+0020), as Trim cuts it, without a
// copy: for texts read once per time card line.
std::string_view TrimmedView(std::string_view text);

// True when the trimmed text is "true" without regard to case.
bool IsTrueText(std::string_view text);
