#pragma once

#include <string>
#include <vector>

#include "scheduler/TaskLoggerKeeper.h"

// Packs the entries into a 7z archive (compression level 5) protected with password through
// the one archive writer of the system (T7zArchive). Raises EqzException with the program's
// output when it fails.
void Write7zArchive(const std::string& sevenZipProgram, const std::string& password,
                    const std::string& archiveFile, const std::vector<TArchiveEntry>& entries);

// The writer of this installation: the program named by the SevenZipDll alias and the
// configured archive password.
TArchiveWriter DefaultArchiveWriter();
