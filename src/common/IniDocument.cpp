/*
 * Parses INI text into an ordered list of sections and lines, answers lookups and edits against
 * that list, and writes it back out. Parse keeps comments and unparsable lines as key-less lines
 * so that Serialize writes them again. Every read and edit goes through Find, which matches
 * section names without regard to case and returns the first match; key lookups likewise stop at
 * the first key of that name. Text before any section is held apart in the preamble and written
 * first.
 */
#include "common/IniDocument.h"

#include "common/TextBom.h"
#include "common/TextUtils.h"

TIniDocument TIniDocument::Parse(const std::string& text) {
    TIniDocument doc;
    TSection* current = nullptr;
    // The UTF-8 byte order mark is removed first so it cannot stick to the first line; splitting
    // on '\n' and dropping a trailing '\r' accepts both LF and CRLF files.
    for (std::string line : SplitString(WithoutUtf8Bom(text), '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string trimmed = Trim(line);
        if (trimmed.empty()) continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            std::string name = Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2));
            // A repeated section header continues the first section of that name, so Serialize
            // later writes all its lines under one header.
            current = doc.Find(name);
            if (current == nullptr) {
                doc.sections_.push_back({name, {}});
                current = &doc.sections_.back();
            }
            continue;
        }
        size_t eq = trimmed.find('=');
        bool isComment = trimmed.front() == ';' || trimmed.front() == '#';
        TLine entry;
        // Comments, lines without '=' and lines starting with '=' are kept whole as key-less
        // lines; "a = b" becomes key "a" and value "b".
        if (isComment || eq == std::string::npos || eq == 0) {
            entry.Value = trimmed;
        } else {
            entry.Key = TrimRight(std::string_view(trimmed).substr(0, eq));
            entry.Value = TrimLeft(std::string_view(trimmed).substr(eq + 1));
        }
        // The preamble holds plain strings, so a line there is kept as its whole trimmed text.
        if (current == nullptr)
            doc.preamble_.push_back(entry.Key.empty() ? entry.Value : trimmed);
        else
            current->Lines.push_back(std::move(entry));
    }
    return doc;
}

std::string TIniDocument::Serialize() const {
    std::string text;
    for (const std::string& line : preamble_) text += line + "\n";
    for (const TSection& section : sections_) {
        // A blank line separates each section from the text before it, but none is written at the
        // very start.
        if (!text.empty()) text += "\n";
        text += "[" + section.Name + "]\n";
        for (const TLine& line : section.Lines) {
            if (line.Key.empty())
                text += line.Value + "\n";
            else
                text += line.Key + "=" + line.Value + "\n";
        }
    }
    return text;
}

TIniDocument::TSection* TIniDocument::Find(const std::string& section) {
    for (TSection& s : sections_)
        if (SameText(s.Name, section)) return &s;
    return nullptr;
}

const TIniDocument::TSection* TIniDocument::Find(const std::string& section) const {
    for (const TSection& s : sections_)
        if (SameText(s.Name, section)) return &s;
    return nullptr;
}

std::optional<std::string> TIniDocument::ReadString(const std::string& section,
                                                    const std::string& key) const {
    const TSection* s = Find(section);
    if (s == nullptr) return std::nullopt;
    for (const TLine& line : s->Lines) {
        if (line.Key.empty() || !SameText(line.Key, key)) continue;
        const std::string& v = line.Value;
        // Quotes are removed only when the first and last characters are the same quote mark: 'x'
        // gives x, but 'x is returned unchanged.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            return v.substr(1, v.size() - 2);
        return v;
    }
    return std::nullopt;
}

void TIniDocument::WriteString(const std::string& section, const std::string& key,
                               const std::string& value) {
    TSection* s = Find(section);
    if (s == nullptr) {
        // A missing section is added at the end, and the pointer is taken at once, before any
        // other push_back could move the vector.
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (TLine& line : s->Lines) {
        if (!line.Key.empty() && SameText(line.Key, key)) {
            line.Value = value;
            return;
        }
    }
    s->Lines.push_back({key, value});
}

void TIniDocument::DeleteKey(const std::string& section, const std::string& key) {
    TSection* s = Find(section);
    if (s == nullptr) return;
    for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it) {
        if (!it->Key.empty() && SameText(it->Key, key)) {
            // Only the first matching key is erased; a later duplicate then becomes the one
            // ReadString finds.
            s->Lines.erase(it);
            return;
        }
    }
}

void TIniDocument::EraseSection(const std::string& section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (SameText(it->Name, section)) {
            sections_.erase(it);
            return;
        }
    }
}

bool TIniDocument::SectionExists(const std::string& section) const {
    return Find(section) != nullptr;
}

std::vector<std::string> TIniDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const TSection& s : sections_) names.push_back(s.Name);
    return names;
}

std::vector<std::string> TIniDocument::KeyNames(const std::string& section) const {
    std::vector<std::string> names;
    if (const TSection* s = Find(section))
        for (const TLine& line : s->Lines)
            if (!line.Key.empty()) names.push_back(line.Key);
    return names;
}

namespace {

bool HasLineBreakOrControl(const std::string& name) {
    for (char c : name)
        if (c == '\r' || c == '\n' || c == '\0') return true;
    return false;
}

}  // namespace

// Blanks around the name would be trimmed by the next Parse, and ']' or a line break would change
// how the header is read back.
bool TIniDocument::IsValidSectionName(const std::string& name) {
    return !name.empty() && Trim(name) == name && name.find(']') == std::string::npos &&
           !HasLineBreakOrControl(name);
}

// These characters would make Parse read the line as a section header, a comment or a different
// key.
bool TIniDocument::IsValidKeyName(const std::string& name) {
    return !name.empty() && Trim(name) == name && name.find('=') == std::string::npos &&
           name.front() != '[' && name.front() != ';' && name.front() != '#' &&
           !HasLineBreakOrControl(name);
}
