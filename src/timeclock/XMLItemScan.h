#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// A quick pass over an XML text that finds one element and the text spans of its element
// children (the "items"), without building a tree. The documents with many time cards are
// read one card at a time this way.

// One element child of the container: its span (start tag to end tag, both included) and name.
struct TXMLItemSpan {
    size_t Begin = 0;
    size_t End = 0;
    std::string_view Name;
    size_t Counted = 0;  // start tags inside it with the scan's counted name
};

struct TXMLItemScan {
    size_t ContentBegin = 0;  // just after the container's start tag
    size_t ContentEnd = 0;    // where the container's end tag starts
    int ItemLevel = 0;        // nesting level of the items; the document element is level 0
    std::vector<TXMLItemSpan> Items;
};

// Follows path from the document element down ("*" matches any name; at each level the first
// child with the name is taken, as a tree reader would) and lists the container's items.
// False when the text has a construct this pass does not follow (a NUL byte, a document type
// declaration, an unbalanced or mismatched tag, nesting deeper than maxLevel), when the
// container is absent or empty-tagged, or when it has no items: the caller then parses the
// text whole, which reports any fault. Start tags named countedName inside an item (not the
// item's own) are counted on the item: the pass sees every tag anyway, and a reader that wants
// to know how many lines a document holds need not search the text again.
bool ScanXMLItems(std::string_view text, const std::vector<std::string_view>& path, int maxLevel,
                  TXMLItemScan& scan, std::string_view countedName = {});
