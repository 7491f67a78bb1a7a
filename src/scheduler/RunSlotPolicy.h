#pragma once

#include <chrono>
#include <string>

#include "log/Logger.h"
#include "scheduler/RunSlots.h"

// How many task runs of this installation may work at once and how long a run waits for its
// turn. A default policy (no folder) lets every run start at once.
struct TRunSlotPolicy {
    std::string Folder;  // the slot folder; empty: no slots are taken
    int Slots = 0;
    std::chrono::seconds WaitLimit{0};
    // The configuration file read again while a run waits, so that a lowered RunSlots applies
    // to the runs already waiting; empty: not read again.
    std::string ConfigFile;
    // A configuration value that cannot be used: every run fails with this message rather
    // than run without a bound.
    std::string Error;
};

constexpr int kMaxRunSlots = 10000;

// What a run stopped before it had its slot says: it did not run.
inline constexpr const char* kStoppedWhileWaitingText =
    "The run was stopped while it waited for a run slot, so the task did not run";
constexpr long long kDefaultRunSlotWaitSeconds = 2 * 60 * 60;

// The policy for the tasks in tasksDir (the slot folder ".run-slots" beside the task folders,
// hidden from the task list) from the configuration texts RunSlots (empty: twice the number
// of processors; 0: no slots, for runs that an outside scheduler bounds) and
// RunSlotWaitSeconds (empty: 2 hours). configFile names the file in messages about bad
// values.
TRunSlotPolicy RunSlotPolicyFor(const std::string& tasksDir, const std::string& slotsText,
                                const std::string& waitText, const std::string& configFile);

// Twice the processors this process may run on (at least 2).
int DefaultRunSlotCount();

// "2 hours", "1 hour 30 minutes", "45 seconds".
std::string DurationText(std::chrono::seconds duration);

// The tasks folder whose runs share the policy's slots.
std::string RunSlotTasksFolder(const TRunSlotPolicy& policy);

// The slot count that RunSlots in configFile sets now; 0 when it sets none or cannot be read.
int ConfiguredRunSlotsNow(const std::string& configFile);

// Where a waiting run of the task in taskDir stands: "place 3 of 12 in the queue, waiting since
// 2026-12-15 06:00:01; run slots in use: 4 of 4". Empty when its ticket is not in the queue.
// The queue of a tasks folder is read once a second at most, so that listing a thousand
// waiting runs reads it about once.
std::string RunSlotQueueText(const std::string& taskDir, const std::string& runFolderName);

// Takes a slot for one run of taskId before it contacts any service. A run that has to wait
// logs the event "Waiting for a free run slot" in its logs. When no slot came free within the
// policy's limit, the wait was stopped, or the policy is unusable, logs the error and throws
// EqzException with it.
TRunSlot TakeRunSlot(const TRunSlotPolicy& policy, const std::string& taskId,
                     const std::string& runFolder, ICommonLogger& logger,
                     TRunSlotWaitStop* stop = nullptr);
