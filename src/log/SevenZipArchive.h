#pragma once

#include <string>
#include <vector>

// A password-protected 7z archive made with the 7z program; the one writer of the debug-log
// packing and of the task archives. Files and in-memory texts are collected first; SaveToFile
// stages them under their archive names in a private folder, runs the program there with the
// password on its standard input (never on its command line) and moves the finished archive
// into place (mode 0600), so a failure leaves no archive behind.
class T7zArchive {
  public:
    explicit T7zArchive(std::string sevenZipProgram);

    void SetCompressionLevel(int level);  // 0..9
    void SetPassword(const std::string& password);
    // Adds a copy of the file under a relative name; "/" makes folders in the archive, and
    // "..", absolute names and backslashes are refused.
    void AddFile(const std::string& fileName, const std::string& nameInArchive);
    // Adds the bytes as a file stamped with the current time.
    void AddStream(const std::string& nameInArchive, const std::string& bytes);
    // Writes the archive, replacing a file of that name. Raises EqzException with the
    // program's own text when it fails.
    void SaveToFile(const std::string& archiveFile);

  private:
    struct TEntry {
        std::string Name;
        std::string SourceFile;  // empty for a stream
        std::string Bytes;
    };

    std::string program_;
    int level_ = 5;
    std::string password_;
    std::vector<TEntry> entries_;
};
