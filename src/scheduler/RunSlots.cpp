#include "scheduler/RunSlots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace fs = std::filesystem;

namespace {

// How often a waiting run looks whether the run before it, or a slot, has gone. Short enough
// that handing a slot on costs little beside a run that connects to two services.
constexpr auto kPollInterval = std::chrono::milliseconds(40);

// A file descriptor closed with the object.
class TFd {
  public:
    TFd() = default;
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TFd& operator=(TFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

std::string SystemError(int error) {
    return std::strerror(error);
}

void MakeFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw EqzException(Format("Cannot create the run slot folder %s: %s", folder,
                                  ec ? ec.message() : std::string("not a folder")));
}

// flock without waiting; false when another holder keeps a conflicting lock.
bool TryLock(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    throw EqzException(Format("Cannot lock a run slot file: %s", SystemError(errno)));
}

void LockWaiting(int fd, int operation, const std::string& file) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw EqzException(Format("Cannot lock %s: %s", file, SystemError(errno)));
}

TFd OpenFile(const std::string& file, int flags) {
    int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw EqzException(Format("Cannot open %s: %s", file, SystemError(errno)));
    return TFd(fd);
}

// Ticket names are numbers of fixed width, so names sort like numbers.
std::string TicketName(uint64_t number) {
    return Format("%020llu", static_cast<unsigned long long>(number));
}

std::optional<uint64_t> TicketNumber(const std::string& name) {
    auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (name.size() != 20 || !std::all_of(name.begin(), name.end(), digit)) return {};
    return std::stoull(name);
}

// The ticket numbers present in the queue (of live and dead runs alike), ascending.
std::vector<uint64_t> Tickets(const std::string& queue) {
    std::vector<uint64_t> numbers;
    std::error_code ec;
    for (fs::directory_iterator it(queue, ec), end; !ec && it != end; it.increment(ec))
        if (auto number = TicketNumber(it->path().filename().string())) numbers.push_back(*number);
    if (ec) throw EqzException(Format("Cannot list the run queue %s: %s", queue, ec.message()));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// One waiting run's place in the queue: its ticket file, locked while it waits.
class TTicket {
  public:
    // Draws the next number and puts the locked ticket into the queue. Both happen under the
    // queue's own lock, so a ticket is visible before any later number is drawn: a run never
    // misses one that arrived before it.
    TTicket(const std::string& folder, const std::string& queue, const std::string& text)
        : queue_(queue) {
        std::string entryLock = (fs::path(folder) / "queue.lock").string();
        TFd entry = OpenFile(entryLock, O_RDWR | O_CREAT);
        LockWaiting(entry.Get(), LOCK_EX, entryLock);
        std::vector<uint64_t> present = Tickets(queue);
        number_ = present.empty() ? 1 : present.back() + 1;
        std::string draft = (fs::path(queue) / Format(".new-%d", int(::getpid()))).string();
        fd_ = OpenFile(draft, O_RDWR | O_CREAT | O_TRUNC);
        if (!TryLock(fd_.Get(), LOCK_EX))
            throw EqzException(Format("Cannot lock the new run ticket %s", draft));
        // The text is only for people; a ticket without it still holds the place.
        std::string line = text + "\n";
        [[maybe_unused]] ssize_t written = ::write(fd_.Get(), line.data(), line.size());
        path_ = (fs::path(queue) / TicketName(number_)).string();
        if (::rename(draft.c_str(), path_.c_str()) != 0) {
            int error = errno;
            ::unlink(draft.c_str());
            throw EqzException(
                Format("Cannot enter the run queue %s: %s", queue, SystemError(error)));
        }
    }
    ~TTicket() { Leave(); }
    TTicket(const TTicket&) = delete;
    TTicket& operator=(const TTicket&) = delete;

    // Removed before it is unlocked, so no run sees a free ticket that is still listed.
    void Leave() {
        if (!fd_) return;
        ::unlink(path_.c_str());
        fd_.Reset();
    }

    // The ticket of the nearest run before this one that still waits; empty when this run
    // is first in line. Tickets of runs that are gone are removed on the way.
    TFd LivePredecessor() const {
        std::vector<uint64_t> numbers = Tickets(queue_);
        for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
            if (*it >= number_) continue;
            std::string path = (fs::path(queue_) / TicketName(*it)).string();
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) continue;  // left meanwhile
            TFd ticket(fd);
            if (!TryLock(ticket.Get(), LOCK_SH)) return ticket;
            // Its run is gone. The number cannot come back while this later ticket exists.
            ::unlink(path.c_str());
        }
        return TFd();
    }

  private:
    std::string queue_;
    std::string path_;
    uint64_t number_ = 0;
    TFd fd_;
};

// The marker of a waiting run: created and locked while it waits.
class TWaitMarker {
  public:
    explicit TWaitMarker(const std::string& file) : file_(file) {
        if (file_.empty()) return;
        fd_ = OpenFile(file_, O_RDWR | O_CREAT | O_TRUNC);
        if (!TryLock(fd_.Get(), LOCK_EX)) fd_.Reset();
    }
    ~TWaitMarker() {
        if (fd_) ::unlink(file_.c_str());
    }

  private:
    std::string file_;
    TFd fd_;
};

std::optional<TRunSlot> TryTakeSlot(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
        TTaskFileLock lock;
        if (lock.TryAcquire((fs::path(folder) / Format("slot-%d", i)).string(),
                            TTaskFileLock::TMode::Exclusive))
            return TRunSlot(std::move(lock), i);
    }
    return std::nullopt;
}

}  // namespace

TRunSlots::TRunSlots(std::string folder, int count)
    : folder_(std::move(folder)), queue_((fs::path(folder_) / "queue").string()), count_(count) {
    if (count_ < 1) throw EqzException(Format("Invalid number of run slots: %d", count_));
    MakeFolder(folder_);
    MakeFolder(queue_);
}

std::optional<TRunSlot> TRunSlots::Acquire(const std::string& ticketText,
                                           const std::string& waitMarker,
                                           std::chrono::steady_clock::duration waitLimit,
                                           const std::function<void()>& onWait) const {
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    TTicket ticket(folder_, queue_, ticketText);
    std::optional<TWaitMarker> marker;
    TFd predecessor;
    bool first = false;  // once first in line, always: later runs draw higher numbers
    for (;;) {
        if (predecessor && TryLock(predecessor.Get(), LOCK_SH))
            predecessor.Reset();  // that run got its slot, gave up or died
        if (!first && !predecessor) {
            predecessor = ticket.LivePredecessor();
            first = !predecessor;
        }
        if (first) {
            if (auto slot = TryTakeSlot(folder_, count_)) return slot;
        }
        if (!marker) {
            marker.emplace(waitMarker);
            if (onWait) onWait();
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::nullopt;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
    }
}

int TRunSlots::Taken() const {
    int taken = 0;
    for (int i = 0; i < count_; ++i) {
        std::string file = (fs::path(folder_) / Format("slot-%d", i)).string();
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        TFd slot(fd);
        if (!TryLock(slot.Get(), LOCK_SH)) ++taken;
    }
    return taken;
}

std::string RunSlotWaitMarker(const std::string& runFolder) {
    return (fs::path(runFolder) / "waiting-for-slot").string();
}

bool RunWaitsForSlot(const std::string& runFolder) {
    int fd = ::open(RunSlotWaitMarker(runFolder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    TFd marker(fd);
    try {
        return !TryLock(marker.Get(), LOCK_SH);
    } catch (const EqzException&) {
        return false;
    }
}
