#pragma once

// An independent model of the employee export, written from its description: what the time
// clock's records must look like after one run, and the rules every write must keep. It shares
// no code with the synchronizer beyond plain text helpers.
#include <string>
#include <vector>

#include "RandomCompany.h"
#include "support/MiniJson.h"
#include "timeclock/export/PlannedActions.h"

namespace export_model {

struct TObservedRun {
    std::vector<TRecord> Before;  // the employees list before the run, in list order
    std::vector<TRecord> After;   // and after it
    TJson Changes;                // the writes the simulator carried out
    const ISyncActionsRO* Plan = nullptr;
    const ISyncActionsRO* SecondPlan = nullptr;  // a second analysis right after
    std::string Today;                           // "yyyy-mm-dd" of the run
};

// The broken rules, one text each (empty: the run kept them all):
// 1. every write parameter is the record's current value or a change the plan lists;
// 2. the records afterwards equal the model's projection of the payroll;
// 3. the second run plans nothing;
// 4. no active record is terminated unless the payroll says the employee is terminated.
std::vector<std::string> CheckRun(const TScenario& scenario, const TObservedRun& run);

}  // namespace export_model
