#pragma once

#include <string>

// Appends a separator unless the path already ends in "/", ":" or a backslash: "/" when the
// path contains one, otherwise a backslash. A single drive letter becomes "X:\". Empty stays empty.
std::string NormalizePath(const std::string& path);

// NormalizePath(folder) followed by the file-name part of file.
std::string ChangeFilePath(const std::string& file, const std::string& folder);

// Returns the part of text before the first delimiter and removes it and the delimiter from
// text; without a delimiter returns all of text and empties it.
std::string GetNextStrValue(std::string& text, const std::string& delimiter);

// Returns the part of text after the last delimiter and keeps only the part before it in
// text; without a delimiter returns all of text and empties it.
std::string GetPrevStrValue(std::string& text, const std::string& delimiter);

// $HOME, which must be set to an absolute folder: per-user files never fall back to a folder
// other users share. Raises EqzException otherwise.
std::string UserHomeFolder();
