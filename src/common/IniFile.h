#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>

#include "common/IniDocument.h"

// An INI file on disk, or only in memory when the file name is empty.
//
// Reads see the file as it is now: the text is read again whenever the file's inode, size or
// modification time changed since it was last read, so a change made by another process is
// seen. Every change is written at once and whole: a temporary file in the same folder is
// written, flushed to disk and renamed over the file, so a reader never sees half a file.
// Changes hold an exclusive lock on the folder while they read, change and write the file, so
// two processes changing one file do not lose each other's changes.
class TIniFile {
  public:
    explicit TIniFile(const std::string& fileName);

    const std::string& FileName() const { return fileName_; }
    bool InMemory() const { return fileName_.empty(); }

    // Calls read with the current text of the file.
    void Read(const std::function<void(const TIniDocument&)>& read);
    // Calls change with the current text and writes the result; throws EqzException when the
    // file cannot be written (the text in memory then stays as it was before).
    void Modify(const std::function<void(TIniDocument&)>& change);

  private:
    struct TFileStamp {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        timespec Modified{};
        bool operator==(const TFileStamp& other) const;
    };

    TFileStamp Stamp() const;
    void ReloadIfChanged();
    void Save(const TIniDocument& document);

    std::string fileName_;
    TIniDocument document_;
    TFileStamp loaded_;
    bool everLoaded_ = false;
};

// Writes a whole file atomically: a temporary file in the same folder, flushed, then renamed
// over the target. New files get the given mode; an existing file keeps its own.
// Throws EqzException naming the file on failure.
void WriteFileAtomically(const std::string& fileName, const std::string& content,
                         mode_t newFileMode = 0600);
