#include "scheduler/RunSlots.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace fs = std::filesystem;

namespace {

// The first in line looks again this often even when no slot file was closed: a safety net
// for folders whose closings the kernel does not report (inotify missing or out of watches).
constexpr int kRecheckWithWatchMs = 10'000;
constexpr int kRecheckWithoutWatchMs = 500;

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

// flock that waits; false when a signal (the wait's alarm) ended the wait.
bool LockInterruptibly(int fd, int operation, const std::string& file) {
    if (::flock(fd, operation) == 0) return true;
    if (errno == EINTR) return false;
    throw EqzException(Format("Cannot lock %s: %s", file, SystemError(errno)));
}

void LockWaiting(int fd, int operation, const std::string& file) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw EqzException(Format("Cannot lock %s: %s", file, SystemError(errno)));
}

TUniqueFd OpenFile(const std::string& file, int flags) {
    int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw EqzException(Format("Cannot open %s: %s", file, SystemError(errno)));
    return TUniqueFd(fd);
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

// "slot-<n>" names a slot file.
std::optional<int> SlotIndex(const std::string& name) {
    if (name.size() < 6 || name.compare(0, 5, "slot-") != 0) return {};
    int64_t index = -1;
    if (name.find_first_not_of("0123456789", 5) != std::string::npos ||
        !TryStrToInt64(name.substr(5), index) || index < 0 || index > INT32_MAX)
        return {};
    return static_cast<int>(index);
}

std::string SlotFile(const std::string& folder, int index) {
    return (fs::path(folder) / Format("slot-%d", index)).string();
}

// The slot files present, by index, ascending (those above a lowered count included).
std::vector<int> SlotFiles(const std::string& folder) {
    std::vector<int> indexes;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (auto index = SlotIndex(it->path().filename().string())) indexes.push_back(*index);
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

// Whether a run holds the slot file. Looked at read-only, so that the closing is not one
// the first in line wakes for.
bool SlotHeld(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    TUniqueFd slot(fd);
    return !TryLock(slot.Get(), LOCK_SH);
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
        TUniqueFd entry = OpenFile(entryLock, O_RDWR | O_CREAT);
        LockWaiting(entry.Get(), LOCK_EX, entryLock);
        std::vector<uint64_t> present = Tickets(queue);
        number_ = present.empty() ? 1 : present.back() + 1;
        std::string draft = (fs::path(queue) / Format(".new-%d", int(::getpid()))).string();
        // Opened for writing: its closing, when the run leaves or dies, is what the run
        // behind it may be watching for.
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

    // The ticket of the nearest run before this one that still waits, with its path; an
    // empty one when this run is first in line. Tickets of runs that are gone are removed on
    // the way.
    std::pair<TUniqueFd, std::string> LivePredecessor() const {
        std::vector<uint64_t> numbers = Tickets(queue_);
        for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
            if (*it >= number_) continue;
            std::string path = (fs::path(queue_) / TicketName(*it)).string();
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) continue;  // left meanwhile
            TUniqueFd ticket(fd);
            if (!TryLock(ticket.Get(), LOCK_SH)) return {std::move(ticket), path};
            // Its run is gone. The number cannot come back while this later ticket exists.
            ::unlink(path.c_str());
        }
        return {};
    }

  private:
    std::string queue_;
    std::string path_;
    uint64_t number_ = 0;
    TUniqueFd fd_;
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
    TWaitMarker(const TWaitMarker&) = delete;
    TWaitMarker& operator=(const TWaitMarker&) = delete;

  private:
    std::string file_;
    TUniqueFd fd_;
};

// The closings of slot files opened for writing, which is how holders open them: a run that
// gives its slot back or dies. Without inotify, the first in line looks twice a second.
class TSlotWatch {
  public:
    explicit TSlotWatch(const std::string& folder) {
        int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) return;
        fd_ = TUniqueFd(fd);
        if (::inotify_add_watch(fd_.Get(), folder.c_str(), IN_CLOSE_WRITE) < 0) fd_.Reset();
    }

    // Returns when a slot file was closed, after the safety interval, or when a signal (the
    // wait's alarm) came.
    void Wait() {
        if (!fd_) {
            ::poll(nullptr, 0, kRecheckWithoutWatchMs);
            return;
        }
        pollfd watch{fd_.Get(), POLLIN, 0};
        if (::poll(&watch, 1, kRecheckWithWatchMs) <= 0) return;
        alignas(inotify_event) char buffer[4096];
        while (::read(fd_.Get(), buffer, sizeof buffer) > 0) {
        }
    }

  private:
    TUniqueFd fd_;
};

}  // namespace

TRunSlots::TRunSlots(std::string folder, int count, std::function<int()> countNow)
    : folder_(std::move(folder)),
      queue_((fs::path(folder_) / "queue").string()),
      count_(count),
      countNow_(std::move(countNow)) {
    if (count_ < 1) throw EqzException(Format("Invalid number of run slots: %d", count_));
    MakeFolder(folder_);
    MakeFolder(queue_);
}

