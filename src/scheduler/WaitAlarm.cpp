/*
 * Ends a blocking system call in the creating thread by having a POSIX timer send a real-time
 * signal to that thread alone. The signal's handler is empty; it is there only so delivery makes
 * the call fail with EINTR. TWaitAlarm arms the timer at an absolute CLOCK_MONOTONIC deadline, and
 * GoOffNow rearms it to fire at once. TRunSlotWaitStop guards its request flag and attached alarm
 * with one mutex, so a request made before or after Attach still sets the alarm off.
 */
#include "scheduler/WaitAlarm.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Exceptions.h"

namespace {

// Period of the repeats after the first expiry: 50,000,000 ns, the 50 ms the header promises.
constexpr long kRepeatNanoseconds = 50'000'000;

int AlarmSignal() {
    return SIGRTMIN + 3;
}

// The signal only has to interrupt the blocked call: no SA_RESTART, nothing to do.
void InstallHandler() {
    // Signal dispositions are process-wide, so the handler is installed once and every alarm
    // shares it.
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(AlarmSignal(), &action, nullptr);
    });
}

timespec ToTimespec(std::chrono::steady_clock::duration since) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A zero it_value disarms a timer instead of firing it, so zero is raised to 1 ns; as an
    // absolute time that is already past and fires at once.
    if (ns < 1) ns = 1;
    // For example, 1,500,000,000 ns becomes {1 s, 500,000,000 ns}.
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

TWaitAlarm::TWaitAlarm(std::chrono::steady_clock::time_point deadline) {
    InstallHandler();
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = AlarmSignal();
    // SIGEV_THREAD_ID with the caller's kernel thread id sends the signal to this thread only,
    // even when another thread calls GoOffNow.
    event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0)
        throw EqzException(std::string("Cannot create a timer: ") + std::strerror(errno));
    // steady_clock is CLOCK_MONOTONIC, so its time points are the timer's absolute times.
    itimerspec when{};
    when.it_value = ToTimespec(deadline.time_since_epoch());
    when.it_interval = timespec{0, kRepeatNanoseconds};
    ::timer_settime(timer_, TIMER_ABSTIME, &when, nullptr);
}

TWaitAlarm::~TWaitAlarm() {
    ::timer_delete(timer_);
}

void TWaitAlarm::GoOffNow() {
    itimerspec when{};
    // A relative 1 ns, the smallest value that still arms the timer, makes it fire at once; the
    // interval keeps it repeating.
    when.it_value = timespec{0, 1};
    when.it_interval = timespec{0, kRepeatNanoseconds};
    ::timer_settime(timer_, 0, &when, nullptr);
}

void TRunSlotWaitStop::Request() {
    std::lock_guard<std::mutex> lock(mutex_);
    requested_ = true;
    if (alarm_) alarm_->GoOffNow();
}

bool TRunSlotWaitStop::Requested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
}

void TRunSlotWaitStop::Attach(TWaitAlarm* alarm) {
    std::lock_guard<std::mutex> lock(mutex_);
    alarm_ = alarm;
    // Covers a Request made before the wait attached its alarm.
    if (alarm_ && requested_) alarm_->GoOffNow();
}
