#include "common/TrustedLocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/TextUtils.h"

namespace {

std::string Judge(const std::string& path, const char* what) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return Format("%s <%s> belongs to another user", what, path);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Format("%s <%s> can be written by other users", what, path);
    return {};
}

}  // namespace

std::string UntrustedLocationReason(const std::string& fileName) {
    std::filesystem::path file = std::filesystem::absolute(fileName);
    std::string reason = Judge(file.parent_path().string(), "the folder");
    return reason.empty() ? Judge(file.string(), "the file") : reason;
}
