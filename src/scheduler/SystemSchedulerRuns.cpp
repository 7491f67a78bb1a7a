#include "scheduler/SystemSchedulerRuns.h"

#include "common/Exceptions.h"
#include "common/Guid.h"

TScheduledTaskResults TTaskStoreRunObserver::Results(const std::string& taskId) const {
    if (!IsBracedGuid(taskId)) return {};
    try {
        return store_.LoadTask(taskId)->GetTaskResults();
    } catch (const EqzException&) {
        return {};  // a task that cannot be opened has no runs to show
    }
}

bool TTaskStoreRunObserver::IsRunning(const std::string& taskId) const {
    for (const auto& result : Results(taskId))
        if (RunGoesOn(result.Status.Code)) return true;
    return false;
}

std::optional<TSystemTaskRun> TTaskStoreRunObserver::MostRecentRun(
    const std::string& taskId) const {
    std::optional<TScheduledTaskResult> newest;
    for (const auto& result : Results(taskId))
        if (!RunGoesOn(result.Status.Code) && (!newest || result.Started >= newest->Started))
            newest = result;
    if (!newest) return std::nullopt;
    int code =
        newest->Status.Code <= tsSchedulerError ? int(newest->Status.Code) : int(tsSchedulerError);
    return TSystemTaskRun{newest->Started, code};
}
