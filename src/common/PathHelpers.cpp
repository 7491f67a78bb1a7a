/*
 * Builds paths from folder and file names, takes delimited pieces off a text one at a time, and
 * gives the user's home folder.
 */
#include "common/PathHelpers.h"

#include <cstdlib>

#include "common/Exceptions.h"

std::string NormalizePath(const std::string& path) {
    if (path.empty()) return path;
    char last = path.back();
    // A path that already ends in a separator or a drive colon is returned unchanged.
    if (last == '/' || last == ':' || last == '\\') return path;
    // A lone drive letter becomes a drive root: "C" gives "C:\".
    if (path.size() == 1 && ((last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z')))
        return path + ":\\";
    // The separator follows the path's style: "/a/b" gives "/a/b/", while "dir" gives "dir\".
    return path + (path.find('/') != std::string::npos ? "/" : "\\");
}

std::string ChangeFilePath(const std::string& file, const std::string& folder) {
    // The name is whatever follows the last '/', '\\' or ':': "/x/y.txt" with folder "/out" gives
    // "/out/y.txt".
    size_t pos = file.find_last_of("/\\:");
    std::string name = pos == std::string::npos ? file : file.substr(pos + 1);
    return NormalizePath(folder) + name;
}

std::string GetNextStrValue(std::string& text, const std::string& delimiter) {
    // An empty delimiter counts as not found, so the whole text is taken.
    size_t pos = delimiter.empty() ? std::string::npos : text.find(delimiter);
    if (pos == std::string::npos) {
        std::string result;
        result.swap(text);
        return result;
    }
    std::string result = text.substr(0, pos);
    // "a,b,c" with "," returns "a" and leaves "b,c" in text.
    text.erase(0, pos + delimiter.size());
    return result;
}

std::string GetPrevStrValue(std::string& text, const std::string& delimiter) {
    size_t pos = delimiter.empty() ? std::string::npos : text.rfind(delimiter);
    if (pos == std::string::npos) {
        std::string result;
        result.swap(text);
        return result;
    }
    std::string result = text.substr(pos + delimiter.size());
    // "a,b,c" with "," returns "c" and leaves "a,b" in text.
    text.erase(pos);
    return result;
}

std::string UserHomeFolder() {
    const char* home = std::getenv("HOME");
    // An unset or relative HOME raises instead of returning a folder relative to wherever the
    // program runs.
    if (home == nullptr || home[0] != '/')
        throw EqzException(
            "HOME is not set to an absolute folder; the per-user settings and logs need it");
    return home;
}
