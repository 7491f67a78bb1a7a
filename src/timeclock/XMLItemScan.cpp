#include "timeclock/XMLItemScan.h"

namespace {

bool IsNameEnd(char c) {
    return c == '>' || c == '/' || static_cast<unsigned char>(c) <= 0x20;
}

// Skips from pos to just after the end marker; false when there is none.
bool SkipPast(std::string_view text, size_t& pos, std::string_view marker) {
    const size_t found = text.find(marker, pos);
    if (found == std::string_view::npos) return false;
    pos = found + marker.size();
    return true;
}

// Reads a start tag's attributes up to its ">"; quoted values may hold ">". selfClosing tells
// whether it ended with "/>".
bool SkipTagRest(std::string_view text, size_t& pos, bool& selfClosing) {
    char last = 0;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, pos);
            if (close == std::string_view::npos) return false;
            pos = close + 1;
            last = c;
        } else if (c == '>') {
            selfClosing = last == '/';
            return true;
        } else if (c == '<') {
            return false;
        } else if (static_cast<unsigned char>(c) > 0x20) {
            last = c;
        }
    }
    return false;
}

bool Matches(std::string_view pattern, std::string_view name) {
    return pattern == "*" || pattern == name;
}

}  // namespace

bool ScanXMLItems(std::string_view text, const std::vector<std::string_view>& path, int maxLevel,
                  TXMLItemScan& scan, std::string_view countedName) {
    // The full parser reads a NUL byte as the end of the text wherever it stands; a span cut
    // around one would be read otherwise.
    if (path.empty() || text.find('\0') != std::string_view::npos) return false;
    scan = TXMLItemScan();
    std::vector<std::string_view> open;  // names of the open elements
    // Elements of the path found so far; the path is followed only while every one is open.
    size_t matched = 0;
    bool searching = true;  // false once the first candidate at some level closed unmatched
    bool found = false;
    bool rootSeen = false;
    const size_t containerLevel = path.size() - 1;
    size_t pos = 0;
    while (true) {
        const size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) break;
        pos = lt + 1;
        if (pos >= text.size()) return false;
        if (text[pos] == '?') {
            if (!SkipPast(text, pos, "?>")) return false;
        } else if (text.compare(pos, 3, "!--") == 0) {
            if (!SkipPast(text, pos, "-->")) return false;
        } else if (text.compare(pos, 8, "![CDATA[") == 0) {
            if (!SkipPast(text, pos, "]]>")) return false;
        } else if (text[pos] == '!') {
            return false;  // a document type declaration: left to the full parser
        } else if (text[pos] == '/') {
            const size_t nameBegin = pos + 1;
            size_t nameEnd = nameBegin;
            while (nameEnd < text.size() && !IsNameEnd(text[nameEnd])) ++nameEnd;
            if (open.empty() || text.substr(nameBegin, nameEnd - nameBegin) != open.back())
                return false;
            pos = nameEnd;
            if (!SkipPast(text, pos, ">")) return false;
            const size_t level = open.size() - 1;
            open.pop_back();
            if (!found && matched == path.size() && level == containerLevel + 1)
                scan.Items.back().End = pos;
            if (matched > level) {
                // A path element closes: the container's end, or the first candidate held
                // no match further down.
                if (matched == path.size() && level == containerLevel) {
                    scan.ContentEnd = lt;
                    found = true;
                }
                matched = level;
                searching = false;
            }
            if (open.empty()) break;
        } else {
            const size_t nameBegin = pos;
            size_t nameEnd = nameBegin;
            while (nameEnd < text.size() && !IsNameEnd(text[nameEnd])) ++nameEnd;
            if (nameEnd == nameBegin) return false;
            const std::string_view name = text.substr(nameBegin, nameEnd - nameBegin);
            pos = nameEnd;
            bool selfClosing = false;
            if (!SkipTagRest(text, pos, selfClosing)) return false;
            const size_t level = open.size();
            if (level > static_cast<size_t>(maxLevel)) return false;
            if (level == 0 && rootSeen) return false;  // a second document element
            rootSeen = true;
            const bool inContainer = matched == path.size() && !found;
            if (inContainer && level == containerLevel + 1)
                scan.Items.push_back({lt, selfClosing ? pos : 0, name});
            else if (inContainer && level > containerLevel + 1 && name == countedName)
                ++scan.Items.back().Counted;
            else if (searching && matched == level && level < path.size() &&
                     Matches(path[level], name)) {
                if (selfClosing) {
                    searching = false;  // an empty candidate: nothing below it
                } else {
                    ++matched;
                    if (matched == path.size()) scan.ContentBegin = pos;
                }
            }
            if (!selfClosing) open.push_back(name);
        }
    }
    if (!open.empty() || !found || scan.Items.empty()) return false;
    scan.ItemLevel = static_cast<int>(containerLevel) + 1;
    return true;
}
