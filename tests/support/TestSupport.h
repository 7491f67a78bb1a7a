#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace testing_support {

// A fresh folder under the system temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

std::filesystem::path SourceDir();  // the repository root
std::filesystem::path BuildDir();   // the CMake build folder
std::string ReadFileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, const std::string& text);
// The message of the EqzException the action raises; "(no error)" when it raises none.
std::string ErrorOf(const std::function<void()>& action);
// A user log's text without the "yyyy-mm-dd hh:mm:ss " that heads each entry.
std::string WithoutEntryTimes(const std::string& text);

}  // namespace testing_support
