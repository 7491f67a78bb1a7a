#pragma once

#include <cstdint>
#include <string>

// What an employee export did.
struct TSyncStat {
    int32_t Created = 0;
    int32_t Modified = 0;
    int32_t Deleted = 0;
    int32_t Errors = 0;
};

inline TSyncStat BuildEmptySyncStat() {
    return {};
}

// "partially completed: 1 error, 2 created, 3 modified", "failed: 2 errors",
// "completed: 4 deleted" or "completed: all records were already up to date".
std::string SyncStatToString(const TSyncStat& stat);
