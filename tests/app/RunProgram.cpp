/*
 * Starts a program with posix_spawn. Its standard input is read from a temp file holding input,
 * and its standard output and error go to temp files. The environment is built from the test's
 * own, with the given overrides applied. RunProgram polls for exit every 5 milliseconds until the
 * time limit and kills the program past it. The output files are read back only after the process
 * has been reaped.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/TestSupport.h"

extern char** environ;

TProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input, const std::vector<std::string>& env,
                          int limitSeconds, const std::string& outputFile) {
    testing_support::TempDir dir;
    std::string inFile = dir.File("in"), outFile = dir.File("out"), errFile = dir.File("err");
    // Standard input is a file rather than a pipe, so the whole input is ready at start and
    // writing it can never block.
    testing_support::WriteFileText(inFile, input);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into argStrings, which must stay alive until the spawn; argv[0] is the program
    // path itself.
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : env)
            if (entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0)
                replaced = true;
        if (!replaced) envStrings.push_back(entry);
    }
    // Overrides with a value are added after the filtering, so a variable set in both places ends
    // up with the override's value only.
    for (const std::string& extra : env)
        if (extra.back() != '=') envStrings.push_back(extra);  // "NAME=" removes NAME
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
    if (outputFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    TProgramResult result;
    // If the spawn fails, ExitCode stays -1 and Err names the program that could not be started.
    if (rc != 0) {
        result.Err = "cannot start " + program;
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // Past the deadline the child is killed and reaped; ExitCode stays -1 but the output
        // written so far is returned.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.Out = testing_support::ReadFileText(outFile);
            result.Err = testing_support::ReadFileText(errFile);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal rather than by exit also reports -1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (outputFile.empty()) result.Out = testing_support::ReadFileText(outFile);
    result.Err = testing_support::ReadFileText(errFile);
    return result;
}
