/*
 * Flushes standard output and, on failure, reports the system's reason on stderr.
 */
#include "common/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool StandardOutputWritten(const char* programName) {
    int flushed = std::fflush(stdout);
    // errno is read at once. An earlier write error that only ferror reveals is reported as EIO.
    int error = flushed != 0 ? errno : EIO;
    if (flushed == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", programName, std::strerror(error));
    return false;
}
