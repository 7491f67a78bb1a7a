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

class TFixedClock : public IClock {
  public:
    TDateTime Now() const override { return now; }
    TDateTime now = EncodeDateTime({2026, 12, 14, 7, 0, 0, 0});
};

TVelCompanyDef Company(int n) {
    TVelCompanyDef company;
    company.ClNbr = 1 + n / 10;
    company.CoNbr = 100 + n;
    company.CustomClientNumber = fmt::format("C{:03}", company.ClNbr);
    company.ClientName = "Client " + company.CustomClientNumber;
    company.CustomCompanyNumber = fmt::format("CO{:03}", n);
    company.Name = "Company " + company.CustomCompanyNumber;
    return company;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

    fs::path root = fs::temp_directory_path() / fmt::format("velmora-task-bench-{}", getpid());
    fs::create_directories(root);
    auto clock = std::make_shared<TFixedClock>();
    TTaskStore store((root / "Tasks").string(), clock);

    // Every company on a site of the unreachable service.
    auto settings = std::make_shared<TqzSettingsINI>("", "Settings");
    for (int n = 0; n < kCompanies; ++n)
        SaveConnectionSettings({"bench.api", "Bench-Secret-1", fmt::format("SITE{}", n), true},
                               *settings, CompanyUniquePath(Company(n)));
    TSwipeClockEndpoints unreachable;
    unreachable.EmployeeServiceUrl =
        "https://10.255.255.1/scci/xml/EmployeeWebServiceInterface.asmx";
    unreachable.EmployeeServiceNamespace = "https://secure.swipeclock.com/scci";
    unreachable.Api12Url = "https://10.255.255.1/pg/api12.asmx";
    unreachable.Api12Namespace = "http://www.swipeclock.com/pg/api12/";
    unreachable.TimeoutMs = 20000;
    auto adapter = std::make_shared<TSwipeClockTaskAdapter>(true, settings, TTaskAdapterContext{},
                                                            unreachable);

    // The tasks, their runs and their crontab blocks. Two tasks are made through the store;
    // the others are copies with their own identifier and company (the store writes each value
    // durably, which would make the setup take minutes).
    IScheduledTaskPtr templates[] = {NewTCImportTask(store, Company(0)),
                                     NewEEExportTask(store, Company(0))};
    std::string table;
    for (int i = 0; i < kTasks; ++i) {
        TVelCompanyDef company = Company(i % kCompanies);
        const IScheduledTaskPtr& from = templates[i % 2];
        std::string guid = i < 2 ? from->GUID() : UpperCase(CreateGuidText());
        fs::path dir = store.TaskDirByGUID(guid);
        if (i >= 2) {
            fs::create_directories(dir / "Results");
            std::string ini = ReadText(fs::path(store.TaskDirByGUID(from->GUID())) / "task.ini");
            const TVelCompanyDef base = Company(0);
            for (const auto& [key, was, now] :
                 {std::tuple<std::string, std::string, std::string>{
                      "CL_NBR", std::to_string(base.ClNbr), std::to_string(company.ClNbr)},
                  {"CO_NBR", std::to_string(base.CoNbr), std::to_string(company.CoNbr)},
                  {"CUSTOM_COMPANY_NUMBER", base.CustomCompanyNumber, company.CustomCompanyNumber},
                  {"CUSTOM_CLIENT_NUMBER", base.CustomClientNumber, company.CustomClientNumber}})
                ini = ReplaceAll(ini, key + "=" + was + "\n", key + "=" + now + "\n");
            std::ofstream(dir / "task.ini") << ini;
            std::ofstream(dir / "immutable.ini") << "[General]\n";
        }
        for (int r = 0; r < kRunsPerTask; ++r) {
            fs::path run = dir / "Results" / fmt::format("2026-12-{:02}-060000", 11 + r);
            fs::create_directories(run);
            std::ofstream(run / "status") << (r == 2 ? "1" : "0") << "\r\n\r\n";
        }
        std::string name = TaskNameByGUID("velmora-tw-import", guid, company.CustomCompanyNumber);
        table += "# velmora-tw-import task: " + name +
                 "\n# application: /usr/bin/velmora-tw-import\n# parameters: " + guid +
                 "\n# output: " + dir.string() +
                 "/job.log\n0 6 * * * '/usr/bin/velmora-tw-import' '" + guid +
                 "' >/dev/null 2>&1\n# velmora-tw-import end: " + name + "\n";
    }
    clock->now = EncodeDateTime({2026, 12, 14, 7, 0, 0, 0});
    std::ofstream(root / "table") << table;
    std::string crontab = (root / "crontab").string();
    std::ofstream(crontab) << "#!/bin/sh\ncase \"$1\" in -l) cat '" << (root / "table").string()
                           << "' ;; -r) ;; *) cp \"$1\" '" << (root / "table").string()
                           << "' ;; esac\n";
    chmod(crontab.c_str(), 0755);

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
    fs::remove_all(root);

    fmt::print("tasks listed:            {}\n", listed);
    fmt::print("first listing:           {:.3f} s\n", first);
    fmt::print("refresh:                 {:.3f} s\n", refresh);
    fmt::print("per task (first):        {:.3f} ms\n", first * 1000 / kTasks);
    fmt::print("within {:.1f} s:            {}\n", limit, first <= limit ? "yes" : "NO");
    return listed == kTasks && first <= limit ? 0 : 1;
}
