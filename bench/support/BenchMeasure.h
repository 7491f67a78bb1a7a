#pragma once

#include <string>
#include <vector>

// What the benchmarks share for measuring: processor time, peak memory, and a measurement in a
// child process of its own (the benchmark started again with the child's arguments), so that
// its peak resident size is its own.

// Processor time of this process: the machine may be busy with other work, which would blur
// wall-clock figures.
double CpuSeconds();

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when it is not there.
long StatusKb(const char* field);

// A whole positive decimal number, as the benchmarks take their sizes: anything else is refused
// rather than read as 0 or in part.
bool ReadPositiveNumber(const char* text, unsigned long& value);

// Runs this program again with args (args[0] is the name the child is given) and collects
// what it prints on standard output. False when it did not start or did not exit with 0.
bool RunThisProgram(const std::vector<std::string>& args, std::string& output);
