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

  private:
    class TScheduled;  // the scheduler, made on first use
    TScheduled& Scheduled();
    // The scheduler with the task current; raises for an unknown task.
    TScheduled& ScheduledTask(const std::string& guid);

    TTaskStore store_;
    std::string program_;
    std::unique_ptr<TScheduled> scheduled_;
};
