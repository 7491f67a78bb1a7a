/*
 * Keeps a TIniDocument in step with a file on disk. Read reloads the text only when the file's
 * stamp (device, inode, size, modification time) differs from the one recorded at the last load.
 * Modify takes the folder lock, reloads, applies the change to a copy, writes the copy with
 * WriteFileAtomically, and only then replaces the cached document and stamp. An empty file name
 * skips the disk and the lock.
 */
#include "common/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

std::string FolderOf(const std::string& fileName) {
    std::string folder = std::filesystem::path(fileName).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string SystemError() {
    return std::strerror(errno);
}

// Holds an exclusive lock on a folder for the life of the scope (nothing for in-memory files).
class TFolderLock {
  public:
    explicit TFolderLock(const std::string& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;  // the write that follows reports the missing folder
        // flock is retried when a signal interrupts it; any other failure lets the scope run
        // without the lock.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~TFolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace

bool TIniFile::TFileStamp::operator==(const TFileStamp& other) const {
    return Exists == other.Exists && Device == other.Device && Inode == other.Inode &&
           Size == other.Size && Modified.tv_sec == other.Modified.tv_sec &&
           Modified.tv_nsec == other.Modified.tv_nsec;
}

TIniFile::TIniFile(const std::string& fileName) : fileName_(fileName) {}

TIniFile::TFileStamp TIniFile::Stamp() const {
    TFileStamp stamp;
    struct stat st {};
    // A missing file gives the default stamp with Exists false, which equals any other
    // missing-file stamp.
    if (::stat(fileName_.c_str(), &st) != 0) return stamp;
    stamp.Exists = true;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    stamp.Modified = st.st_mtim;
    return stamp;
}

void TIniFile::ReloadIfChanged() {
    if (InMemory()) return;
    TFileStamp now = Stamp();
    // everLoaded_ forces the first load even when the file is missing and the default stamps
    // compare equal.
    if (everLoaded_ && now == loaded_) return;
    std::string text;
    if (now.Exists) {
        std::ifstream in(fileName_, std::ios::binary);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
        // The file may have changed while it was read; the next access reads it again.
        if (!(Stamp() == now)) now = TFileStamp{};
    }
    // A missing file parses as an empty document.
    document_ = TIniDocument::Parse(text);
    loaded_ = now;
    everLoaded_ = true;
}

void TIniFile::Read(const std::function<void(const TIniDocument&)>& read) {
    ReloadIfChanged();
    read(document_);
}

void TIniFile::Modify(const std::function<void(TIniDocument&)>& change) {
    if (InMemory()) {
        change(document_);
        return;
    }
    TFolderLock lock(FolderOf(fileName_));
    ReloadIfChanged();
    // The change works on a copy, so a throw from change or Save leaves document_ as it was.
    TIniDocument changed = document_;
    change(changed);
    Save(changed);
    document_ = std::move(changed);
    // The stamp is taken after the rename and still under the lock, so the next Read does not load
    // again the file just written.
    loaded_ = Stamp();
}

void TIniFile::Save(const TIniDocument& document) {
    WriteFileAtomically(fileName_, document.Serialize());
}

void WriteFileAtomically(const std::string& fileName, const std::string& content,
                         mode_t newFileMode) {
    std::string folder = FolderOf(fileName);
    std::string base = std::filesystem::path(fileName).filename().string();
    // The temporary name starts with a dot and lies in the target's folder, so the rename stays on
    // one file system; mkstemp replaces the six X's.
    std::string temp = folder + "/." + base + ".tmp-XXXXXX";
    auto fail = [&](const std::string& what) {
        throw EqzException(Format("Cannot write file <%s>: %s", fileName, what));
    };
    int fd = ::mkstemp(temp.data());
    if (fd < 0) fail(SystemError());
    struct stat st {};
    // An existing file's permission bits, including setuid, setgid and sticky, carry over to the
    // new file; only a new file gets newFileMode.
    mode_t mode = ::stat(fileName.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode;
    bool ok = ::fchmod(fd, mode) == 0;
    size_t written = 0;
    while (ok && written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<size_t>(n);
    }
    // The content is on disk before the rename, so after a crash the file is either the old
    // one or the new one, never a mixture.
    ok = ok && ::fsync(fd) == 0;
    // errno is read here, before close can change it.
    std::string error = ok ? std::string() : SystemError();
    ::close(fd);
    if (ok && ::rename(temp.c_str(), fileName.c_str()) != 0) {
        ok = false;
        error = SystemError();
    }
    // On any failure the temporary file is removed and the target is left untouched.
    if (!ok) {
        ::unlink(temp.c_str());
        fail(error);
    }
}
