#pragma once

#include <cstdio>
#include <string>

// Logs, archives and settings hold employee data and connection details: every file the
// system creates for them is readable by its owner only (0600) and every folder it creates for
// them is private too (0700), whatever the process's umask.

// Creates the missing folders of the path with mode 0700; folders that exist are left as they
// are. Raises EqzException naming the folder that cannot be made.
void CreatePrivateFolders(const std::string& folder);

// Opens the file for writing ("wb": emptied, "ab": appended), creating it with mode 0600; a file
// of ours that exists with a wider mode is narrowed. Returns nullptr with errno set on failure.
std::FILE* OpenPrivateFile(const std::string& fileName, const char* mode);

// Writes the whole file (mode 0600) or raises EqzException naming it.
void WritePrivateFile(const std::string& fileName, const std::string& bytes);

// Copies source to target (mode 0600), replacing target; raises EqzException naming both.
void CopyToPrivateFile(const std::string& source, const std::string& target);
