#pragma once

#include <optional>
#include <string>
#include <vector>

// The text of an INI file in memory: sections of key=value lines. Section and key names match
// without regard to case; the first of several equal names wins. Lines that are not key=value
// pairs (comments) are kept as they are.
class TIniDocument {
  public:
    static TIniDocument Parse(const std::string& text);
    std::string Serialize() const;

    // The value as a reader of INI files sees it: trimmed, one pair of enclosing quotes removed.
    std::optional<std::string> ReadString(const std::string& section, const std::string& key) const;
    // Writes the value as it is; the caller quotes values that must keep outer blanks.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);
    bool SectionExists(const std::string& section) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(const std::string& section) const;

    // Names that can be written without changing the file's structure.
    static bool IsValidSectionName(const std::string& name);
    static bool IsValidKeyName(const std::string& name);

  private:
    struct TLine {
        std::string Key;    // empty for a kept comment line
        std::string Value;  // the raw value, or the whole comment line
    };
    struct TSection {
        std::string Name;
        std::vector<TLine> Lines;
    };

    TSection* Find(const std::string& section);
    const TSection* Find(const std::string& section) const;

    std::vector<std::string> preamble_;  // lines before the first section
    std::vector<TSection> sections_;
};
