#include "common/TrustedLocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/TextUtils.h"

namespace {

bool OwnedByUsOrRoot(const struct stat& info) {
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

std::string Judge(const std::string& path, const char* what) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    if (!OwnedByUsOrRoot(info)) return Format("%s <%s> belongs to another user", what, path);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Format("%s <%s> can be written by other users", what, path);
    return {};
}

// A folder others may write to but with the sticky bit (as Kubernetes mounts a Secret):
// others can add entries but cannot remove or rename ours. The entry itself must then be
// ours or root's, not only the file it may lead to.
bool StickyFolderWithOurEntry(const std::filesystem::path& folder,
                              const std::filesystem::path& file) {
    struct stat folderInfo {};
    struct stat entry {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || !OwnedByUsOrRoot(folderInfo) ||
        (folderInfo.st_mode & S_ISVTX) == 0)
        return false;
    return ::lstat(file.c_str(), &entry) == 0 && OwnedByUsOrRoot(entry);
}

}  // namespace

std::string UntrustedLocationReason(const std::string& fileName) {
    std::filesystem::path file = std::filesystem::absolute(fileName);
    std::string reason = Judge(file.parent_path().string(), "the folder");
    if (!reason.empty() && StickyFolderWithOurEntry(file.parent_path(), file)) reason.clear();
    if (!reason.empty()) return reason;
    reason = Judge(file.string(), "the file");
    if (!reason.empty()) return reason;
    // A link (a Secret's file leads into a folder of its own): where it leads is judged too.
    std::error_code ec;
    if (std::filesystem::is_symlink(file, ec)) {
        std::filesystem::path target = std::filesystem::canonical(file, ec);
        if (!ec && target != file) return UntrustedLocationReason(target.string());
    }
    return {};
}
