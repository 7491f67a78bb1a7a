#pragma once

#include <map>
#include <memory>
#include <string>

#include "common/IniFile.h"
#include "common/SettingsCustom.h"

// Settings kept in an INI file: the node path becomes the section ("\" replaced by "."), the
// value name the key. Texts are kept on one line (see EncodeIntoOneStr) and quoted when they
// have outer blanks; blobs live in side files named <32 hex digits>.blob in the file's folder.
// An empty file name keeps everything in memory. Reading and writing never raise.
class TqzSettingsINI : public TqzCustomSettings {
  public:
    // What a failed write does: stores of preferences ignore it (the value stays as it was);
    // stores whose every value matters, like a task's parameters, raise it.
    enum class TWriteFailure { Ignore, Raise };
    TqzSettingsINI(const std::string& fileName, const std::string& topNodeName,
                   TWriteFailure writeFailure = TWriteFailure::Ignore);

    void SetValue(const std::string& path, const TVariant& value) override;
    TVariant GetValue(const std::string& path, const TVariant& defaultValue) override;
    std::vector<std::string> GetValueNames(const std::string& nodePath) override;
    std::vector<std::string> GetChildNodes(const std::string& nodePath) override;
    void DeleteNode(const std::string& nodePath) override;
    void DeleteValue(const std::string& valuePath) override;

    // The file behind the store; empty when it lives only in memory.
    std::string FileName() const;

  protected:
    // Makes the INI file object: an empty name, or a file that cannot be created, gives an
    // INI kept only in memory.
    virtual std::unique_ptr<TIniFile> CreateHolder(const std::string& fileName);

    void SetBlob(const std::string& path, const std::optional<TBytes>& value) override;
    std::optional<TBytes> GetBlob(const std::string& path) override;

  private:
    TIniFile& Ini();
    std::string SectionOf(const std::string& nodePath) const;  // of top node + node path
    bool SplitValuePath(const std::string& path, std::string& section, std::string& key) const;
    std::string BlobFilePath(const std::string& blobName) const;
    void RemoveBlob(const std::string& blobName);
    void EraseSectionWithBlobs(TIniDocument& doc, const std::string& section);

    std::string fileName_;
    TWriteFailure writeFailure_;
    std::unique_ptr<TIniFile> ini_;
    std::map<std::string, TBytes> memoryBlobs_;  // side files of an in-memory INI
};

// "&" becomes "&038", a carriage return "&013", a line feed "&010", so a text of several
// lines fits one INI line and any text reads back unchanged.
std::string EncodeIntoOneStr(const std::string& text);
std::string DecodeFromOneStr(const std::string& text);

// True for the name of a blob side file: exactly 37 characters ending in ".blob" (any case)
// with no folder part.
bool IsBlobFileName(const std::string& text);
