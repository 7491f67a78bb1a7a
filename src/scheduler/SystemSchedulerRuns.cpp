/*
 * Works out whether a task is running and what its latest finished run was by reading the task's
 * run folders from the store. IsRunning and MostRecentRun each return one half of Runs, which
 * scans the results once.
 */
#include "scheduler/SystemSchedulerRuns.h"

#include "common/Exceptions.h"
#include "common/Guid.h"

TScheduledTaskResults TTaskStoreRunObserver::Results(const std::string& taskId) const {
    // An identifier that is not a braced GUID, or a store error, yields no runs instead of an
    // exception.
    if (!IsBracedGuid(taskId)) return {};
    try {
        // The run folders alone: the task's definition is not needed to tell its runs.
        return ReadTaskResults(store_.TaskDirByGUID(taskId));
    } catch (const EqzException&) {
        return {};
    }
}

bool TTaskStoreRunObserver::IsRunning(const std::string& taskId) const {
    return Runs(taskId).first;
}

std::optional<TSystemTaskRun> TTaskStoreRunObserver::MostRecentRun(
    const std::string& taskId) const {
    return Runs(taskId).second;
}

std::pair<bool, std::optional<TSystemTaskRun>> TTaskStoreRunObserver::Runs(
    const std::string& taskId) const {
    bool running = false;
    const TScheduledTaskResult* newest = nullptr;
    TScheduledTaskResults results = Results(taskId);  // by start time
    for (const auto& result : results) {
        // Later finished runs overwrite newest, so with start-time order it ends on the latest run
        // not still going.
        if (RunGoesOn(result.Status.Code))
            running = true;
        else
            newest = &result;
    }
    if (!newest) return {running, std::nullopt};
    // Codes above tsSchedulerError are reported as tsSchedulerError.
    int code =
        newest->Status.Code <= tsSchedulerError ? int(newest->Status.Code) : int(tsSchedulerError);
    return {running, TSystemTaskRun{newest->Started, code}};
}
