#include "scheduler/TaskArchive.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/AppConfig.h"
#include "common/Exceptions.h"
#include "common/Redirection.h"
#include "common/TextUtils.h"

namespace fs = std::filesystem;

namespace {

// A folder removed with everything in it when the object goes.
class TStagingFolder {
  public:
    explicit TStagingFolder(const fs::path& near) {
        std::string pattern = (near / ".pack-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data()))
            throw EqzException(
                Format("Cannot create folder %s: %s", pattern, std::strerror(errno)));
        path_ = name.data();
    }
    ~TStagingFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

void Stage(const TArchiveEntry& entry, const fs::path& staging) {
    fs::path target = (staging / entry.NameInArchive).lexically_normal();
    std::string inside = (staging / "").lexically_normal().string();
    if (entry.NameInArchive.empty() || fs::path(entry.NameInArchive).is_absolute() ||
        target.string().rfind(inside, 0) != 0 || target.string() == inside)
        throw EqzException(Format("Invalid name in archive: \"%s\"", entry.NameInArchive));
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (!ec) fs::create_hard_link(entry.Path, target, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(entry.Path, target, ec);
    }
    if (ec) throw EqzException(Format("Cannot pack file %s: %s", entry.Path, ec.message()));
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

void Write7zArchive(const std::string& sevenZipProgram, const std::string& password,
                    const std::string& archiveFile, const std::vector<TArchiveEntry>& entries) {
    if (password.empty()) throw EqzException("The archive password is empty");
    fs::path archive = fs::absolute(archiveFile);
    TStagingFolder staging(archive.parent_path());
    std::vector<std::string> args{sevenZipProgram, "a",  "-t7z", "-mx=5",         "-p",
                                  "-bd",           "-y", "--",   archive.string()};
    for (const auto& entry : entries) {
        Stage(entry, staging.Path());
        args.push_back(entry.NameInArchive);
    }
    fs::path output = staging.Path() / ".7z-output";
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        throw EqzException(Format("Cannot start %s: %s", sevenZipProgram, std::strerror(errno)));
    pid_t child = ::fork();
    if (child < 0) {
        int error = errno;
        ::close(input[0]);
        ::close(input[1]);
        throw EqzException(Format("Cannot start %s: %s", sevenZipProgram, std::strerror(error)));
    }
    if (child == 0) {
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(input[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 ||
            ::chdir(staging.Path().c_str()) != 0)
            ::_exit(126);
        ::execv(sevenZipProgram.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    // The program asks for the password and then for its confirmation.
    std::string answers = password + "\n" + password + "\n";
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    size_t written = 0;
    while (written < answers.size()) {
        ssize_t n = ::write(input[1], answers.data() + written, answers.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::close(input[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string text = Trim(ReadText(output));
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            text = Format("cannot run %s", sevenZipProgram);
        std::error_code ec;
        fs::remove(archive, ec);
        throw EqzException(Format("Cannot pack %s: %s", archive.string(), text));
    }
}

TArchiveWriter DefaultArchiveWriter() {
    return [](const std::string& archiveFile, const std::vector<TArchiveEntry>& entries) {
        Write7zArchive(Redirection()->GetFilename("SevenZipDll"), GetAppConfig().ArchivePassword,
                       archiveFile, entries);
    };
}
