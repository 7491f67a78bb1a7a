#include "scheduler/JobLogTidy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/PrivateFiles.h"

namespace fs = std::filesystem;

namespace {

// "yyyy-mm-dd hh:nn:ss started": the line each start begins with.
bool IsStartLine(const std::string& text, size_t at) {
    static const char kPattern[] = "####-##-## ##:##:## started";  // #: a digit
    for (size_t i = 0; kPattern[i] != '\0'; ++i) {
        if (at + i >= text.size()) return false;
        char c = text[at + i];
        if (kPattern[i] == '#' ? (c < '0' || c > '9') : c != kPattern[i]) return false;
    }
    return true;
}

// Where the newest entry begins; the end of the text when there is none.
size_t NewestEntry(const std::string& text) {
    for (size_t at = text.size(); at-- > 0;)
        if ((at == 0 || text[at - 1] == '\n') && IsStartLine(text, at)) return at;
    return text.size();
}

}  // namespace

void TidyJobLog(int fd, uintmax_t maxBytes, int keep) {
    try {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return;
        std::error_code error;
        fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
        if (error || path.filename() != "job.log") return;
        if ((info.st_mode & 077) != 0) ::fchmod(fd, info.st_mode & 0700);
        if (maxBytes == 0 || keep <= 0 || static_cast<uintmax_t>(info.st_size) <= maxBytes) return;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        if (!in && !in.eof()) return;
        std::string text = read.str();
        size_t newest = NewestEntry(text);
        std::string base = path.string();
        fs::remove(base + "." + std::to_string(keep), error);
        for (int i = keep - 1; i >= 1; --i)
            fs::rename(base + "." + std::to_string(i), base + "." + std::to_string(i + 1), error);
        WritePrivateFile(base + ".1", text.substr(0, newest));
        // The shell appends to the same open file: its "exit code" line lands after this start.
        if (::ftruncate(fd, 0) != 0) return;
        ::lseek(fd, 0, SEEK_SET);  // for a descriptor opened without O_APPEND
        std::string kept = text.substr(newest);
        ssize_t ignored = ::write(fd, kept.data(), kept.size());
        (void)ignored;
    } catch (...) {
        // A job log that cannot be tidied is still written to.
    }
}
