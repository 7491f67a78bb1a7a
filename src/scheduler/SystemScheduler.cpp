/*
 * Helpers shared by the system scheduler code: a display text for each task status, the work item
 * name built from the executable, company code and task identifier, and the effective user's
 * account name looked up in the password database.
 */
#include "scheduler/SystemScheduler.h"

#include <pwd.h>
#include <unistd.h>

#include "common/AppConstants.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"

std::string SystemTaskStatusName(TSystemTaskStatus status) {
    switch (status) {
        case TSystemTaskStatus::Ready:
            return "Ready";
        case TSystemTaskStatus::Running:
            return "Running";
        case TSystemTaskStatus::Disabled:
            return "Disabled";
        case TSystemTaskStatus::HasNotRun:
            return "Has not run";
        case TSystemTaskStatus::NotScheduled:
            return "Not scheduled";
        case TSystemTaskStatus::NoMoreRuns:
            return "No more runs";
    }
    // Reached only for a value outside the listed members, for example one cast from an integer.
    return "Unknown";
}

std::string TaskNameByGUID(const std::string& executableName, const std::string& guid,
                           const std::string& companyCode) {
    std::string code;
    // Bytes below a space and DEL are dropped, while bytes above 0x7F pass because c is unsigned.
    // For example, "A\tB" becomes "AB".
    for (unsigned char c : companyCode)
        if (c >= ' ' && c != 0x7F) code += static_cast<char>(c);
    std::string name = executableName;
    // An empty or all-control code gives "<exe> - <guid>.job".
    if (!code.empty()) name += " - Co #" + code;
    return name + " - " + guid + ".job";
}

std::string TaskNameByGUID(const std::string& guid, const std::string& companyCode) {
    return TaskNameByGUID(AppConstants().ExecutableName, guid, companyCode);
}

std::string CurrentUserName() {
    uid_t uid = geteuid();
    // sysconf returns -1 when the system sets no limit; the buffer then falls back to 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // When the lookup fails or finds no entry, the numeric id is returned as text, for example
    // "1000".
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}
