#include "log/LogFileRetention.h"

#include <algorithm>
#include <filesystem>

#include "common/AppConfig.h"
#include "common/TextUtils.h"

namespace fs = std::filesystem;

// Any exception while reading the configuration, including from GetAppConfig, gives the struct's
// default values instead of an error.
TLogRetention ConfiguredLogRetention() {
    try {
        const TAppConfig& config = GetAppConfig();
        TLogRetention retention;
        retention.UserLogMaxBytes = config.UserLogMaxBytes;
        retention.UserLogFilesKept = config.UserLogFilesKept;
        retention.ArchivesKept = config.ArchivesKept;
        return retention;
    } catch (...) {
        return {};
    }
}

void RotateLogFile(const std::string& fileName, uintmax_t maxBytes, int keep) {
    std::error_code error;
    uintmax_t size = fs::file_size(fileName, error);
    // A missing or unreadable file, a zero maxBytes, or a size at or under the limit leaves the
    // file as it is.
    if (error || maxBytes == 0 || size <= maxBytes) return;
    // A keep of zero or less keeps no rotated copy, so an oversized file is simply deleted.
    if (keep < 1) {
        fs::remove(fileName, error);
        return;
    }
    auto numbered = [&](int i) { return fileName + "." + std::to_string(i); };
    // For keep 3: name.3 is removed, name.2 becomes name.3, name.1 becomes name.2, and the file
    // becomes name.1. Renaming downward from the highest number never overwrites a copy that has
    // not been moved yet.
    fs::remove(numbered(keep), error);
    for (int i = keep - 1; i >= 1; --i) {
        error.clear();
        if (fs::exists(numbered(i), error)) fs::rename(numbered(i), numbered(i + 1), error);
    }
    fs::rename(fileName, numbered(1), error);
}

void PruneOldFiles(std::vector<std::string> files, int keep) {
    if (keep < 0 || files.size() <= static_cast<size_t>(keep)) return;
    std::vector<std::pair<fs::file_time_type, std::string>> dated;
    for (std::string& file : files) {
        std::error_code error;
        // On error, last_write_time yields file_time_type::min(), so files whose time cannot be
        // read sort first and are removed first.
        dated.emplace_back(fs::last_write_time(file, error), std::move(file));
    }
    std::sort(dated.begin(), dated.end());
    // Removes the first size minus keep entries, the oldest: with 5 files and keep 2, indexes 0 to
    // 2 are deleted.
    for (size_t i = 0; i + static_cast<size_t>(keep) < dated.size(); ++i) {
        std::error_code error;
        fs::remove(dated[i].second, error);
    }
}

std::vector<std::string> FilesMatching(const std::string& folder, const std::string& prefix,
                                       const std::string& suffix) {
    std::vector<std::string> files;
    std::error_code error;
    // The first iteration error, including a missing folder, ends the scan and returns the files
    // found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (it->is_regular_file(error) && StartsWith(name, prefix, true) &&
            FinishesWith(name, suffix, true))
            files.push_back(it->path().string());
    }
    return files;
}
