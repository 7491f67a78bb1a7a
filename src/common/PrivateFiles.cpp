/*
 * Creates folders and files with owner-only modes by calling the POSIX functions directly instead
 * of the stream defaults. WritePrivateFile opens its file through OpenPrivateFile.
 * CopyToPrivateFile reads the whole source into memory and hands it to WritePrivateFile. Every
 * failure reaches the caller as an EqzException built by Fail, which names the file and gives the
 * strerror text.
 */
#include "common/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& name, int error) {
    throw EqzException(Format("Cannot %s <%s>: %s", what, name, std::strerror(error)));
}

}  // namespace

void CreatePrivateFolders(const std::string& folder) {
    fs::path path(folder);
    std::error_code error;
    while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    // Recursion ends at a folder that exists, or at the empty parent of a relative path.
    if (path.empty() || fs::is_directory(path, error)) return;
    // Parents are created first so that each mkdir finds its parent folder.
    CreatePrivateFolders(path.parent_path().string());
    // EEXIST is accepted, so a folder another process created in the meantime is not an error.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("create folder", path.string(), errno);
}

std::FILE* OpenPrivateFile(const std::string& fileName, const char* mode) {
    // Only the first character of mode is looked at: 'a' appends and anything else truncates.
    bool append = mode[0] == 'a';
    int fd = ::open(fileName.c_str(),
                    O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Only a file owned by the effective user whose mode has group or other bits is narrowed: 0644
    // becomes 0600.
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::fchmod(fd, info.st_mode & 0700);
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        // Closing fd could change errno, so the fdopen error is saved and restored for the caller.
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

void WritePrivateFile(const std::string& fileName, const std::string& bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenPrivateFile(fileName, "wb"),
                                                         &std::fclose);
    if (!file) Fail("write", fileName, errno);
    // Reset so that a short write that sets no errno is reported as EIO.
    errno = 0;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                   std::fflush(file.get()) == 0;
    int error = errno != 0 ? errno : EIO;
    // fclose always runs, because release hands it the stream. Its failure, which can reveal a
    // delayed write error, replaces the error only when the writes themselves succeeded.
    if (std::fclose(file.release()) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) Fail("write", fileName, error);
}

void CopyToPrivateFile(const std::string& source, const std::string& target) {
    std::ifstream in(source, std::ios::binary);
    // errno may still be zero when the stream fails to open; ENOENT is reported then.
    if (!in) Fail("read", source, errno != 0 ? errno : ENOENT);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) Fail("read", source, EIO);
    WritePrivateFile(target, bytes);
}
