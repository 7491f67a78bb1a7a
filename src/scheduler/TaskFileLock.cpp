/*
 * Holds a non-blocking flock on a lock file through one owned descriptor. TryAcquire opens and
 * locks the file, and Release closes the descriptor, which drops the lock. The move operations
 * hand the descriptor over and leave -1 behind, so only one object ever closes it.
 */
#include "scheduler/TaskFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

TTaskFileLock::~TTaskFileLock() {
    Release();
}

TTaskFileLock::TTaskFileLock(TTaskFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TTaskFileLock& TTaskFileLock::operator=(TTaskFileLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool TTaskFileLock::TryAcquire(const std::string& fileName, TMode mode) {
    Release();
    // O_NOFOLLOW refuses a symlink at the lock path, and O_CLOEXEC keeps child processes from
    // inheriting the descriptor and, with it, the lock.
    int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw EqzException(Format("Cannot open lock file %s: %s", fileName, std::strerror(errno)));
    int operation = (mode == TMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;
        throw EqzException(Format("Cannot lock file %s: %s", fileName, std::strerror(error)));
    }
    fd_ = fd;
    return true;
}

void TTaskFileLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
