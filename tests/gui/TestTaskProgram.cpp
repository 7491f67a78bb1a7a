// Stands in for the program in task mode for the scheduler window's tests: started by "Run now"
// with the task identifier, it runs the task with the real task runner (run folder, user and
// debug logs, packed archive) and an adapter that only logs, in the tasks folder named by
// VELMORA_TEST_TASKS_DIR.
#include <cstdlib>
#include <string>

#include "log/Logger.h"
#include "scheduler/TaskArchive.h"
#include "scheduler/TaskRunner.h"

namespace {

class TLoggingAdapter : public ITaskAdapter {
  public:
    void Execute(const ICommonLoggerPtr& logger, const IScheduledTaskPtr& task) override {
        TLogBlockScope block(*logger, "Executing task \"" + task->UserFriendlyName() + "\"");
        if (task->Name() == "EEExport")
            logger->LogWarning("TimeWorks employee records update: 1 error");
        else
            logger->LogEvent("Timeclock data import completed");
    }
    void Describe(const ICommonLoggerPtr&, const IScheduledTaskPtr&, std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    const char* tasksDir = std::getenv("VELMORA_TEST_TASKS_DIR");
    if (argc != 2 || !tasksDir) return 3;
    TTaskRunEnvironment env{
        TTaskStore(tasksDir), std::string(VELMORA_SOURCE_DIR) + "/data/html/",
        [](const std::string& archive, const std::vector<TArchiveEntry>& entries) {
            Write7zArchive("/usr/bin/7z", "test-password", archive, entries);
        },
        TTaskMailer{}};
    return ExecuteScheduledTask(argv[1], std::make_shared<TLoggingAdapter>(), TTaskRunOptions{},
                                env);
}
