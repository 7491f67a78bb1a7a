/*
 * Stores settings in an INI document held by a TIniFile made on first use: each value path becomes
 * a section, built from the top node and the node path, and a key. Texts go in through
 * EncodeIntoOneStr and QuoteIfNeeded and come out through DecodeFromOneStr and ConvertStoredText.
 * For a blob the INI keeps only a side-file name, and the bytes go to a file beside it or, for an
 * in-memory INI, to memoryBlobs_. Every public call takes the shared re-entrant lock, so SetValue
 * may call SetBlob and Modify callbacks may call RemoveBlob. A failed write is raised or swallowed
 * as writeFailure_ says.
 */
#include "common/SettingsINI.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/Exceptions.h"
#include "common/Guid.h"
#include "common/PathHelpers.h"
#include "common/TextUtils.h"

namespace {

// The unit name passed to QZ_ASSERT by the writers below.
constexpr const char* kUnit = "qzSettings";

// Returns false only when the file cannot be opened; an empty file gives an empty TBytes and true.
bool ReadWholeFile(const std::string& fileName, TBytes& bytes) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    bytes.assign(text.begin(), text.end());
    return true;
}

// Quotes a text whose outer blanks or outer quotes a reader of INI files would strip.
std::string QuoteIfNeeded(const std::string& text) {
    // Example: 'a b' has matching outer quotes and "a " has a trailing blank, so both get wrapped
    // in double quotes; "'a" has unlike ends and stays as it is.
    bool outerQuotes = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
                       text.back() == text.front();
    if (Trim(text) != text || outerQuotes) return "\"" + text + "\"";
    return text;
}

}  // namespace

// Example: "a&b", a line feed and "c" become "a&038b&010c". Because every & is encoded, a text
// already holding "&013" becomes "&038013" and decodes back to "&013" rather than to a carriage
// return.
std::string EncodeIntoOneStr(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                result += "&038";
                break;
            case '\r':
                result += "&013";
                break;
            case '\n':
                result += "&010";
                break;
            default:
                result += c;
        }
    }
    return result;
}

