// velmora-tw-task: scheduled task folders from the command line (what the scheduler window
// does with its "Create task" and results views), for scripts and the demo.
//
//   new-import  COMPANY [--param PATH=VALUE]...   a timeclock import task with default options
//   new-export  COMPANY [--param PATH=VALUE]...   an employee export task with default options
//       COMPANY: --cl N --co N --client-code C --client-name N --company-code C --company-name N
//       prints the new task's identifier
//   set-param GUID PATH VALUE                    one text value of the task's parameters
//   list                                         identifier, kind, company and last run
//   results GUID                                 every run: folder, status, message, files
//   delete GUID                                  the task folder (refused while it runs)
//
// Tasks live in the SchedulerData folder of the path redirection, like the program's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ConnectionSettings.h"
#include "common/Exceptions.h"
#include "common/Redirection.h"
#include "common/TextUtils.h"
#include "log/LoggerCore.h"
#include "scheduler/ScheduledTask.h"
#include "scheduler/SwipeClockTaskAdapter.h"

namespace {

class EUsage : public EqzException {
  public:
    using EqzException::EqzException;
};

int ToInt(const std::string& text, const std::string& what) {
    int64_t value = 0;
    if (!TryStrToInt64(text, value) || value <= 0 || value > INT32_MAX)
        throw EUsage(Format("%s must be a positive number, not \"%s\"", what, text));
    return static_cast<int>(value);
}

// COMPANY options and --param PATH=VALUE pairs.
struct TNewTaskArgs {
    TVelCompanyDef Company;
    std::vector<std::pair<std::string, std::string>> Params;
};

TNewTaskArgs ParseNewTask(const std::vector<std::string>& args) {
    TNewTaskArgs result;
    std::map<std::string, std::string> named;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) throw EUsage("Missing value after " + name);
        const std::string& value = args[++i];
        if (name == "--param") {
            size_t eq = value.find('=');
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

void SetParams(IScheduledTask& task,
               const std::vector<std::pair<std::string, std::string>>& params) {
    for (const auto& [path, value] : params) task.ParamSettings()->SetAsString(path, value);
}

std::string LastRun(IScheduledTask& task) {
    TScheduledTaskResults runs = task.GetTaskResults();
    if (runs.empty()) return "Never run";
    auto newest = std::max_element(
        runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.Folder < b.Folder; });
    return newest->Folder + " " + StatusToString(newest->Status.Code);
}

// The tasks of velmora-tw-import: found through its redirection file (the one beside this
// program or installed with it), unless VELMORA_REDIRECTION_FILE names another.
TTaskStore ProgramTaskStore() {
    const char* chosen = std::getenv("VELMORA_REDIRECTION_FILE");
    if (chosen != nullptr && chosen[0] != '\0') return TTaskStore::Default();
    std::filesystem::path program =
        std::filesystem::path(ExecutablePath()).parent_path() / "velmora-tw-import";
    auto redirection =
        TRedirectionFile::CreateFromFile(ModuleRedirectionFileName(program.string()));
    return TTaskStore(redirection->GetDirectory("SchedulerData") + "Tasks");
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) throw EUsage("No command");
    const std::string& command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    TTaskStore store = ProgramTaskStore();

    if (command == "new-import" || command == "new-export") {
        TNewTaskArgs parsed = ParseNewTask(rest);
        IScheduledTaskPtr task;
        if (command == "new-import") {
            task = NewTCImportTask(store, parsed.Company);
        } else {
            task = NewEEExportTask(store, parsed.Company);
        }
        SetParams(*task, parsed.Params);
        std::printf("%s\n", task->GUID().c_str());
        return 0;
    }
    if (command == "set-param") {
        if (rest.size() != 3) throw EUsage("set-param needs GUID PATH VALUE");
        store.LoadTask(rest[0])->ParamSettings()->SetAsString(rest[1], rest[2]);
        return 0;
    }
    if (command == "list") {
        if (!rest.empty()) throw EUsage("list takes no arguments");
        ICommonLoggerPtr logger = CreateCommonLogger(CreateExceptionLogger(CreateStatefulLogger()));
        for (const std::string& guid : store.GetTaskGUIDs(*logger)) {
            try {
                IScheduledTaskPtr task = store.LoadTask(guid);
                TVelCompanyDef company = task->Company();
                std::printf("%s\t%s\tCl# %s, Co# %s\t%s\n", guid.c_str(), task->Name().c_str(),
                            company.CustomClientNumber.c_str(), company.CustomCompanyNumber.c_str(),
                            LastRun(*task).c_str());
            } catch (const EqzException& e) {
                std::printf("%s\t(cannot be opened: %s)\n", guid.c_str(), e.Message().c_str());
            }
        }
        return 0;
    }
    if (command == "results") {
        if (rest.size() != 1) throw EUsage("results needs GUID");
        IScheduledTaskPtr task = store.LoadTask(rest[0]);
        TScheduledTaskResults runs = task->GetTaskResults();
        std::sort(runs.begin(), runs.end(),
                  [](const auto& a, const auto& b) { return a.Folder < b.Folder; });
        for (const auto& run : runs) {
            TScheduledTaskFiles files = task->GetTaskResultFiles(run.Folder);
            std::printf("%s\t%u %s\t%s\n", run.Folder.c_str(), run.Status.Code,
                        StatusToString(run.Status.Code).c_str(), run.Status.Text.c_str());
            std::printf("    user log:  %s\n    debug log: %s\n    archive:   %s\n",
                        files.UserLogFile.c_str(), files.DebugLogFile.c_str(),
                        files.ArchiveFile.c_str());
        }
        return 0;
    }
    if (command == "delete") {
        if (rest.size() != 1) throw EUsage("delete needs GUID");
        store.DeleteTask(rest[0]);
        return 0;
    }
    throw EUsage("Unknown command " + command);
}

const char* const kUsage =
    "Usage: velmora-tw-task COMMAND [ARGUMENTS]\n"
    "  new-import COMPANY [--param PATH=VALUE]...\n"
    "  new-export COMPANY [--param PATH=VALUE]...\n"
    "      COMPANY: --cl N --co N --client-code C [--client-name N] --company-code C\n"
    "               [--company-name N]\n"
    "  set-param GUID PATH VALUE\n"
    "  list\n"
    "  results GUID\n"
    "  delete GUID\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const EUsage& e) {
        std::fprintf(stderr, "%s\n%s", e.Message().c_str(), kUsage);
    } catch (const EqzException& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
