#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Ending a task process with SIGTERM, SIGINT or SIGHUP (a shutdown, a "kill", a closed
// terminal) without losing the run: the signals are taken by a thread of their own, which
// lets the run record that it was stopped and then ends the process.
class TTaskRunStop {
  public:
    // Blocks the signals in the calling thread, so in every thread started after it, and
    // starts the thread that waits for them. Call once, in main, before any other thread.
    // failureLine receives the one line printed when the process is stopped before a run
    // began.
    static std::shared_ptr<TTaskRunStop> Install(
        std::function<void(const std::string&)> failureLine);

    // From now until BeginRun or EndRun, a stop only calls onStop (which ends the wait for a
    // run slot): the run did not begin, and it records that and ends by itself.
    void BeginWait(std::function<void()> onStop);
    // From now until EndRun, a stop calls onStop (which records the stop) and ends the
    // process with exit code 2.
    void BeginRun(std::function<void()> onStop);
    // The run is writing its result: a stop from now on waits for the process to end by
    // itself. Blocks while a stop is being recorded (the process then ends).
    void EndRun();

  private:
    enum class TState { BeforeRun, Waiting, Running, Finished };
    void Stopped(int signal);

    std::mutex mutex_;
    TState state_ = TState::BeforeRun;
    std::function<void()> onStop_;
    std::function<void(const std::string&)> failureLine_;
};

// Children of a task process get the usual signal mask back (they inherit the blocked one).
void UnblockStopSignals();
