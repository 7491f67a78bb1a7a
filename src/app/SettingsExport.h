#pragma once

#include <string>
#include <vector>

#include "common/RegistryDatabase.h"

// The text form of a part of the registry tree, readable and exact:
//
//   ; velmora-tw-settings export
//   [GUIOptions]
//   "NeverWarn"="1"
//   "Count"=dword:42
//   "Blob"=hex:0102ff
//
// A key line names a key relative to the export's root ("[]" is the root itself); characters
// "%", "[", "]" and control characters in it are written as %XX. Names and texts are quoted,
// with \\, \", \r, \n, \t and \xHH escapes. Every key is listed, so empty keys come back too.
struct TExportedKey {
    std::string Path;  // relative to the root, components joined by "\"
    std::vector<std::pair<std::string, TRegValue>> Values;
};

std::string WriteSettingsExport(const std::vector<TExportedKey>& keys);

// Throws EqzException with the line number on the first malformed line.
std::vector<TExportedKey> ParseSettingsExport(const std::string& text);

// The subtree of key (the key itself first, then its keys depth-first), paths relative to root.
std::vector<TExportedKey> CollectSettingsTree(TRegistryDatabase& database, const std::string& root,
                                              const std::string& key);

// Quoting used for names and texts, also in listings.
std::string QuoteSettingsText(const std::string& text);
// The value as shown by the tool: "text" quoted, dword:N or hex:bytes.
std::string FormatSettingsValue(const TRegValue& value);
