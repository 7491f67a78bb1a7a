/*
 * Builds the inputs for one benchmark size. It runs the Python data generator as a child process
 * into a temporary folder, then reads the five XML files it writes into a TExportBenchInputs. The
 * folder is removed whether the reading succeeds or throws.
 */
#include "BenchInputs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

// Passed to posix_spawnp so the generator inherits this process's environment, including the
// search path used to find python3.
extern char** environ;

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes the arguments by value so that each string's data() gives the writable char* that argv
// needs; the vector must stay alive until the spawn returns. A failure to start, a nonzero exit or
// a death by signal all throw.
void Run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the benchmark data generator failed");
}

}  // namespace

TExportBenchInputs MakeExportBenchInputs(int employees, const std::string& day) {
    // The folder name carries the process id and the employee count, so the two sizes of one run,
    // and concurrent runs, never share a folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("velmora-export-bench-" + std::to_string(getpid()) + "-" + std::to_string(employees));
    std::filesystem::create_directories(folder);
    const std::string script =
        (std::filesystem::path(VELMORA_SOURCE_DIR) / "bench/export/make_export_bench_data.py")
            .string();
    TExportBenchInputs inputs;
    try {
        Run({"python3", script, "--employees", std::to_string(employees), "--out", folder.string(),
             "--day", day});
        for (const char* query : {"qEEExport", "qEEAdditionalFieldsExport", "qEERateExport"})
            inputs.PayrollAnswers[std::string(query) + ".rwq"] =
                ReadAll(folder / (std::string(query) + ".xml"));
        inputs.EmployeesDocument = ReadAll(folder / "employees.xml");
        inputs.TimeCardsDocument = ReadAll(folder / "timecards.xml");
    } catch (...) {
        std::filesystem::remove_all(folder);
        throw;
    }
    std::filesystem::remove_all(folder);
    return inputs;
}
