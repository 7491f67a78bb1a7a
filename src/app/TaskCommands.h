#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "scheduler/ScheduledTask.h"

// A command line that cannot be carried out as written (exit code 2, with the usage).
class EUsage : public EqzException {
  public:
    using EqzException::EqzException;
};

// A value the command cannot take (exit code 2, without the usage).
class EBadValue : public EqzException {
  public:
    using EqzException::EqzException;
};

// The commands of velmora-tw-task on one tasks folder, with the scheduler window's rules
// (locks, crontab quoting, the enabled flag). Each returns the exit code; failures raise.
class TTaskCommands {
  public:
    // program: the velmora-tw-import that jobs start.
    TTaskCommands(TTaskStore store, std::string program);
    ~TTaskCommands();

    int NewTask(const std::string& kind, const std::vector<std::string>& args);
    int SetParam(const std::string& guid, const std::string& path, const std::string& value);
    int List();
    int Results(const std::string& guid);
    int Show(const std::string& guid);
    int Schedule(const std::string& guid, const std::string& cron);
    int Enable(const std::string& guid, bool enable);
    int Run(const std::string& guid);
    int Delete(const std::string& guid);
    // The configuration file and the task's values (every task's with "--all") against their
    // tables, one line per finding: "ok: ...", "warning: ..." or "error: ..."; 1 on an error.
    int Check(const std::string& guidOrAll);
    // One line per task: last start, how it was started, outcome, first problem, whether an
    // import may have reached the payroll, next run, missed. Asks no service.
    // Arguments: [--since TIME] [--failed] [--format table|csv|json].
    int Status(const std::vector<std::string>& args);
    // The morning digest of the configured window (DigestFrom to DigestTo) as one mail, or
    // printed with --print.
    int Digest(const std::vector<std::string>& args);

  private:
    class TScheduled;  // the scheduler, made on first use
    TScheduled& Scheduled();
    // The scheduler with the task current; raises for an unknown task.
    TScheduled& ScheduledTask(const std::string& guid);

    TTaskStore store_;
    std::string program_;
    std::unique_ptr<TScheduled> scheduled_;
};
