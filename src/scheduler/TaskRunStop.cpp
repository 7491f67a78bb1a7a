#include "scheduler/TaskRunStop.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "common/TextUtils.h"

namespace {

constexpr int kStoppedRunExitCode = 2;
constexpr int kDidNotRunExitCode = 3;

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void UnblockStopSignals() {
    sigset_t set = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

std::shared_ptr<TTaskRunStop> TTaskRunStop::Install(
    std::function<void(const std::string&)> failureLine) {
    auto stop = std::make_shared<TTaskRunStop>();
    stop->failureLine_ = std::move(failureLine);
    sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The thread keeps the object for the life of the process.
    std::thread([stop, set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) == 0) stop->Stopped(signal);
        }
    }).detach();
    return stop;
}

void TTaskRunStop::BeginWait(std::function<void()> onStop) {
    std::lock_guard<std::mutex> lock(mutex_);
    onStop_ = std::move(onStop);
    state_ = TState::Waiting;
}

void TTaskRunStop::BeginRun(std::function<void()> onStop) {
    std::lock_guard<std::mutex> lock(mutex_);
    onStop_ = std::move(onStop);
    state_ = TState::Running;
}

void TTaskRunStop::EndRun() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = TState::Finished;
    onStop_ = nullptr;
}

void TTaskRunStop::Stopped(int signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (state_) {
        case TState::Finished:
            return;  // the result is being written; the process ends by itself
        case TState::BeforeRun:
            if (failureLine_)
                failureLine_(Format("The task was stopped (%s) before its run began",
                                    sigabbrev_np(signal) ? sigabbrev_np(signal) : "signal"));
            ::_exit(kDidNotRunExitCode);
        case TState::Waiting:
            try {
                if (onStop_) onStop_();
            } catch (...) {
            }
            return;  // the run ends its wait and says that it did not run
        case TState::Running:
            try {
                if (onStop_) onStop_();
            } catch (...) {
                // Recording the stop is best effort; the exit code still tells.
            }
            ::_exit(kStoppedRunExitCode);
    }
}
