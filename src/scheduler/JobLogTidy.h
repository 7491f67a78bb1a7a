#pragma once

#include <cstdint>

// A cron start appends the program's output to the task's job.log through the shell, which
// makes the file with its own umask and never shortens it. Task mode, given the descriptor of
// its standard error, makes that file readable by its owner only and, beyond maxBytes, moves
// its older entries to job.log.1 (job.log.2 ... job.log.<keep> for older ones, as the user
// logs are rotated), keeping the entry of this start in job.log. Any other file is left alone;
// never raises.
void TidyJobLog(int fd, uintmax_t maxBytes, int keep);
