#pragma once

#include <string>
#include <vector>

// Runs a built program with the given arguments, input and extra environment (NAME=value),
// waits for it and returns its exit code and output. A program still running after the limit
// is killed and reported with exit code -1. outputFile, when given, receives standard output
// instead (for example /dev/full).
struct TProgramResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

TProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input = {}, const std::vector<std::string>& env = {},
                          int limitSeconds = 60, const std::string& outputFile = {});
