#pragma once

#include <string>
#include <vector>

// What a finished program left behind.
struct TProgramResult {
    int ExitCode = -1;  // -1 when it did not exit normally
    std::string Output;
    std::string Errors;
};

// Runs a program with an argument array (no shell), stdin from /dev/null, and collects its
// output. Raises EqzException when it cannot be started or outlives timeoutMs (then it is
// killed).
TProgramResult RunProgram(const std::vector<std::string>& args, int timeoutMs = 30000);

// Starts a program detached from this process (double fork, new session, no descriptors
// inherited) and returns once it has been executed. Its output goes to /dev/null, or is
// appended to outputFile between a line with the start time and a line "exit code N" when it
// ends (128 + the signal's number when a signal ended it). Raises EqzException with the
// system's message when it cannot be executed.
void StartDetachedProgram(const std::vector<std::string>& args,
                          const std::string& outputFile = std::string());

// The user's crontab through the crontab program: "crontab -l" to read, "crontab FILE" to
// replace it. The program is configurable so tests can use a stand-in.
class TCrontabProgram {
  public:
    explicit TCrontabProgram(std::string program = "crontab") : program_(std::move(program)) {}

    // The table's text; empty when the user has none.
    std::string Read() const;
    // Installs text as the user's table (through a private temporary file).
    void Write(const std::string& text) const;
    // Removes the user's table ("crontab -r"); having none is not an error.
    void Remove() const;

    const std::string& Program() const { return program_; }

  private:
    std::string program_;
};
