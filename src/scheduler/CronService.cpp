/*
 * Scans the numeric entries of procDir, which are process ids, and reads the first line of each
 * one's comm file, looking for a cron daemon's name.
 */
#include "scheduler/CronService.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

bool CronServiceRunning(const std::string& procDir) {
    std::error_code ec;
    fs::directory_iterator it(procDir, ec), end;
    if (ec) return true;
    bool anyProcess = false;
    for (; it != end; it.increment(ec)) {
        if (ec) return true;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(it->path() / "comm");
        std::string command;
        if (!std::getline(comm, command)) continue;
        anyProcess = true;
        if (command == "cron" || command == "crond" || command == "cronie") return true;
    }
    // If no comm file could be read at all, the list cannot be judged, so this result is also
    // "running".
    return !anyProcess;
}
