#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ConnectionSettings.h"
#include "common/DateTime.h"
#include "scheduler/ScheduledTask.h"

// A bureau's tasks for the scheduler benchmarks: task folders (half imports, half exports,
// over a number of companies, runs on the days before "now"), each scheduled at 06:00 in a
// crontab kept by a stand-in crontab program, all under a temporary root removed with the
// object.
class TBenchTaskFolders {
  public:
    TBenchTaskFolders(int tasks, int companies, int runsPerTask);
    ~TBenchTaskFolders();

    // 2026-12-14 07:00, after this morning's 06:00.
    const std::shared_ptr<IClock>& Clock() const { return clock_; }
    const TTaskStore& Store() const { return *store_; }
    const std::string& CrontabProgram() const { return crontab_; }
    const std::vector<std::string>& Guids() const { return guids_; }
    const std::filesystem::path& Root() const { return root_; }

    static TVelCompanyDef Company(int n);

  private:
    std::filesystem::path root_;
    std::shared_ptr<IClock> clock_;
    std::unique_ptr<TTaskStore> store_;
    std::string crontab_;
    std::vector<std::string> guids_;
};
