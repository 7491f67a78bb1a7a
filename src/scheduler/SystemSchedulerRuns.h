#pragma once

#include "scheduler/ScheduledTask.h"
#include "scheduler/SystemScheduler.h"

// Runs as the task folders record them: a task is running while one of its run folders has
// a status file held by a run; the most recent run is the one with the latest start, its
// exit code the code of its status file (3 when the file is unreadable or malformed).
class TTaskStoreRunObserver : public ITaskRunObserver {
  public:
    explicit TTaskStoreRunObserver(TTaskStore store) : store_(std::move(store)) {}

    bool IsRunning(const std::string& taskId) const override;
    std::optional<TSystemTaskRun> MostRecentRun(const std::string& taskId) const override;
    std::pair<bool, std::optional<TSystemTaskRun>> Runs(const std::string& taskId) const override;

  private:
    TScheduledTaskResults Results(const std::string& taskId) const;

    TTaskStore store_;
};
