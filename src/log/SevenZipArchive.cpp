/*
 * Collects file and in-memory entries, then builds the archive in one pass. SaveToFile makes a
 * temporary staging folder and places every entry under its archive name in a content subfolder,
 * by hard link, by copy or by writing its bytes. It then runs the 7z program there with relative
 * names and the password on standard input, and copies the result next to the target as ".partial"
 * before renaming it over the target. Names are checked when they are added and duplicates when
 * they are staged; the staging folder is removed when SaveToFile returns or throws.
 */
#include "log/SevenZipArchive.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/Exceptions.h"
#include "common/PrivateFiles.h"
#include "common/TextUtils.h"
#include "log/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

// A private folder under the system's temporary folder, removed with everything in it.
class TStagingFolder {
  public:
    TStagingFolder() {
        std::string pattern = (fs::temp_directory_path() / "velmora-pack-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself and creates the folder with owner-only
        // permissions, which is why the pattern is passed through data().
        if (::mkdtemp(pattern.data()) == nullptr)
            throw EqzException("Cannot create a temporary folder for packing");
        path_ = pattern;
    }
    // Errors are ignored because a destructor must not throw.
    ~TStagingFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

void CheckName(const std::string& name) {
    // Refuses an empty name, a leading '-' that the program would read as a switch, and any
    // backslash. Every segment between '/' characters must also be non-empty and must not be "."
    // or "..".
    bool valid = !name.empty() && name[0] != '-' && name.find('\\') == std::string::npos;
    for (const std::string& part : SplitString(name, '/'))
        valid = valid && !part.empty() && part != "." && part != "..";
    if (!valid) throw EqzException(Format("Invalid name in archive: \"%s\"", name));
}

}  // namespace

T7zArchive::T7zArchive(std::string sevenZipProgram) : program_(std::move(sevenZipProgram)) {}

void T7zArchive::SetCompressionLevel(int level) {
    QZ_ASSERT("zqdSendMailLoggerView", level >= 0 && level <= 9);
    level_ = level;
}

void T7zArchive::SetPassword(const std::string& password) {
    // The program reads the password as one line.
    if (password.find_first_of("\r\n") != std::string::npos)
        throw EqzException("The archive password cannot contain a line break");
    password_ = password;
}

void T7zArchive::AddFile(const std::string& fileName, const std::string& nameInArchive) {
    CheckName(nameInArchive);
    entries_.push_back(TEntry{nameInArchive, fileName, {}});
}

void T7zArchive::AddStream(const std::string& nameInArchive, const std::string& bytes) {
    CheckName(nameInArchive);
    entries_.push_back(TEntry{nameInArchive, {}, bytes});
}

void T7zArchive::SaveToFile(const std::string& archiveFile) {
    TStagingFolder staging;
    fs::path content = staging.Path() / "content";
    fs::create_directory(content);
    std::vector<std::string> args{program_, "a", "-t7z", Format("-mx=%d", level_), "-bd", "-y"};
    if (!password_.empty()) args.push_back("-p");  // read from standard input
    args.push_back("--");
    // The program first writes the archive inside the staging folder, not at the target.
    args.push_back((staging.Path() / "archive.7z").string());
    for (const auto& entry : entries_) {
        fs::path target = content / entry.Name;
        // A name added twice raises here, before the program is run.
        if (fs::exists(target)) throw EqzException("Duplicate name in archive: " + entry.Name);
        CreatePrivateFolders(target.parent_path().string());
        if (entry.SourceFile.empty()) {
            std::ofstream out(target, std::ios::binary);
            out.write(entry.Bytes.data(), static_cast<std::streamsize>(entry.Bytes.size()));
            if (!out) throw EqzException("Cannot stage " + entry.Name + " for packing");
        } else {
            // A link costs nothing where the staging folder shares the file system.
            std::error_code error;
            // A hard link fails across file systems; in that case the error is cleared and a copy
            // is tried instead.
            fs::create_hard_link(entry.SourceFile, target, error);
            if (error) {
                error.clear();
                fs::copy_file(entry.SourceFile, target, error);
            }
            if (error)
                throw EqzException(Format("Cannot pack %s: %s", entry.SourceFile, error.message()));
        }
        // The names are relative because the program runs in the content folder, so the archive
        // keeps the folder structure given by the names.
        args.push_back(entry.Name);
    }

    // Some versions of the program ask for the password a second time to confirm it.
    TChildProcessResult result = RunChildProcess(
        args, password_.empty() ? "" : password_ + "\n" + password_ + "\n", content);
    // A non-zero exit raises before anything is written at the target, so an existing file of that
    // name is left as it was.
    if (result.ExitCode != 0)
        throw EqzException(Format("Packing failed (%s, exit code %d): %s", program_,
                                  result.ExitCode, Trim(result.Output)));

    // The copy goes to <target>.partial and is then renamed, so the target never holds a
    // half-written archive.
    fs::path target(archiveFile);
    fs::path partial = target;
    partial += ".partial";
    std::error_code error;
    try {
        CopyToPrivateFile((staging.Path() / "archive.7z").string(), partial.string());
        fs::rename(partial, target, error);
    } catch (const EqzException& e) {
        error = std::make_error_code(std::errc::io_error);
        fs::remove(partial, error);
        throw EqzException(Format("Cannot save the archive %s: %s", archiveFile, e.Message()));
    }
    // A failed rename leaves the target untouched and removes the partial copy.
    if (error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw EqzException(Format("Cannot save the archive %s: %s", archiveFile, error.message()));
    }
}
