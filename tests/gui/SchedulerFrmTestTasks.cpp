// Tasks made the way the window's "Create task" actions make them. The export's filter and the
// import's options live in separate files because their headers cannot meet in one file.
#include "payroll/EEFilter.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "timeclock/export/EEExportOptions.h"

IScheduledTaskPtr MakeTestExportTask(const TTaskStore& store, const TVelCompanyDef& company) {
    return NewEEExportTask(store, company, TEEFilter{}, TEEExportOptions{});
}
