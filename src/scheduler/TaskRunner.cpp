#include "scheduler/TaskRunner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/AppConfig.h"
#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/Redirection.h"
#include "common/TextUtils.h"
#include "scheduler/TaskArchive.h"
#include "scheduler/TaskParams.h"

namespace fs = std::filesystem;

namespace {

const char* const kStoppedText = "The run was stopped";

// Appends one line to a file that another part of the process may be writing too.
void AppendLine(const std::string& path, const std::string& line) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

std::string LocalTimeText() {
    TDateParts p = DecodeDateTime(Now());
    return Format("%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
}

// How a report mail that could not be sent is recorded where no run log takes it: one line.
std::string MailFailureLine(const std::string& failure) {
    return "The report mail was not sent: " +
           Trim(ReplaceAll(ReplaceAll(ReplaceAll(failure, "\r\n", " "), "\r", " "), "\n", " "));
}

// Standard error, which a job started by cron appends to the task's job.log.
void ReportFailureLine(const TTaskRunEnvironment& env, const std::string& line) {
    if (!env.FailureLine) return;
    try {
        env.FailureLine(line);
    } catch (...) {
    }
}

// Registers what a stop signal does while the run waits for its slot, then what it records
// during the run; ends the registration (EndRun) on every way out, before the result is
// written.
class TStopScope {
  public:
    TStopScope(const std::shared_ptr<TTaskRunStop>& stop, TRunSlotWaitStop& waitStop)
        : stop_(stop) {
        if (stop_) stop_->BeginWait([&waitStop] { waitStop.Request(); });
    }
    ~TStopScope() { End(); }
    void Run(std::function<void()> onStop) {
        if (stop_) stop_->BeginRun(std::move(onStop));
    }
    void End() {
        if (stop_) stop_->EndRun();
        stop_ = nullptr;
    }

  private:
    std::shared_ptr<TTaskRunStop> stop_;
};

// Steps 2 to 6 of a run, once the task is open and its status file exists.
uint16_t RunOpenedTask(const IScheduledTaskPtr& task, const TScheduledTaskFiles& files,
                       TTaskStatusFile& status, const ITaskAdapterPtr& adapter,
                       const TTaskRunOptions& options, const TTaskRunEnvironment& env,
                       const std::string& overrideEmail, const std::string& interruptedRun) {
    TRunSlotWaitStop waitStop;
    TStopScope stopScope(env.Stop, waitStop);
    TTaskLoggerKeeper keeper(task->UserFriendlyName() + " log", files, env.HtmlTemplatesFolder,
                             env.ArchiveWriter);
    ICommonLogger& logger = *keeper.Logger();
    const TAppConstants& constants = AppConstants();
    logger.LogDebug(
        Format("Caption: %s %s %s", constants.Title, FileVersionText(), constants.EditionSuffix));
    // Held until the run has mailed its report; a run that gets none did not run.
    TRunSlot slot;
    try {
        slot = TakeRunSlot(env.RunSlots, task->GUID(),
                           fs::path(files.StatusFile).parent_path().string(), logger, &waitStop);
        stopScope.Run([&] {
            AppendLine(files.DebugLogFile, LocalTimeText() + " ERROR " + kStoppedText);
            status.Write(tsError, kStoppedText);
            std::string failure =
                SendTaskProblemNotificationEmail(env.Mailer, *task, "FAILED", overrideEmail,
                                                 options.MailOnSuccess, "", kStoppedText);
            if (!failure.empty()) {
                AppendLine(files.DebugLogFile,
                           LocalTimeText() + " WARNING " + MailFailureLine(failure));
                ReportFailureLine(env, MailFailureLine(failure));
            }
        });
        // Stopped as the slot came: nothing was contacted yet, so the run did not run.
        if (waitStop.Requested()) {
            logger.LogError(kStoppedWhileWaitingText);
            throw EqzException(kStoppedWhileWaitingText);
        }
    } catch (...) {
        keeper.Stop();
        keeper.Save();
        throw;
    }
    // Reported once, by the run after it, so that the interruption reaches a mail.
    std::vector<std::string> notes;
    if (!interruptedRun.empty()) {
        notes.push_back(
            Format("The previous run (%s) was interrupted before it ended.", interruptedRun));
        logger.LogWarning(notes.back());
    }
    try {
        adapter->Execute(keeper.Logger(), task);
    } catch (...) {
        logger.StopException();
    }
    for (const std::string& note : adapter->ReportNotes()) notes.push_back(note);
    // The job has run: logs that cannot be packed are a warning on the run, never "did not
    // run". They are packed while still open, so a report mail that fails is logged after.
    std::string packFailure;
    try {
        keeper.Save();
    } catch (...) {
        packFailure = "The logs could not be packed: " + CurrentExceptionMessage();
        logger.LogWarning(packFailure);
    }

    if (!packFailure.empty()) notes.push_back(packFailure);
    uint16_t result;
    std::optional<std::string> word;
    if (keeper.Errors() > 0) {
        result = tsError;
        word = "FAILED";
    } else if (keeper.Warnings() > 0 || !packFailure.empty()) {
        result = tsWarning;
        if (options.MailOnWarnings || options.MailOnSuccess) word = "partially succeeded";
    } else {
        result = tsOK;
        if (options.MailOnSuccess) word = "Successful";
    }
    keeper.SetResult(result == tsError     ? "FAILED"
                     : result == tsWarning ? "partially succeeded"
                                           : "Successful");
    std::string log = options.IncludeUserLog ? keeper.UserLogText() : std::string();
    stopScope.End();
    // The result is taken before the report goes out and stays as it is; a failed mail is
    // logged in the run's logs.
    status.Write(result, packFailure);
    status.Close();
    bool mailFailure = false;
    if (word && options.ReportMails) {
        std::string failure = SendTaskProblemNotificationEmail(env.Mailer, *task, *word,
                                                               overrideEmail, options.MailOnSuccess,
                                                               log, JoinStrings(notes, "\r\n"));
        if (!failure.empty()) {
            logger.LogWarning("The report mail was not sent: " + failure);
            mailFailure = true;
        }
    }
    keeper.Stop();
    // Log.html as packed lacks only what was logged after the packing.
    if (packFailure.empty() && !mailFailure) return result;
    try {
        keeper.SaveUserLog();
    } catch (...) {
        // Log.html keeps the copy packed above; the debug log has everything.
        AppendLine(files.DebugLogFile, LocalTimeText() + " WARNING " + CurrentExceptionMessage());
    }
    return result;
}

}  // namespace

TTaskRunEnvironment DefaultTaskRunEnvironment(IqzSettingsPtr appSettings) {
    // A value the run would silently read as its default: no run at all.
    CheckAppConfigUsable(
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    IRedirectionPtr redirection = Redirection();
    TTaskRunEnvironment env{TTaskStore(redirection->GetDirectory("SchedulerData") + "Tasks"),
                            redirection->GetDirectory("HTMLTemplates"), DefaultArchiveWriter(),
                            DefaultTaskMailer(std::move(appSettings))};
    env.FailureLine = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    const TAppConfig& config = GetAppConfig();
    env.RunSlots = RunSlotPolicyFor(env.Store.TasksDir(), config.RunSlots,
                                    config.RunSlotWaitSeconds, FindAppConfigFile());
    return env;
}

uint16_t ExecuteScheduledTask(const std::string& taskId, const ITaskAdapterPtr& adapter,
                              const TTaskRunOptions& options, const TTaskRunEnvironment& env) {
    uint16_t result = tsSchedulerError;
    std::string overrideEmail;
    std::string company;  // how the mail names the task's company, once it is known
    try {
        IScheduledTaskPtr task = env.Store.OpenTaskForRun(taskId);
        TVelCompanyDef key = task->Company();
        company = Format("Client: %s (%s), company: %s (%s)", key.CustomClientNumber,
                         key.ClientName, key.CustomCompanyNumber, key.Name);
        overrideEmail = GetOverrideEmail(*task, options.UseOverrideEmail);
        // A value edited by hand that the task would read as something else: no run at all.
        CheckTaskParameters(task->Name(), *task->ParamSettings());
        TScheduledTaskResults previous = task->GetTaskResults();
        std::string interrupted;
        if (!previous.empty() && previous.back().Status.Code == tsInterrupted)
            interrupted = previous.back().Folder;
        TScheduledTaskFiles files = task->NewSession();
        TTaskStatusFile status(files.StatusFile);
        try {
            result = RunOpenedTask(task, files, status, adapter, options, env, overrideEmail,
                                   interrupted);
        } catch (...) {
            std::string message = CurrentExceptionMessage();
            result = tsSchedulerError;
            try {
                status.Write(tsSchedulerError, message);
            } catch (...) {
            }
            throw;
        }
    } catch (...) {
        result = tsSchedulerError;
        std::string message = CurrentExceptionMessage();
        if (env.FailureLine) {
            try {
                env.FailureLine(Format("Task %s did not run: %s", taskId,
                                       ReplaceAll(ReplaceAll(message, "\r", " "), "\n", " ")));
            } catch (...) {
            }
        }
        std::string body = "Unexpected error:\r\n" + message + "\r\n\r\nTask: " + taskId;
        if (!company.empty()) body += "\r\n" + company;
        std::string failure = SendErrorNotificationEmail(env.Mailer, "unknown task failed", body,
                                                         overrideEmail, options.MailOnSuccess);
        if (!failure.empty()) ReportFailureLine(env, MailFailureLine(failure));
    }
    return result;
}
