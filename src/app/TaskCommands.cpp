/*
 * Implements the task subcommands of TTaskCommands over a task store: creating tasks, setting
 * parameters, listing, showing, scheduling, enabling, running, deleting and checking them, plus
 * status and digest reports. Commands that need the scheduler go through Scheduled, which builds
 * one TScheduled (a logger plus a TScheduler over the store and the system scheduler) on first use
 * and keeps it. ScheduledTask also checks the identifier, loads the task and locates it, and its
 * callers then use the scheduler's current-task calls. Status and Digest build their own scheduler
 * with TNoDescription instead. Output goes to standard output; command-line mistakes are thrown as
 * EUsage and other failures as EqzException.
 */
#include "app/TaskCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "common/AppConfig.h"
#include "common/Guid.h"
#include "common/SettingsRegistry.h"
#include "common/TextUtils.h"
#include "log/LoggerCore.h"
#include "scheduler/CronExpression.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "scheduler/SystemSchedulerTasks.h"
#include "scheduler/TaskDigest.h"
#include "scheduler/TaskJobLog.h"
#include "scheduler/TaskNotification.h"
#include "scheduler/TaskParams.h"
#include "scheduler/TaskStatusBoard.h"

namespace {

// How many upcoming start times Show computes from the cron expression.
constexpr int kNextRunTimes = 5;
// How many of the newest run results Show lists.
constexpr size_t kShownRuns = 5;
// How many job log entries Show reads and prints.
constexpr size_t kShownJobLogEntries = 5;

// ISO 8601, local time.
std::string TimeText(TDateTime value) {
    // A zero time means "never" and is shown as "-" rather than as a date far in the past.
    if (value.IsZero()) return "-";
    TDateParts p = DecodeDateTime(value);
    return Format("%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
}

int ToInt(const std::string& text, const std::string& what) {
    int64_t value = 0;
    // Rejects zero, negative numbers, text that is not a number and values above INT32_MAX, so "0"
    // and "-3" are both usage errors.
    if (!TryStrToInt64(text, value) || value <= 0 || value > INT32_MAX)
        throw EUsage(Format("%s must be a positive number, not \"%s\"", what, text));
    return static_cast<int>(value);
}

void CheckGuid(const std::string& guid) {
    if (!IsBracedGuid(guid)) throw EUsage(Format("\"%s\" is not a task identifier", guid));
}

// COMPANY options and --param PATH=VALUE pairs.
struct TNewTaskArgs {
    TVelCompanyDef Company;
    std::vector<std::pair<std::string, std::string>> Params;
};

// Every option takes the next argument as its value, so a trailing option with no value is
// refused. A repeated company option keeps its last value, while every --param pair is kept in
// order.
TNewTaskArgs ParseNewTask(const std::vector<std::string>& args) {
    TNewTaskArgs result;
    std::map<std::string, std::string> named;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) throw EUsage("Missing value after " + name);
        const std::string& value = args[++i];
        if (name == "--param") {
            size_t eq = value.find('=');
            // The '=' must be present and PATH must not be empty; "=x" is refused, while "a="
            // gives an empty value.
            if (eq == std::string::npos || eq == 0)
                throw EUsage("--param needs PATH=VALUE, not \"" + value + "\"");
            result.Params.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (name == "--cl" || name == "--co" || name == "--client-code" ||
                   name == "--client-name" || name == "--company-code" ||
                   name == "--company-name") {
            named[name] = value;
        } else {
            throw EUsage("Unknown option " + name);
        }
    }
    // The two numbers and the two codes are required. The names are optional and become empty
    // strings through the map's operator[].
    for (const char* required : {"--cl", "--co", "--client-code", "--company-code"})
        if (!named.count(required)) throw EUsage(std::string("Missing ") + required);
    result.Company.ClNbr = ToInt(named["--cl"], "--cl");
    result.Company.CoNbr = ToInt(named["--co"], "--co");
    result.Company.CustomClientNumber = named["--client-code"];
    result.Company.ClientName = named["--client-name"];
    result.Company.CustomCompanyNumber = named["--company-code"];
    result.Company.Name = named["--company-name"];
    return result;
}

// A parameter the kind reads (a usage error otherwise), with a value that fits its rule.
void CheckParam(const std::string& kind, const std::string& path, const std::string& value) {
    // A path the kind does not know is a usage error. A value that fails its rule is thrown again
    // as EBadValue with the same message.
    if (!IsTaskParameter(kind, path))
        throw EUsage(Format("A task of kind %s has no parameter \"%s\"", kind, path));
    try {
        CheckTaskParameter(kind, path, value);
    } catch (const EqzException& e) {
        throw EBadValue(e.Message());
    }
}

// Prints findings as the settings tool's check does; false when one is an error.
bool PrintFindings(const std::vector<TValueFinding>& findings) {
    // ok stays false once any error is printed; warnings are printed but do not change it.
    bool ok = true;
    for (const TValueFinding& finding : findings) {
        std::printf("%s: %s\n", finding.Error ? "error" : "warning", finding.Text.c_str());
        ok = ok && !finding.Error;
    }
    return ok;
}

// A fresh logger is built on every call; each caller gets its own.
ICommonLoggerPtr QuietLogger() {
    return CreateCommonLogger(CreateExceptionLogger(CreateStatefulLogger()));
}

// What the list shows about a task's schedule.
std::string ScheduleText(const TSchedulerTaskRow& row) {
    // ENABLED is optional. When there is no value the task has no schedule entry; when it is false
    // the entry is disabled and the expression is shown in brackets; when it is true the
    // expression, its state and the next start follow.
    if (!row.ENABLED) return "no schedule entry";
    if (!*row.ENABLED) return row.SCHEDULE.empty() ? "disabled" : "disabled (" + row.SCHEDULE + ")";
    std::string text = row.SCHEDULE.empty() ? row.SCHEDULE_STATE : row.SCHEDULE;
    if (!row.SCHEDULE.empty() && !row.SCHEDULE_STATE.empty())
        text += " (" + row.SCHEDULE_STATE + ")";
    if (!row.NEXT_RUN_TIME.IsZero()) text += ", next " + TimeText(row.NEXT_RUN_TIME);
    return text;
}

// Said where the person who schedules reads it, not only in a log.
void WarnWithoutCron(const TScheduler& scheduler) {
    // Only warns: scheduling still goes ahead, but the person doing it learns that nothing will
    // start.
    if (!scheduler.ServiceRunning())
        std::fprintf(stderr,
                     "Warning: the cron service is not running: scheduled tasks will not start\n");
}

std::string LastRunText(const TSchedulerTaskRow& row) {
    // With no recorded start time only the status is shown, without a leading time.
    return row.LAST_RUN_TIME.IsZero() ? row.LAST_RUN_STATUS
                                      : TimeText(row.LAST_RUN_TIME) + " " + row.LAST_RUN_STATUS;
}

}  // namespace

