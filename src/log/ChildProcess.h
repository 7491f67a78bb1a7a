#pragma once

#include <optional>
#include <string>
#include <vector>

struct TChildProcessResult {
    int ExitCode = -1;   // the program's exit status; -1 when it ended by a signal
    std::string Output;  // what it wrote to standard output and standard error, interleaved
};

// Runs a program with an argument array (never through a shell), feeds `input` to its standard
// input and closes it, and waits for the end. The program is looked up on PATH when its name
// has no slash. `workDir`, when not empty, is the program's current directory.
// Raises EqzException when the program cannot be started at all.
TChildProcessResult RunChildProcess(const std::vector<std::string>& args,
                                    const std::string& input = {}, const std::string& workDir = {});

// Starts a program with an argument array and does not wait for it (its standard streams go
// to /dev/null; it is reaped in the background). Raises EqzException when it cannot start.
void StartDetachedProcess(const std::vector<std::string>& args);

// Starts a program detached from this process (own session, standard input from /dev/null, its
// output to a private temporary file, so no pipe of ours is held by it or by what it starts)
// and waits at most graceMs for it. Returns its result when it ended in that time, nullopt when
// it still runs (it is then reaped in the background). Raises EqzException when it cannot start.
std::optional<TChildProcessResult> StartDetachedProcessAndWait(const std::vector<std::string>& args,
                                                               int graceMs);
