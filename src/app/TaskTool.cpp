// velmora-tw-task: scheduled tasks from the command line, with the scheduler window's rules,
// for headless servers and scripts. Tasks live in the SchedulerData folder of the path
// redirection, like the program's.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/TaskCommands.h"
#include "common/AppConstants.h"
#include "common/Redirection.h"
#include "common/StandardOutput.h"
#include "common/TextUtils.h"

namespace {

// Exit code for every failure other than a usage error, including output that did not reach
// standard output.
constexpr int kFailure = 1;
// Shared by EUsage and EBadValue; only EUsage also gets the usage text after its message.
constexpr int kUsageError = 2;

// Goes to standard output for --help and to standard error after an EUsage message.
const char* const kUsage =
    "Usage: velmora-tw-task COMMAND [ARGUMENTS]\n"
    "  new-import COMPANY [--param PATH=VALUE]...   a timeclock import task; prints its ID\n"
    "  new-export COMPANY [--param PATH=VALUE]...   an employee export task; prints its ID\n"
    "      COMPANY: --cl N --co N --client-code C [--client-name N] --company-code C\n"
    "               [--company-name N]\n"
    "  set-param ID PATH VALUE    one parameter of the task (names its kind has)\n"
    "  list                       every task: kind, company, last run, schedule; crontab\n"
    "                             entries whose task folder is gone\n"
    "  show ID                    parameters, schedule, next five run times, last runs\n"
    "  results ID                 every run: folder, status, message, files\n"
    "  schedule ID CRON           sets the schedule (five cron fields or @daily etc.;\n"
    "                             \"\" removes it)\n"
    "  enable ID | disable ID     lets the schedule start the task, or stops it\n"
    "  run ID                     starts the task now, detached (refused while it runs)\n"
    "  delete ID                  the schedule, then the task folder (refused while it\n"
    "                             runs); for a task whose folder is gone, its schedule\n"
    "  check ID | --all           the configuration file and the task's parameters against\n"
    "                             their types and ranges; one line per finding\n"
    "  status [--since TIME] [--failed] [--format table|csv|json]\n"
    "                             one line per task: last start, how it was started,\n"
    "                             outcome, first problem, whether an import may have\n"
    "                             reached the payroll, next run, missed; failures first.\n"
    "                             TIME: yyyy-mm-dd, yyyy-mm-ddThh:mm or hh:mm (today)\n"
    "  digest [--print]           one mail listing every task that ran, failed, did not\n"
    "                             start or was missed between DigestFrom and DigestTo of\n"
    "                             the configuration (06:00-08:00), failures first; for a\n"
    "                             crontab line after the window (TaskReportMails=False\n"
    "                             then stops the mail of each run)\n"
    "  --help | --version\n"
    "Exit codes: 0 success, 1 failure, 2 usage error or a value out of range.\n";

// The program jobs start: velmora-tw-import beside this program.
std::string ImportProgram() {
    // Taken from this executable's folder, so "/opt/v/bin/velmora-tw-task" gives
    // "/opt/v/bin/velmora-tw-import".
    return (std::filesystem::path(ExecutablePath()).parent_path() / "velmora-tw-import").string();
}

// The tasks of velmora-tw-import: found through its redirection file (the one beside that
// program or installed with it), unless VELMORA_REDIRECTION_FILE names another.
TTaskStore ProgramTaskStore() {
    const char* chosen = std::getenv("VELMORA_REDIRECTION_FILE");
    // An empty value counts as unset, so the redirection file beside velmora-tw-import is used.
    if (chosen != nullptr && chosen[0] != '\0') return TTaskStore::Default();
    auto redirection = TRedirectionFile::CreateFromFile(ModuleRedirectionFileName(ImportProgram()));
    // The folder and "Tasks" are joined by plain concatenation, with no separator added here.
    return TTaskStore(redirection->GetDirectory("SchedulerData") + "Tasks");
}

void Expect(const std::vector<std::string>& rest, size_t count, const char* usage) {
    // The count must match exactly: a surplus argument is a usage error, never ignored.
    if (rest.size() != count) throw EUsage(usage);
}

int Run(const std::vector<std::string>& args) {
    // Becomes "No command" plus the usage on standard error, with exit code 2.
    if (args.empty()) throw EUsage("No command");
    const std::string& command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help is answered before the command is checked, so it needs no tasks folder.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("velmora-tw-task %s\n", FileVersionText().c_str());
        return 0;
    }
    // The dispatch below needs every command it handles listed here; one missing is refused as
    // unknown before dispatch.
    static const char* const kCommands[] = {
        "new-import", "new-export", "set-param", "list",   "show",  "results", "schedule",
        "enable",     "disable",    "run",       "delete", "check", "status",  "digest"};
    bool known = false;
    for (const char* name : kCommands) known = known || command == name;
    if (!known) throw EUsage("Unknown command " + command);
    // A --help anywhere after a known command prints the usage and does nothing else, so "delete
    // ID --help" deletes nothing.
    for (const std::string& arg : rest) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }

    // The store and program are resolved only after the command line passed these checks, so help,
    // version and unknown commands never read a redirection file.
    TTaskCommands commands(ProgramTaskStore(), ImportProgram());
    if (command == "new-import") return commands.NewTask("TCImport", rest);
    if (command == "new-export") return commands.NewTask("EEExport", rest);
    if (command == "set-param") {
        Expect(rest, 3, "set-param needs ID PATH VALUE");
        return commands.SetParam(rest[0], rest[1], rest[2]);
    }
    if (command == "list") {
        Expect(rest, 0, "list takes no arguments");
        return commands.List();
    }
    // status, digest and the two new-* commands check their own arguments.
    if (command == "status") return commands.Status(rest);
    if (command == "digest") return commands.Digest(rest);
    if (command == "schedule") {
        Expect(rest, 2, "schedule needs ID CRON");
        return commands.Schedule(rest[0], rest[1]);
    }
    // Every command left takes exactly one ID; the message names it, as in "show needs ID".
    Expect(rest, 1, (command + " needs ID").c_str());
    if (command == "show") return commands.Show(rest[0]);
    if (command == "results") return commands.Results(rest[0]);
    if (command == "enable") return commands.Enable(rest[0], true);
    if (command == "disable") return commands.Enable(rest[0], false);
    if (command == "run") return commands.Run(rest[0]);
    if (command == "check") return commands.Check(rest[0]);
    // Only "delete" gets here, since every other listed command has returned above.
    return commands.Delete(rest[0]);
}

// What was printed must have reached standard output: a full disk or a closed pipe makes the
// command a failure, whatever it did.
int WithOutputChecked(int code) {
    // Turns any result, even 0, into 1 when the printed text did not reach standard output.
    return StandardOutputWritten("velmora-tw-task") ? code : kFailure;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0], the program path, is left out, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // The output check runs only when Run returns; a raised exception skips it.
        return WithOutputChecked(Run(args));
    } catch (const EUsage& e) {
        std::fprintf(stderr, "%s\n%s", e.Message().c_str(), kUsage);
        return kUsageError;
    } catch (const EBadValue& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return kUsageError;
    } catch (const EqzException& e) {
        // Any other failure prints its message and falls through to kFailure.
        std::fprintf(stderr, "%s\n", e.Message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return kFailure;
}