// Bundles the scheduler with the logger it was given, so both live as long as the TTaskCommands
// that holds them.
class TTaskCommands::TScheduled {
  public:
    TScheduled(const TTaskStore& store, const std::string& program)
        : logger_(QuietLogger()),
          scheduler_(CreateSwipeClockTaskAdapter(AppSettings()), logger_, store,
                     CreateDefaultSystemScheduler(store), Options(program)) {}
    TScheduler& Scheduler() { return scheduler_; }

  private:
    static TSchedulerOptions Options(const std::string& program) {
        TSchedulerOptions options;
        options.ApplicationPath = program;
        return options;
    }
    // Declared before scheduler_ so that it is initialised first; the scheduler's constructor
    // receives it.
    ICommonLoggerPtr logger_;
    TScheduler scheduler_;
};

TTaskCommands::TTaskCommands(TTaskStore store, std::string program)
    : store_(std::move(store)), program_(std::move(program)) {}

TTaskCommands::~TTaskCommands() = default;

// Built on first use only. If construction throws, nothing is stored, and the next call tries
// again.
TTaskCommands::TScheduled& TTaskCommands::Scheduled() {
    if (!scheduled_) scheduled_ = std::make_unique<TScheduled>(store_, program_);
    return *scheduled_;
}

TTaskCommands::TScheduled& TTaskCommands::ScheduledTask(const std::string& guid) {
    CheckGuid(guid);
    // Loaded first so that a missing or unreadable task fails with the store's own message rather
    // than a generic one.
    store_.LoadTask(guid);  // the task's own error when it cannot be opened
    TScheduled& scheduled = Scheduled();
    // The scheduler is searched with the identifier in upper case.
    if (!scheduled.Scheduler().LocateTask(UpperCase(guid)))
        throw EqzException(Format("Task %s cannot be listed", guid));
    return scheduled;
}

