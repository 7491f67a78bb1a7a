/*
 * File and folder helpers for tests: a temporary folder deleted with its object, source and build
 * folders taken from the environment or compiled-in defaults, whole-file reading and writing, the
 * message of a raised EqzException, and log text with entry times removed.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "common/Exceptions.h"

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    // Since C++17, std::string::data() is writable, so mkdtemp fills in the X's inside the string
    // itself.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path SourceDir() {
    const char* dir = std::getenv("VELMORA_SOURCE_DIR");
    // The environment variable wins over the compiled-in macro.
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(VELMORA_SOURCE_DIR);
}

std::filesystem::path BuildDir() {
    const char* dir = std::getenv("VELMORA_BUILD_DIR");
    // The folder the tests were built in, wherever they are started from.
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(VELMORA_BUILD_DIR);
}

std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string.
    text << in.rdbuf();
    return text.str();
}

void WriteFileText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EqzException& e) {
        // Only EqzException is caught; any other exception passes through to the caller.
        return e.Message();
    }
    return "(no error)";
}

std::string WithoutEntryTimes(const std::string& text) {
    // The time is matched at the start of the text or right after a newline, and $1 keeps that
    // newline. For example, "a\n2026-11-02 08:00:00 b" becomes "a\nb".
    static const std::regex time(R"((^|\n)\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");
    return std::regex_replace(text, time, "$1");
}

}  // namespace testing_support
