#pragma once

#include <string>

// An advisory lock (flock) on a file of its own. Locks belong to the open file, so they go
// away when the holder closes it or dies, and renaming other files never affects them.
class TTaskFileLock {
  public:
    enum class TMode { Shared, Exclusive };

    TTaskFileLock() = default;
    ~TTaskFileLock();
    TTaskFileLock(TTaskFileLock&& other) noexcept;
    TTaskFileLock& operator=(TTaskFileLock&& other) noexcept;
    TTaskFileLock(const TTaskFileLock&) = delete;
    TTaskFileLock& operator=(const TTaskFileLock&) = delete;

    // Opens (creating when missing) the lock file and takes the lock without waiting.
    // False when another holder keeps a conflicting lock; throws EqzException naming the file
    // when it cannot be opened.
    bool TryAcquire(const std::string& fileName, TMode mode);
    void Release();
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};