int TTaskCommands::NewTask(const std::string& kind, const std::vector<std::string>& args) {
    TNewTaskArgs parsed = ParseNewTask(args);
    // Checked before anything is made: a refused value leaves no half-made task behind.
    for (const auto& [path, value] : parsed.Params) CheckParam(kind, path, value);
    auto params = [&](IqzSettings& settings) {
        for (const auto& [path, value] : parsed.Params) settings.SetAsString(path, value);
    };
    // Any kind other than "TCImport" creates an EEExport task.
    IScheduledTaskPtr task = kind == "TCImport" ? NewTCImportTask(store_, parsed.Company, params)
                                                : NewEEExportTask(store_, parsed.Company, params);
    // A task whose identifier did not reach the caller would be made again by a retry.
    std::printf("%s\n", task->GUID().c_str());
    // If the identifier could not be written, the new task is deleted again and the command fails,
    // so a retry cannot leave two tasks behind.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::string reason = std::strerror(errno);
        store_.DeleteTask(task->GUID());
        throw EqzException(Format("cannot write the output: %s; no task was made", reason));
    }
    return 0;
}

int TTaskCommands::SetParam(const std::string& guid, const std::string& path,
                            const std::string& value) {
    CheckGuid(guid);
    IScheduledTaskPtr task = store_.LoadTask(guid);
    CheckParam(task->Name(), path, value);
    task->ParamSettings()->SetAsString(path, value);
    return 0;
}

int TTaskCommands::List() {
    std::error_code error;
    // A missing tasks folder is fine and lists nothing; a plain file in its place is an error. The
    // error_code overloads keep the checks from throwing.
    if (std::filesystem::exists(store_.TasksDir(), error) &&
        !std::filesystem::is_directory(store_.TasksDir(), error))
        throw EqzException(Format("The tasks folder %s is not a folder", store_.TasksDir()));
    std::unique_ptr<TScheduled>* scheduled = nullptr;
    // If the scheduler cannot be built, the command only warns; the folder loop below still lists
    // every task without its schedule.
    try {
        Scheduled();
        scheduled = &scheduled_;
    } catch (const EqzException& e) {
        std::fprintf(stderr, "Schedules are not shown: %s\n", e.Message().c_str());
    }
    if (scheduled != nullptr) {
        TScheduler& scheduler = (*scheduled)->Scheduler();
        WarnWithoutCron(scheduler);
        for (const TSchedulerTaskRow& row : scheduler.Tasks()) {
            std::string last = LastRunText(row);
            std::printf("%s\t%s\tCl# %s, Co# %s\t%s\t%s\n", row.GUID.c_str(), row.NAME.c_str(),
                        row.CUSTOM_CLIENT_NUMBER.c_str(), row.CUSTOM_COMPANY_NUMBER.c_str(),
                        last.c_str(), ScheduleText(row).c_str());
        }
    }
    // Folders the list could not open, and schedules left without their folder.
    for (const std::string& guid : store_.GetTaskGUIDs(*QuietLogger())) {
        bool listed = false;
        if (scheduled != nullptr)
            for (const auto& row : (*scheduled)->Scheduler().Tasks())
                listed = listed || SameText(row.GUID, guid);
        if (listed) continue;
        try {
            IScheduledTaskPtr task = store_.LoadTask(guid);
            TVelCompanyDef company = task->Company();
            TScheduledTaskResults runs = task->GetTaskResults();
            // Uses the last result, because results come ordered by start time.
            std::string last = runs.empty() ? "Never run"
                                            : TimeText(runs.back().Started) + " " +
                                                  StatusToString(runs.back().Status.Code);
            std::printf("%s\t%s\tCl# %s, Co# %s\t%s\n", guid.c_str(),
                        task->UserFriendlyName().c_str(), company.CustomClientNumber.c_str(),
                        company.CustomCompanyNumber.c_str(), last.c_str());
        } catch (const EqzException& e) {
            // A task that cannot be opened gets one line of its own and does not stop the list.
            std::printf("%s\t(cannot be opened: %s)\n", guid.c_str(), e.Message().c_str());
        }
    }
    // Crontab entries whose task folder no longer exists, with the command that removes them.
    if (scheduled != nullptr)
        for (const TOrphanWorkItem& orphan : (*scheduled)->Scheduler().Orphans())
            std::printf(
                "%s\t(task folder missing; its crontab entry remains: %s%s; remove it "
                "with: velmora-tw-task delete %s)\n",
                orphan.GUID.c_str(),
                orphan.Schedule.empty() ? "no schedule" : orphan.Schedule.c_str(),
                orphan.Disabled ? ", disabled" : "", orphan.GUID.c_str());
    return 0;
}

