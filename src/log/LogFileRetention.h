#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How much of its old logs and archives an installation keeps (velmora-tw-import.conf:
// UserLogMaxBytes, UserLogFilesKept, ArchivesKept).
struct TLogRetention {
    uintmax_t UserLogMaxBytes = 10u << 20;  // the appended user log is rotated beyond this
    int UserLogFilesKept = 3;               // rotated copies: name.1 (newest) to name.N
    int ArchivesKept = 20;                  // debug-log archives kept per folder or task
};

// The retention of this installation (the defaults when the configuration cannot be read).
TLogRetention ConfiguredLogRetention();

// When the file is larger than maxBytes: name.N is dropped, name.i becomes name.i+1 and the file
// becomes name.1. Never raises; a file that cannot be moved stays where it is.
void RotateLogFile(const std::string& fileName, uintmax_t maxBytes, int keep);

// Deletes all but the newest keep of the files (by modification time, then by name, which
// carries a time stamp). Never raises.
void PruneOldFiles(std::vector<std::string> files, int keep);

// The regular files of a folder whose names start with prefix and end with suffix.
std::vector<std::string> FilesMatching(const std::string& folder, const std::string& prefix,
                                       const std::string& suffix);
