#pragma once

#include <string>

// Whether a cron daemon is running on this machine, judged from the process list under
// procDir: a process named cron, crond or cronie. True when the list cannot be read, so that
// no false alarm is raised.
bool CronServiceRunning(const std::string& procDir = "/proc");