int TTaskCommands::Results(const std::string& guid) {
    CheckGuid(guid);
    IScheduledTaskPtr task = store_.LoadTask(guid);
    for (const auto& run : task->GetTaskResults()) {  // by start time
        // For each run this prints its folder, status code and text, then the paths of its user
        // log, debug log and archive.
        TScheduledTaskFiles files = task->GetTaskResultFiles(run.Folder);
        std::printf("%s\t%u %s\t%s\n", run.Folder.c_str(), run.Status.Code,
                    StatusToString(run.Status.Code).c_str(), run.Status.Text.c_str());
        std::printf("    user log:  %s\n    debug log: %s\n    archive:   %s\n",
                    files.UserLogFile.c_str(), files.DebugLogFile.c_str(),
                    files.ArchiveFile.c_str());
    }
    return 0;
}

int TTaskCommands::Show(const std::string& guid) {
    TScheduler& scheduler = ScheduledTask(guid).Scheduler();
    // The row located by ScheduledTask, taken through the scheduler's current index.
    const TSchedulerTaskRow& row = scheduler.Tasks()[scheduler.CurrentTaskIndex()];
    IScheduledTaskPtr task = store_.LoadTask(guid);
    std::printf("Task:      %s\nKind:      %s (%s)\n", row.GUID.c_str(), row.NAME.c_str(),
                task->Name().c_str());
    std::printf("Client:    %s %s\nCompany:   %s %s\n", row.CUSTOM_CLIENT_NUMBER.c_str(),
                row.CLIENT_NAME.c_str(), row.CUSTOM_COMPANY_NUMBER.c_str(),
                row.COMPANY_NAME.c_str());
    std::printf("Schedule:  %s\n", ScheduleText(row).c_str());
    // The newest start, also one that did not get as far as its run folder.
    std::printf("Last run:  %s\n", LastRunText(row).c_str());
    // Upcoming times are shown only for a task with a schedule that is explicitly enabled.
    if (!row.SCHEDULE.empty() && row.ENABLED.value_or(false)) {
        TCronExpression expression = TCronExpression::Parse(row.SCHEDULE);
        TDateTime from = store_.Clock()->Now();
        std::printf("Next runs:");
        // Each search starts from the previous result, so the list gives consecutive start times.
        // It stops early when the expression has no further time.
        for (int i = 0; i < kNextRunTimes; ++i) {
            auto next = expression.NextAfter(from);
            if (!next) break;
            std::printf("%s%s\n", i == 0 ? " " : "           ", TimeText(*next).c_str());
            from = *next;
        }
        std::printf("\n");
    }
    // Summary lines separated by CRLF are each indented by two spaces.
    std::printf("Summary:\n  %s\n", ReplaceAll(row.SUMMARY, "\r\n", "\n  ").c_str());
    std::printf("Parameters:\n");
    std::vector<std::string> held;
    // Held in a std::function so that it can call itself; it collects every value path
    // depth-first, with components joined by a backslash.
    std::function<void(const std::string&)> collect = [&](const std::string& node) {
        std::string prefix = node.empty() ? "" : node + "\\";
        for (const auto& name : task->ParamSettings()->GetValueNames(node))
            held.push_back(prefix + name);
        for (const auto& child : task->ParamSettings()->GetChildNodes(node))
            collect(prefix + child);
    };
    collect("");
    for (const std::string& path : held)
        std::printf("  %s=%s\n", path.c_str(), task->ParamSettings()->GetAsString(path).c_str());
    std::printf("Last runs:\n");
    TScheduledTaskResults runs = task->GetTaskResults();
    // With 8 runs, first is 3 and runs 3 to 7 are shown; with 5 or fewer, all are shown.
    size_t first = runs.size() > kShownRuns ? runs.size() - kShownRuns : 0;
    for (size_t i = first; i < runs.size(); ++i)
        std::printf("  %s\t%s\t%s\n", runs[i].Folder.c_str(),
                    StatusToString(runs[i].Status.Code).c_str(), runs[i].Status.Text.c_str());
    if (runs.empty()) std::printf("  (none)\n");
    // An empty result means no job log is shown at all, with no heading.
    auto log = ReadJobLog(TaskJobLogFile(store_.TaskDirByGUID(guid)), kShownJobLogEntries);
    if (!log.empty()) {
        std::printf("Job log (%s):\n", TaskJobLogFile(store_.TaskDirByGUID(guid)).c_str());
        for (const auto& entry : log) {
            std::printf("  %s started%s\n", TimeText(entry.Started).c_str(),
                        entry.ExitCode ? Format(", exit code %d", *entry.ExitCode).c_str() : "");
            for (const auto& line : entry.Lines) std::printf("    %s\n", line.c_str());
        }
    }
    return 0;
}

