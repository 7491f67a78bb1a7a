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
    // A configuration value that cannot be used: every run fails with this message rather
    // than run without a bound.
    std::string Error;
};

constexpr int kMaxRunSlots = 10000;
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

// Takes a slot for one run of taskId before it contacts any service. A run that has to wait
// logs the event "Waiting for a free run slot" in its logs. When no slot came free within the
// policy's limit, or the policy is unusable, logs the error and throws EqzException with it.
TRunSlot TakeRunSlot(const TRunSlotPolicy& policy, const std::string& taskId,
                     const std::string& runFolder, ICommonLogger& logger);
