// Listing a bureau's tasks: 1,000 task folders (half imports, half exports, over 100
// companies, three runs each, every one scheduled in the crontab) listed as the scheduler
// window and "velmora-tw-task list" list them, with the time clock service out of reach (its
// address accepts no connection, so each call would wait for the connect timeout). Prints the
// wall-clock time of the first listing and of a refresh; exits 1 when the first takes longer
// than the limit (1 second by default, --limit SECONDS).
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>

#include "BenchTaskFolders.h"
#include "common/ConnectionSettings.h"
#include "common/Guid.h"
#include "common/SettingsINI.h"
#include "common/TextUtils.h"
#include "log/LoggerCore.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "scheduler/SystemSchedulerTasks.h"
#include "timeclock/SwipeClockConnectionParam.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTasks = 1000;
constexpr int kCompanies = 100;
constexpr int kRunsPerTask = 3;

double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    double limit = 1.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--limit") limit = std::atof(argv[i + 1]);

    TBenchTaskFolders folders(kTasks, kCompanies, kRunsPerTask);
    const TTaskStore& store = folders.Store();

    // Every company on a site of the unreachable service.
    auto settings = std::make_shared<TqzSettingsINI>("", "Settings");
    for (int n = 0; n < kCompanies; ++n)
        SaveConnectionSettings({"bench.api", "Bench-Secret-1", fmt::format("SITE{}", n), true},
                               *settings, CompanyUniquePath(TBenchTaskFolders::Company(n)));
    TSwipeClockEndpoints unreachable;
    unreachable.EmployeeServiceUrl =
        "https://10.255.255.1/scci/xml/EmployeeWebServiceInterface.asmx";
    unreachable.EmployeeServiceNamespace = "https://secure.swipeclock.com/scci";
    unreachable.Api12Url = "https://10.255.255.1/pg/api12.asmx";
    unreachable.Api12Namespace = "http://www.swipeclock.com/pg/api12/";
    unreachable.TimeoutMs = 20000;
    auto adapter = std::make_shared<TSwipeClockTaskAdapter>(true, settings, TTaskAdapterContext{},
                                                            unreachable);

    std::string crontab = folders.CrontabProgram();

    ICommonLoggerPtr logger = CreateCommonLogger(CreateExceptionLogger(CreateStatefulLogger()));
    TSchedulerOptions options;
    options.ApplicationPath = "/usr/bin/velmora-tw-import";
    std::unique_ptr<TScheduler> scheduler;
    double first = Seconds([&] {
        scheduler = std::make_unique<TScheduler>(
            adapter, logger, store, CreateDefaultSystemScheduler(store, crontab), options);
    });
    double refresh = Seconds([&] { scheduler->Refresh(); });
    size_t listed = scheduler->Tasks().size();

    fmt::print("tasks listed:            {}\n", listed);
    fmt::print("first listing:           {:.3f} s\n", first);
    fmt::print("refresh:                 {:.3f} s\n", refresh);
    fmt::print("per task (first):        {:.3f} ms\n", first * 1000 / kTasks);
    fmt::print("within {:.1f} s:            {}\n", limit, first <= limit ? "yes" : "NO");
    return listed == kTasks && first <= limit ? 0 : 1;
}