int TTaskCommands::Schedule(const std::string& guid, const std::string& cron) {
    // A non-empty expression is parsed before anything else, so a bad one throws and changes
    // nothing. An empty one is passed on unparsed.
    if (!Trim(cron).empty()) TCronExpression::Parse(Trim(cron));  // a bad one changes nothing
    TScheduler& scheduler = ScheduledTask(guid).Scheduler();
    scheduler.ShowScheduleForCurrentTask([&](std::string& expression) {
        // The stored expression is always the trimmed text, including an empty one.
        expression = Trim(cron);
        return true;
    });
    // Warns about the cron service only when a schedule was actually set.
    if (!Trim(cron).empty()) WarnWithoutCron(scheduler);
    return 0;
}

int TTaskCommands::Enable(const std::string& guid, bool enable) {
    ScheduledTask(guid).Scheduler().EnableCurrentTask(enable);
    return 0;
}

int TTaskCommands::Run(const std::string& guid) {
    TScheduler& scheduler = ScheduledTask(guid).Scheduler();
    // Refuses to start a second run while one is still going.
    if (scheduler.CurrentTaskIsRunning()) throw EqzException("Task is already running now");
    // What would stop the run before it begins is said here, not only in the job log.
    CheckAppConfigUsable();
    CheckAppSettingsUsable();
    IScheduledTaskPtr task = store_.LoadTask(guid);
    CheckTaskParameters(task->Name(), *task->ParamSettings());
    scheduler.RunCurrentTask();
    std::printf("The task is running now; see its result with: velmora-tw-task show %s\n",
                guid.c_str());
    return 0;
}

int TTaskCommands::Delete(const std::string& guid) {
    CheckGuid(guid);
    TScheduler& scheduler = Scheduled().Scheduler();
    // When the task's folder exists, the scheduler deletes the whole task. Otherwise only leftover
    // crontab entries for that identifier are removed.
    if (store_.TaskExists(guid)) {
        scheduler.DeleteTask(UpperCase(guid));
        return 0;
    }
    // Nothing removed means there was neither a folder nor an entry for the identifier.
    if (scheduler.RemoveWorkItemsOf(UpperCase(guid)) == 0)
        throw EqzException(Format("There is no task %s", guid));
    std::printf("The task's folder was already gone; its crontab entry is removed.\n");
    return 0;
}