std::string DecodeFromOneStr(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The size test makes sure three characters follow the &; an & with no known code after
        // it, or too near the end, is copied as it is.
        if (text[i] == '&' && i + 4 <= text.size()) {
            std::string_view code(text.data() + i + 1, 3);
            char decoded = code == "013" ? '\r' : code == "010" ? '\n' : code == "038" ? '&' : 0;
            if (decoded != 0) {
                result += decoded;
                // Skips the three code characters; the loop's ++i then steps past the last one.
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

bool IsBlobFileName(const std::string& text) {
    return text.size() == 37 && FinishesWith(text, ".blob") &&
           text.find_first_of("/\\:") == std::string::npos && text.find('\0') == std::string::npos;
}

TqzSettingsINI::TqzSettingsINI(const std::string& fileName, const std::string& topNodeName,
                               TWriteFailure writeFailure)
    : TqzCustomSettings(topNodeName), fileName_(fileName), writeFailure_(writeFailure) {}

std::unique_ptr<TIniFile> TqzSettingsINI::CreateHolder(const std::string& fileName) {
    if (fileName.empty()) return std::make_unique<TIniFile>(std::string());
    std::error_code error;
    // A missing file is created empty, readable and writable by its owner only (0600), before
    // TIniFile opens it; an existing file is left untouched. With Ignore, a file that cannot be
    // created gives an in-memory INI, so later values live only in memory.
    if (!std::filesystem::exists(fileName, error)) {
        int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (writeFailure_ == TWriteFailure::Raise)
                throw EqzException(
                    Format("Cannot create file <%s>: %s", fileName, std::strerror(errno)));
            return std::make_unique<TIniFile>(std::string());
        }
        ::close(fd);
    }
    return std::make_unique<TIniFile>(fileName);
}

TIniFile& TqzSettingsINI::Ini() {
    // The file is created only when a value is first read or written, not when the store is
    // constructed.
    if (!ini_) ini_ = CreateHolder(fileName_);
    return *ini_;
}

std::string TqzSettingsINI::FileName() const {
    // Before the first access this is the name given; after it, the holder's name, next to which
    // BlobFilePath puts side files.
    return ini_ ? ini_->FileName() : fileName_;
}

std::string TqzSettingsINI::SectionOf(const std::string& nodePath) const {
    // Example: top node "App" and node path "\Forms\Main" give "App.Forms.Main"; doubled
    // backslashes add no empty parts.
    return JoinStrings(SplitSettingsPath(TopNodeName() + nodePath), ".");
}

bool TqzSettingsINI::SplitValuePath(const std::string& path, std::string& section,
                                    std::string& key) const {
    std::string node = path;
    key = GetPrevStrValue(node, "\\");
    section = SectionOf(node);
    // False when either name is not valid in an INI: readers then give the default or no blob, and
    // SetValue and SetBlob assert on it.
    return TIniDocument::IsValidSectionName(section) && TIniDocument::IsValidKeyName(key);
}

std::string TqzSettingsINI::BlobFilePath(const std::string& blobName) const {
    // For an empty file name the parent path is empty, so the bare blob name results.
    std::filesystem::path folder = std::filesystem::path(FileName()).parent_path();
    return (folder / blobName).string();
}

void TqzSettingsINI::SetValue(const std::string& path, const TVariant& value) {
    TGuard guard(Mutex());
    try {
        // Blob values go to SetBlob, so only a side-file name ever reaches the INI.
        if (value.Kind() == TVariantKind::Blob) {
            SetBlob(path, value.AsBytes());
            return;
        }
        std::string section, key;
        QZ_ASSERT(kUnit, SplitValuePath(path, section, key));
        // Encoding comes before quoting, so the quote test looks at the text as it will be stored.
        std::string text = QuoteIfNeeded(EncodeIntoOneStr(value.AsText()));
        Ini().Modify([&](TIniDocument& doc) { doc.WriteString(section, key, text); });
    } catch (const std::exception&) {
        if (writeFailure_ == TWriteFailure::Raise) throw;
        // Writing to an INI store never raises.
    }
}

TVariant TqzSettingsINI::GetValue(const std::string& path, const TVariant& defaultValue) {
    TGuard guard(Mutex());
    try {
        if (defaultValue.Kind() == TVariantKind::Blob) {
            std::optional<TBytes> blob = GetBlob(path);
            return blob ? TVariant(std::move(*blob)) : defaultValue;
        }
        std::string section, key;
        // An invalid section or key reads as the default instead of raising.
        if (!SplitValuePath(path, section, key)) return defaultValue;
        std::optional<std::string> stored;
        Ini().Read([&](const TIniDocument& doc) { stored = doc.ReadString(section, key); });
        // A missing key reads as the empty text, which ConvertStoredText turns into the default.
        return ConvertStoredText(DecodeFromOneStr(stored.value_or("")), defaultValue);
    } catch (const std::exception&) {
        // Any failure while reading gives the default, so reads never raise.
        return defaultValue;
    }
}

void TqzSettingsINI::SetBlob(const std::string& path, const std::optional<TBytes>& value) {
    TGuard guard(Mutex());
    try {
        std::string section, key;
        QZ_ASSERT(kUnit, SplitValuePath(path, section, key));
        TIniFile& ini = Ini();
        ini.Modify([&](TIniDocument& doc) {
            std::string name = doc.ReadString(section, key).value_or("");
            // An existing blob name is reused, so a rewrite replaces the same side file; otherwise
            // a new unique ID names a new one.
            if (!IsBlobFileName(name)) name = GetUniqueID() + ".blob";
            if (ini.InMemory()) {
                // Map keys are upper-cased, so a name read back in another case still finds its
                // bytes.
                if (value)
                    memoryBlobs_[UpperCase(name)] = *value;
                else
                    memoryBlobs_.erase(UpperCase(name));
            } else if (value) {
                std::string content(value->begin(), value->end());
                // The side file is written before the key is pointed at it.
                WriteFileAtomically(BlobFilePath(name), content);
            } else {
                // This overload raises on a real failure but only returns false for a file already
                // gone, and the outer catch decides what a failure does.
                std::filesystem::remove(BlobFilePath(name));
            }
            // Setting no blob keeps the key with an empty text, which IsBlobFileName rejects, so
            // GetBlob reads it as none.
            doc.WriteString(section, key, value ? name : std::string());
        });
    } catch (const std::exception&) {
        if (writeFailure_ == TWriteFailure::Raise) throw;
        // Writing to an INI store never raises.
    }
}

std::optional<TBytes> TqzSettingsINI::GetBlob(const std::string& path) {
    TGuard guard(Mutex());
    try {
        std::string section, key;
        if (!SplitValuePath(path, section, key)) return std::nullopt;
        std::string name;
        Ini().Read(
            [&](const TIniDocument& doc) { name = doc.ReadString(section, key).value_or(""); });
        // A plain text or an empty value is not a blob name, so it reads as no blob.
        if (!IsBlobFileName(name)) return std::nullopt;
        if (Ini().InMemory()) {
            auto it = memoryBlobs_.find(UpperCase(name));
            if (it == memoryBlobs_.end()) return std::nullopt;
            return it->second;
        }
        TBytes bytes;
        // A side file that is gone or cannot be opened reads as no blob.
        if (!ReadWholeFile(BlobFilePath(name), bytes)) return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> TqzSettingsINI::GetValueNames(const std::string& nodePath) {
    TGuard guard(Mutex());
    std::vector<std::string> names;
    try {
        std::string section = SectionOf(nodePath);
        Ini().Read([&](const TIniDocument& doc) { names = doc.KeyNames(section); });
    } catch (const std::exception&) {
    }
    return names;
}

std::vector<std::string> TqzSettingsINI::GetChildNodes(const std::string& nodePath) {
    TGuard guard(Mutex());
    std::vector<std::string> children;
    try {
        std::string section = SectionOf(nodePath);
        std::string prefix = section.empty() ? std::string() : section + ".";
        std::set<std::string> seen;  // upper-cased: each child once
        Ini().Read([&](const TIniDocument& doc) {
            for (const std::string& name : doc.SectionNames()) {
                // Example: for section App.Forms, the sections App.Forms.Main, App.Forms.Main.Grid
                // and App.Forms.Edit give Main once and Edit; deeper sections still name their
                // first part.
                if (!StartsWith(name, prefix)) continue;
                std::string rest = name.substr(prefix.size());
                std::string child = prefix.empty() ? rest : GetNextStrValue(rest, ".");
                if (child.empty() || !seen.insert(UpperCase(child)).second) continue;
                children.push_back(child);
            }
        });
    } catch (const std::exception&) {
    }
    return children;
}

void TqzSettingsINI::RemoveBlob(const std::string& blobName) {
    if (Ini().InMemory()) {
        memoryBlobs_.erase(UpperCase(blobName));
    } else {
        std::error_code ignored;
        // The error_code overload keeps a missing or stuck side file from stopping the erase of
        // its section or key.
        std::filesystem::remove(BlobFilePath(blobName), ignored);
    }
}

// Side files are removed before the section goes, so no blob named in it is left on disk or in
// memory.
void TqzSettingsINI::EraseSectionWithBlobs(TIniDocument& doc, const std::string& section) {
    for (const std::string& key : doc.KeyNames(section)) {
        std::string text = doc.ReadString(section, key).value_or("");
        if (IsBlobFileName(text)) RemoveBlob(text);
    }
    doc.EraseSection(section);
}

void TqzSettingsINI::DeleteNode(const std::string& nodePath) {
    TGuard guard(Mutex());
    try {
        std::string section = SectionOf(nodePath);
        // The trailing dot keeps App.FormsOld out when App.Forms is deleted; an empty section
        // gives an empty prefix, so every section is erased.
        std::string prefix = section.empty() ? std::string() : section + ".";
        Ini().Modify([&](TIniDocument& doc) {
            // The node's own section and every section below it, whatever its depth.
            for (const std::string& name : doc.SectionNames())
                if (SameText(name, section) || StartsWith(name, prefix))
                    EraseSectionWithBlobs(doc, name);
        });
    } catch (const std::exception&) {
        if (writeFailure_ == TWriteFailure::Raise) throw;
    }
}

void TqzSettingsINI::DeleteValue(const std::string& valuePath) {
    TGuard guard(Mutex());
    try {
        std::string section, key;
        // An invalid path has nothing to delete, so the call returns quietly.
        if (!SplitValuePath(valuePath, section, key)) return;
        Ini().Modify([&](TIniDocument& doc) {
            // A blob's side file goes with its value.
            std::string text = doc.ReadString(section, key).value_or("");
            if (IsBlobFileName(text)) RemoveBlob(text);
            doc.DeleteKey(section, key);
        });
    } catch (const std::exception&) {
        if (writeFailure_ == TWriteFailure::Raise) throw;
    }
}
