#pragma once

#include <signal.h>
#include <time.h>

#include <chrono>
#include <mutex>

// Ends a blocking call (flock, poll) of the thread that created it with EINTR: at a deadline,
// or at once when another thread asks. Once it has gone off it goes off again every 50 ms, so
// a call entered just after it went off still ends. Nothing runs while it waits.
class TWaitAlarm {
  public:
    // Throws EqzException when the system has no timer to give.
    explicit TWaitAlarm(std::chrono::steady_clock::time_point deadline);
    ~TWaitAlarm();
    TWaitAlarm(const TWaitAlarm&) = delete;
    TWaitAlarm& operator=(const TWaitAlarm&) = delete;

    // From any thread.
    void GoOffNow();

  private:
    timer_t timer_{};
};

// Lets another thread (the one that takes stop signals) end a wait for a run slot. The wait
// then returns without a slot, soon after, and Requested() tells why.
class TRunSlotWaitStop {
  public:
    void Request();
    bool Requested() const;

    // While a wait is blocked: the alarm that Request sets off (null: none).
    void Attach(TWaitAlarm* alarm);

  private:
    mutable std::mutex mutex_;
    bool requested_ = false;
    TWaitAlarm* alarm_ = nullptr;
};
