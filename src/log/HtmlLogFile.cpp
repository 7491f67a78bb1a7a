#include "log/HtmlLogFile.h"

#include <filesystem>
#include <fstream>

#include "common/Exceptions.h"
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
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), error);
        if (error) RaiseSystemError(error, file.parent_path());
    }
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(html.data(), static_cast<std::streamsize>(html.size()));
        out.close();
        if (!out) RaiseSystemError(std::make_error_code(std::errc::io_error), file);
    }
    QZ_ASSERT("common", file.stem().string() == "Log");

    fs::path filesFolder = file.parent_path() / (file.stem().string() + "_files");
    if (fs::exists(filesFolder, error))
        RaiseSystemError(std::make_error_code(std::errc::file_exists), filesFolder);
    if (!fs::create_directory(filesFolder, error) || error)
        RaiseSystemError(error ? error : std::make_error_code(std::errc::file_exists), filesFolder);

    fs::path images = fs::path(templatesFolder) / "Log_files";
    for (const char* name : {"error.png", "warning.png", "info.png"}) {
        fs::copy_file(images / name, filesFolder / name, fs::copy_options::none, error);
        if (error) RaiseSystemError(error, images / name);
    }
}

void SaveHtmlLogFileTo(const std::string& html, const std::string& fileName) {
    SaveHtmlLogFileTo(html, fileName, Redirection()->GetDirectory("HTMLTemplates"));
}
