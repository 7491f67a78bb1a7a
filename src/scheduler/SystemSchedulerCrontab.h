#pragma once

#include <memory>
#include <string>

#include "common/DateTime.h"
#include "scheduler/CrontabFile.h"
#include "scheduler/CrontabProgram.h"
#include "scheduler/SystemScheduler.h"

struct TCrontabSchedulerOptions {
    std::string CrontabProgram = "crontab";
    IClockPtr Clock = SystemClock();  // "now" for next run times
    ITaskRunObserverPtr Runs;         // running state and last runs; none: never ran
};

// The system scheduler on the user's crontab. Every change reads the table again, changes
// only the block of its own work item and installs the result, so the user's other lines and
// edits made meanwhile are kept.
class TCrontabSystemScheduler : public ISystemScheduler {
  public:
    // Reads the table once; raises when the crontab program fails.
    explicit TCrontabSystemScheduler(TCrontabSchedulerOptions options = {});

    bool ServiceRunning() const override;
    void Reload() override;
    std::vector<std::string> TaskNames() const override;
    ISystemTaskPtr FindTask(const std::string& name) const override;
    ISystemTaskPtr AddTask(const std::string& name) override;
    void RemoveTask(const std::string& name) override;
    void BeginSnapshot() override;
    void EndSnapshot() override;

    struct TState;  // shared with the work item objects

  private:
    std::shared_ptr<TState> state_;
};