int TRunSlots::CountNow() const {
    if (!countNow_) return count_;
    int now = 0;
    try {
        now = countNow_();
    } catch (...) {
        // an unreadable configuration changes nothing for runs that already started
    }
    return now >= 1 ? std::min(now, count_) : count_;
}

namespace {

// A slot with an index below count when fewer than count are held, all slot files counted:
// after the count was lowered, runs above it still hold theirs.
std::optional<TRunSlot> TryTakeSlot(const std::string& folder, int count) {
    std::vector<int> present = SlotFiles(folder);
    int held = 0;
    for (int index : present)
        if (SlotHeld(SlotFile(folder, index))) ++held;
    if (held >= count) return std::nullopt;
    for (int i = 0; i < count; ++i) {
        std::string file = SlotFile(folder, i);
        if (SlotHeld(file)) continue;
        // Held open for writing, so that its closing wakes the first in line.
        TUniqueFd slot = OpenFile(file, O_RDWR | O_CREAT);
        if (TryLock(slot.Get(), LOCK_EX)) return TRunSlot(std::move(slot), i);
        // Someone looking at the slots holds it for a moment. Closing this one for writing
        // wakes the first in line (this run) to try again.
    }
    return std::nullopt;
}

}  // namespace

std::optional<TRunSlot> TRunSlots::Acquire(const std::string& ticketText,
                                           const std::string& waitMarker,
                                           std::chrono::steady_clock::duration waitLimit,
                                           const std::function<void()>& onWait,
                                           TRunSlotWaitStop* stop) const {
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    if (stop && stop->Requested()) return std::nullopt;
    TTicket ticket(folder_, queue_, ticketText);
    std::optional<TWaitMarker> marker;
    std::optional<TWaitAlarm> alarm;
    struct TDetach {
        TRunSlotWaitStop* Stop;
        ~TDetach() {
            if (Stop) Stop->Attach(nullptr);
        }
    } detach{stop};
    // Called before each block: false when the wait is over.
    auto mayBlock = [&] {
        if (!marker) {
            marker.emplace(waitMarker);
            if (onWait) onWait();
        }
        if ((stop && stop->Requested()) || std::chrono::steady_clock::now() >= deadline)
            return false;
        if (!alarm) {
            alarm.emplace(deadline);
            if (stop) stop->Attach(&*alarm);
        }
        return true;
    };

    // Behind the runs that arrived earlier: blocked on the ticket of the nearest one until it
    // leaves the queue or dies, then on the next one's.
    for (;;) {
        auto [predecessor, path] = ticket.LivePredecessor();
        if (!predecessor) break;
        if (!mayBlock()) return std::nullopt;
        LockInterruptibly(predecessor.Get(), LOCK_SH, path);
    }
    // First in line, and so for good: later runs draw higher numbers.
    TSlotWatch watch(folder_);  // before the first try, so that no closing is missed
    for (;;) {
        if (auto slot = TryTakeSlot(folder_, CountNow())) return slot;
        if (!mayBlock()) return std::nullopt;
        watch.Wait();
    }
}

int TRunSlots::Taken() const {
    int taken = 0;
    for (int index : SlotFiles(folder_))
        if (SlotHeld(SlotFile(folder_, index))) ++taken;
    return taken;
}

std::vector<TRunSlotWaiter> TRunSlots::Waiting() const {
    std::vector<TRunSlotWaiter> waiting;
    for (uint64_t number : Tickets(queue_)) {
        std::string path = (fs::path(queue_) / TicketName(number)).string();
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        TUniqueFd ticket(fd);
        if (TryLock(ticket.Get(), LOCK_SH)) continue;  // its run is gone
        TRunSlotWaiter waiter;
        struct stat info {};
        if (::fstat(ticket.Get(), &info) == 0) waiter.Since = info.st_mtime;
        char text[512];
        ssize_t size = ::read(ticket.Get(), text, sizeof text);
        if (size > 0) waiter.Text.assign(text, size_t(size));
        while (!waiter.Text.empty() && (waiter.Text.back() == '\n' || waiter.Text.back() == '\r'))
            waiter.Text.pop_back();
        waiting.push_back(std::move(waiter));
    }
    return waiting;
}

std::string RunSlotWaitMarker(const std::string& runFolder) {
    return (fs::path(runFolder) / "waiting-for-slot").string();
}

bool RunWaitsForSlot(const std::string& runFolder) {
    int fd = ::open(RunSlotWaitMarker(runFolder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    TUniqueFd marker(fd);
    try {
        return !TryLock(marker.Get(), LOCK_SH);
    } catch (const EqzException&) {
        return false;
    }
}