int TTaskCommands::Check(const std::string& guidOrAll) {
    std::vector<std::string> guids;
    // "--all" checks every task folder; anything else must be a single braced identifier.
    if (guidOrAll == "--all") {
        guids = store_.GetTaskGUIDs(*QuietLogger());
    } else {
        CheckGuid(guidOrAll);
        guids.push_back(guidOrAll);
    }
    std::string configFile = FindAppConfigFile();
    std::vector<TValueFinding> config = CheckAppConfigFile(configFile);
    bool ok = PrintFindings(config);
    // The "ok" line for the configuration appears only when it produced no findings at all,
    // including warnings.
    if (config.empty()) std::printf("ok: configuration file <%s>\n", configFile.c_str());
    for (const std::string& guid : guids) {
        std::vector<TValueFinding> findings;
        try {
            IScheduledTaskPtr task = store_.LoadTask(guid);
            findings = CheckTaskParameterStore(task->Name(), *task->ParamSettings());
            // Each finding gets the task identifier in front, so lines from several tasks can be
            // told apart.
            for (TValueFinding& finding : findings) finding.Text = guid + ": " + finding.Text;
        } catch (const EqzException& e) {
            // A task that cannot be loaded becomes an error finding, and the other tasks are still
            // checked.
            findings.push_back({true, guid + ": " + e.Message()});
        }
        // PrintFindings is called before "&& ok", so findings are printed even after an earlier
        // error.
        ok = PrintFindings(findings) && ok;
        if (findings.empty()) std::printf("ok: %s: every task parameter fits\n", guid.c_str());
    }
    // Exit code 1 when any error was printed; warnings alone give 0.
    return ok ? 0 : 1;
}

namespace {

// Describes nothing: the board must not wait for a service.
class TNoDescription : public ITaskAdapter {
  public:
    // Does nothing, so building the scheduler or the status board never waits for a service.
    void Execute(const ICommonLoggerPtr&, const IScheduledTaskPtr&) override {}
    // Leaves the description untouched.
    void Describe(const ICommonLoggerPtr&, const IScheduledTaskPtr&, std::string&) override {}
};

// "yyyy-mm-dd", "yyyy-mm-ddThh:nn[:ss]" (or a blank for the "T"), or "hh:nn" for today.
TDateTime ParseTimeArgument(const std::string& text, TDateTime now) {
    // Fields the format being tried does not set are filled in afterwards: the date for "hh:nn",
    // midnight for a date alone.
    TDateParts p;
    char separator = 'T';
    int fields = 0;
    // Written by %n only when the scan reaches it, so a partial match leaves it 0 and fails the
    // whole-text check below.
    int consumed = 0;
    std::string value = Trim(text);
    // "08:30" matches here only if nothing follows the minutes; the date is then taken from now.
    if (std::sscanf(value.c_str(), "%2d:%2d%n", &p.Hour, &p.Minute, &consumed) == 2 &&
        consumed == static_cast<int>(value.size())) {
        TDateParts today = DecodeDateTime(now);
        p.Year = today.Year;
        p.Month = today.Month;
        p.Day = today.Day;
        // Set to 5 so that the fields check below accepts the time-only form.
        fields = 5;
    } else {
        // The longest form is tried first; "…Thh:nn" without seconds yields 6 fields and moves on
        // to the next form.
        fields = std::sscanf(value.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &p.Year, &p.Month, &p.Day,
                             &separator, &p.Hour, &p.Minute, &p.Second, &consumed);
        if (fields < 7) {
            // Reset because %n keeps its old value when the next scan stops before reaching it.
            consumed = 0;
            fields = std::sscanf(value.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &p.Year, &p.Month, &p.Day,
                                 &separator, &p.Hour, &p.Minute, &consumed);
            if (fields < 6) {
                consumed = 0;
                fields = std::sscanf(value.c_str(), "%4d-%2d-%2d%n", &p.Year, &p.Month, &p.Day,
                                     &consumed);
                // A date alone means midnight, and the separator is reset to 'T' so that whatever
                // the failed scans read does not cause a refusal.
                p.Hour = p.Minute = p.Second = 0;
                separator = 'T';
            }
        }
    }
    TDateTime result;
    // The whole text must have been used, the separator must be 'T' or a blank, and
    // TryEncodeDateTime must accept the parts, which rejects impossible dates such as month 13.
    if (fields < 3 || consumed != static_cast<int>(value.size()) ||
        (separator != 'T' && separator != ' ') || !TryEncodeDateTime(p, result))
        throw EUsage(Format("\"%s\" is not a time (yyyy-mm-dd, yyyy-mm-ddThh:mm or hh:mm)", text));
    return result;
}

}  // namespace

