#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/Logger.h"
#include "scheduler/RunSlotPolicy.h"
#include "scheduler/ScheduledTask.h"
#include "scheduler/TaskLoggerKeeper.h"
#include "scheduler/TaskNotification.h"
#include "scheduler/TaskRunStop.h"

// What runs and describes a task of a given kind.
class ITaskAdapter {
  public:
    virtual ~ITaskAdapter() = default;
    virtual void Execute(const ICommonLoggerPtr& logger, const IScheduledTaskPtr& task) = 0;
    virtual void Describe(const ICommonLoggerPtr& logger, const IScheduledTaskPtr& task,
                          std::string& text) = 0;
    // What the report mail of the last Execute must say whatever the log holds (such as what
    // the check before sending found), asked once it returned or raised.
    virtual std::vector<std::string> ReportNotes() const { return {}; }
};
using ITaskAdapterPtr = std::shared_ptr<ITaskAdapter>;

// When a run mails its report. The program entry sets MailOnWarnings only, so a successful
// run sends nothing, a run with warnings sends "partially succeeded" and a failed run always
// sends "FAILED".
struct TTaskRunOptions {
    bool MailOnWarnings = false;
    bool UseOverrideEmail = false;
    bool IncludeUserLog = false;
    bool MailOnSuccess = false;
    // False: no run mails its own report (the morning digest lists the runs instead).
    bool ReportMails = true;
};

// Where a run finds its tasks, log templates, archive writer and mail settings, and how many
// runs may work at once.
struct TTaskRunEnvironment {
    TTaskStore Store;
    std::string HtmlTemplatesFolder;
    TArchiveWriter ArchiveWriter;
    TTaskMailer Mailer;
    TRunSlotPolicy RunSlots = {};
    // Receives the one line that says why a run ended with result 3 (the program prints it
    // on stderr, which a job keeps in the task's job log); none: not reported.
    std::function<void(const std::string&)> FailureLine = nullptr;
    // Turns a stop signal during the run into status 2, a log line and the failure mail;
    // none: signals act as usual.
    std::shared_ptr<TTaskRunStop> Stop = nullptr;
};

// The environment of this installation: tasks and templates where path redirection puts
// them, archives with the configured password, mail settings from appSettings, run slots
// from the configuration file, failure lines on stderr. Raises for a configuration file with
// a value that does not fit its key; warns on stderr of keys no program reads.
TTaskRunEnvironment DefaultTaskRunEnvironment(IqzSettingsPtr appSettings);

// Runs one task unattended: opens it (held against changes), starts a run folder with its
// logs, lets the adapter execute it, writes the status, packs the logs and mails the report.
// Returns 0 (no error or warning), 1 (warnings, or logs that could not be packed), 2 (errors,
// or stopped by a signal) or 3 (the run did not finish). Never raises.
uint16_t ExecuteScheduledTask(const std::string& taskId, const ITaskAdapterPtr& adapter,
                              const TTaskRunOptions& options, const TTaskRunEnvironment& env);
