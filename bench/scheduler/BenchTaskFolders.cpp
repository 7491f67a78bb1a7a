/*
 * Builds a throwaway tree of scheduler task folders for the benchmarks under a per-process
 * temporary root. Two template tasks are made through the task store; every later task copies a
 * template's task.ini with the company fields rewritten. Each task gets runsPerTask dated run
 * folders and a daily 06:00 crontab entry. The entries are served by a small shell script acting
 * as the crontab program. The clock is pinned to one moment, and the destructor deletes the whole
 * root.
 */
#include "BenchTaskFolders.h"

#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <tuple>

#include "common/Guid.h"
#include "common/TextUtils.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "scheduler/SystemScheduler.h"

namespace fs = std::filesystem;

namespace {

class TFixedClock : public IClock {
  public:
    // Pinned to 07:00 on the 14th, an hour after that day's scheduled 06:00 start.
    TDateTime Now() const override { return EncodeDateTime({2026, 12, 14, 7, 0, 0, 0}); }
};

// Reads the whole file as raw bytes; a path that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TVelCompanyDef TBenchTaskFolders::Company(int n) {
    TVelCompanyDef company;
    // Ten companies per client: n = 23 gives ClNbr 3, CoNbr 123, client C003 and company CO023.
    company.ClNbr = 1 + n / 10;
    company.CoNbr = 100 + n;
    company.CustomClientNumber = fmt::format("C{:03}", company.ClNbr);
    company.ClientName = "Client " + company.CustomClientNumber;
    company.CustomCompanyNumber = fmt::format("CO{:03}", n);
    company.Name = "Company " + company.CustomCompanyNumber;
    return company;
}

// The process id in the folder name keeps benchmark processes running at the same time from
// sharing one root.
TBenchTaskFolders::TBenchTaskFolders(int tasks, int companies, int runsPerTask)
    : root_(fs::temp_directory_path() / fmt::format("velmora-task-bench-{}", getpid())),
      clock_(std::make_shared<TFixedClock>()) {
    fs::create_directories(root_);
    store_ = std::make_unique<TTaskStore>((root_ / "Tasks").string(), clock_);
    // Two tasks are made through the store; the others are copies with their own identifier
    // and company (the store writes each value durably, which would make the setup take
    // minutes).
    IScheduledTaskPtr templates[] = {NewTCImportTask(*store_, Company(0)),
                                     NewEEExportTask(*store_, Company(0))};
    std::string table;
    for (int i = 0; i < tasks; ++i) {
        TVelCompanyDef company = Company(i % companies);
        const IScheduledTaskPtr& from = templates[i % 2];
        // Tasks 0 and 1 are the templates themselves (i % 2 picks the matching one), so they keep
        // the store's folders; later tasks get a new upper-case identifier.
        std::string guid = i < 2 ? from->GUID() : UpperCase(CreateGuidText());
        fs::path dir = store_->TaskDirByGUID(guid);
        if (i >= 2) {
            fs::create_directories(dir / "Results");
            std::string ini = ReadText(fs::path(store_->TaskDirByGUID(from->GUID())) / "task.ini");
            const TVelCompanyDef base = Company(0);
            // Each pattern runs through the trailing newline, so an old value of 1 cannot match
            // the start of a value such as 10.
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
        for (int r = 0; r < runsPerTask; ++r) {
            // Folders are dated on the days before the 14th: with three runs r = 0..2 gives days
            // 11, 12 and 13, and only the newest gets status 1.
            fs::path run =
                dir / "Results" / fmt::format("2026-12-{:02}-060000", 14 - runsPerTask + r);
            fs::create_directories(run);
            std::ofstream(run / "status") << (r == runsPerTask - 1 ? "1" : "0") << "\r\n\r\n";
        }
        // Each entry is a 06:00 daily line passing the GUID to the application, wrapped in marker
        // comments that name the task.
        std::string name = TaskNameByGUID("velmora-tw-import", guid, company.CustomCompanyNumber);
        table += "# velmora-tw-import task: " + name +
                 "\n# application: /usr/bin/velmora-tw-import\n# parameters: " + guid +
                 "\n# output: " + dir.string() +
                 "/job.log\n0 6 * * * '/usr/bin/velmora-tw-import' '" + guid +
                 "' >/dev/null 2>&1\n# velmora-tw-import end: " + name + "\n";
        guids_.push_back(guid);
    }
    std::ofstream(root_ / "table") << table;
    crontab_ = (root_ / "crontab").string();
    // The script prints the table for -l and ignores -r. For anything else it copies the given
    // file over the table, so a written crontab replaces it.
    std::ofstream(crontab_) << "#!/bin/sh\ncase \"$1\" in -l) cat '" << (root_ / "table").string()
                            << "' ;; -r) ;; *) cp \"$1\" '" << (root_ / "table").string()
                            << "' ;; esac\n";
    chmod(crontab_.c_str(), 0755);
}

TBenchTaskFolders::~TBenchTaskFolders() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    fs::remove_all(root_, ec);
}
