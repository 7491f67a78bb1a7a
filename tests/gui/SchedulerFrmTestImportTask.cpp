/*
 * Builds a timeclock import task with default import options for the window's tests.
 */
#include "scheduler/SwipeClockTaskAdapter.h"
#include "timeclock/import/TCImportOptions.h"

IScheduledTaskPtr MakeTestImportTask(const TTaskStore& store, const TVelCompanyDef& company) {
    return NewTCImportTask(store, company, TTCImportOptions{});
}