int TTaskCommands::Status(const std::vector<std::string>& args) {
    std::optional<TDateTime> since;
    bool failedOnly = false;
    TStatusFormat format = TStatusFormat::Table;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // --failed takes no value; the other two options each take the next argument.
        if (name == "--failed") {
            failedOnly = true;
            continue;
        }
        if (name != "--since" && name != "--format") throw EUsage("Unknown option " + name);
        if (i + 1 >= args.size()) throw EUsage("Missing value after " + name);
        const std::string& value = args[++i];
        if (name == "--since") {
            // A time-only value is read as that time today, by the store's clock.
            since = ParseTimeArgument(value, store_.Clock()->Now());
        } else if (value == "table" || value == "csv" || value == "json") {
            format = value == "table" ? TStatusFormat::Table
                     : value == "csv" ? TStatusFormat::Csv
                                      : TStatusFormat::Json;
        } else {
            throw EUsage("--format is table, csv or json, not \"" + value + "\"");
        }
    }
    std::error_code error;
    if (std::filesystem::exists(store_.TasksDir(), error) &&
        !std::filesystem::is_directory(store_.TasksDir(), error))
        throw EqzException(Format("The tasks folder %s is not a folder", store_.TasksDir()));
    TSchedulerOptions options;
    options.ApplicationPath = program_;
    TScheduler scheduler(std::make_shared<TNoDescription>(), QuietLogger(), store_,
                         CreateDefaultSystemScheduler(store_), options);
    WarnWithoutCron(scheduler);
    std::vector<TTaskStatusLine> lines;
    for (TTaskStatusLine& line : TaskStatusLines(scheduler, store_)) {
        if (failedOnly && !line.Failed()) continue;
        // With --since, a line is dropped when it never started or started before the given time,
        // unless it is marked Missed.
        if (since && (line.LastStart.IsZero() || line.LastStart < *since) && !line.Missed) continue;
        lines.push_back(std::move(line));
    }
    // The chosen formatter builds the whole text and it is written at once; an empty selection is
    // passed to it like any other.
    std::fputs(FormatTaskStatus(lines, format).c_str(), stdout);
    return 0;
}

int TTaskCommands::Digest(const std::vector<std::string>& args) {
    bool print = false;
    for (const std::string& arg : args) {
        if (arg != "--print") throw EUsage("Unknown option " + arg);
        print = true;
    }
    CheckAppConfigUsable();
    const TAppConfig& config = GetAppConfig();
    // The window is computed from the configured start and end times and the store's clock.
    TDigestWindow window = LatestDigestWindow(store_.Clock()->Now(), MinuteOfDay(config.DigestFrom),
                                              MinuteOfDay(config.DigestTo));
    TSchedulerOptions options;
    options.ApplicationPath = program_;
    TScheduler scheduler(std::make_shared<TNoDescription>(), QuietLogger(), store_,
                         CreateDefaultSystemScheduler(store_), options);
    std::vector<TDigestEntry> entries =
        CollectDigest(scheduler, store_, window, store_.Clock()->Now());
    std::string subject = DigestSubject(entries, window);
    std::string body = DigestBody(entries, window);
    // --print only shows the mail, with CRLF turned into LF; it needs no mail settings and sends
    // nothing.
    if (print) {
        std::printf("Subject: %s\n\n%s", subject.c_str(), ReplaceAll(body, "\r\n", "\n").c_str());
        return 0;
    }
    // Settings are checked only on the sending path, because only the mailer reads them.
    CheckAppSettingsUsable();
    std::string failure = SendErrorNotificationEmail(DefaultTaskMailer(AppSettings()), subject,
                                                     body, config.DigestMailTo, true);
    // A non-empty result is the reason the mail failed to send; the subject is printed only after
    // a successful send.
    if (!failure.empty()) throw EqzException("The digest mail was not sent: " + failure);
    std::printf("%s\n", subject.c_str());
    return 0;
}
