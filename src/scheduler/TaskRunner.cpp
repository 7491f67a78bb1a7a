#include "scheduler/TaskRunner.h"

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

std::string CurrentExceptionMessage() {
    try {
        throw;
    } catch (const EqzException& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

namespace fs = std::filesystem;

namespace {

// Steps 2 to 6 of a run, once the task is open and its status file exists.
uint16_t RunOpenedTask(const IScheduledTaskPtr& task, const TScheduledTaskFiles& files,
                       TTaskStatusFile& status, const ITaskAdapterPtr& adapter,
                       const TTaskRunOptions& options, const TTaskRunEnvironment& env,
                       const std::string& overrideEmail) {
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
                           fs::path(files.StatusFile).parent_path().string(), logger);
    } catch (...) {
        keeper.Stop();
        keeper.Save();
        throw;
    }
    try {
        adapter->Execute(keeper.Logger(), task);
    } catch (...) {
        logger.StopException();
    }
    std::string log = options.IncludeUserLog ? keeper.UserLogText() : std::string();
    uint16_t result;
    std::optional<std::string> word;
    if (keeper.Errors() > 0) {
        result = tsError;
        word = "FAILED";
    } else if (keeper.Warnings() > 0) {
        result = tsWarning;
        if (options.MailOnWarnings || options.MailOnSuccess) word = "partially succeeded";
    } else {
        result = tsOK;
        if (options.MailOnSuccess) word = "Successful";
    }
    // The report goes out while the logs are open, so a failed mail is logged in them; the
    // result is taken before and stays as it is.
    if (word) {
        std::string failure = SendTaskProblemNotificationEmail(
            env.Mailer, *task, *word, overrideEmail, options.MailOnSuccess, log);
        if (!failure.empty()) logger.LogWarning("The report mail was not sent: " + failure);
    }
    keeper.Stop();
    keeper.Save();
    status.Write(result, "");
    status.Close();
    return result;
}

}  // namespace

TTaskRunEnvironment DefaultTaskRunEnvironment(IqzSettingsPtr appSettings) {
    IRedirectionPtr redirection = Redirection();
    TTaskRunEnvironment env{TTaskStore(redirection->GetDirectory("SchedulerData") + "Tasks"),
                            redirection->GetDirectory("HTMLTemplates"), DefaultArchiveWriter(),
                            DefaultTaskMailer(std::move(appSettings))};
    const TAppConfig& config = GetAppConfig();
    env.RunSlots = RunSlotPolicyFor(env.Store.TasksDir(), config.RunSlots,
                                    config.RunSlotWaitSeconds, FindAppConfigFile());
    return env;
}

uint16_t ExecuteScheduledTask(const std::string& taskId, const ITaskAdapterPtr& adapter,
                              const TTaskRunOptions& options, const TTaskRunEnvironment& env) {
    uint16_t result = tsSchedulerError;
    std::string overrideEmail;
    try {
        IScheduledTaskPtr task = env.Store.OpenTaskForRun(taskId);
        overrideEmail = GetOverrideEmail(*task, options.UseOverrideEmail);
        TScheduledTaskFiles files = task->NewSession();
        TTaskStatusFile status(files.StatusFile);
        try {
            result = RunOpenedTask(task, files, status, adapter, options, env, overrideEmail);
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
        SendErrorNotificationEmail(env.Mailer, "unknown task failed",
                                   "Unexpected error:\r\n" + CurrentExceptionMessage(),
                                   overrideEmail, options.MailOnSuccess);
    }
    return result;
}
