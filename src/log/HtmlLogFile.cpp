/*
 * Writes an HTML user log file and creates the Log_files folder beside it, filled with three
 * images copied from the templates folder. A fresh save needs the folder to be absent and raises
 * with the system's error text and the path otherwise. A rewrite only replaces the HTML when the
 * folder already exists. The two-argument save takes the templates folder from the HTMLTemplates
 * redirection.
 */
#include "log/HtmlLogFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "common/Exceptions.h"
#include "common/PrivateFiles.h"
#include "common/Redirection.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void RaiseSystemError(const std::error_code& error, const fs::path& path) {
    throw EqzException(error.message() + " <" + path.string() + ">");
}

}  // namespace

void SaveHtmlLogFileTo(const std::string& html, const std::string& fileName,
                       const std::string& templatesFolder) {
    fs::path file(fileName);
    std::error_code error;
    // Parent folders are created first so WritePrivateFile can write into a new location.
    if (file.has_parent_path()) CreatePrivateFolders(file.parent_path().string());
    WritePrivateFile(file.string(), html);
    QZ_ASSERT("common", file.stem().string() == "Log");

    // For a file C:/x/Log.html the folder is C:/x/Log_files, which matches the Log_files name in
    // the templates.
    fs::path filesFolder = file.parent_path() / (file.stem().string() + "_files");
    // An existing folder raises file_exists. A failure of the exists check itself only reports
    // false, so mkdir then raises with its own error.
    if (fs::exists(filesFolder, error))
        RaiseSystemError(std::make_error_code(std::errc::file_exists), filesFolder);
    if (::mkdir(filesFolder.c_str(), 0700) != 0)
        RaiseSystemError(std::error_code(errno, std::generic_category()), filesFolder);

    fs::path images = fs::path(templatesFolder) / "Log_files";
    for (const char* name : {"error.png", "warning.png", "info.png"})
        CopyToPrivateFile((images / name).string(), (filesFolder / name).string());
}

void RewriteHtmlLogFile(const std::string& html, const std::string& fileName,
                        const std::string& templatesFolder) {
    fs::path file(fileName);
    std::error_code error;
    fs::path filesFolder = file.parent_path() / (file.stem().string() + "_files");
    // symlink_status does not follow links, so a link named Log_files counts as missing and goes
    // through the full save, which raises because the path exists.
    if (!fs::is_directory(fs::symlink_status(filesFolder, error))) {
        SaveHtmlLogFileTo(html, fileName, templatesFolder);
        return;
    }
    WritePrivateFile(file.string(), html);
}

void SaveHtmlLogFileTo(const std::string& html, const std::string& fileName) {
    SaveHtmlLogFileTo(html, fileName, Redirection()->GetDirectory("HTMLTemplates"));
}
