/*
 * Writes log lines, each followed by CR LF, either to a size-limited file or to a stream. The file
 * output opens lazily through FileNeeded, which rotates the file before opening it. Put closes the
 * file once it passes maxBytes, so the next Put reopens it and triggers rotation. Failures to open
 * the file are swallowed, and lines are then dropped; the stream output raises on a write error
 * instead.
 */
#include "log/LogOutput.h"

#include <filesystem>

#include "common/Exceptions.h"
#include "common/PrivateFiles.h"
#include "log/LogFileRetention.h"

TFileLogOutput::TFileLogOutput(const std::string& fileName, uintmax_t maxBytes, int keep)
    : fileName_(fileName), maxBytes_(maxBytes), keep_(keep) {
    FileNeeded();
}

TFileLogOutput::~TFileLogOutput() {
    CloseFileTemporarily();
}

// All failures, including folder creation and rotation, leave file_ null. Each later Put retries
// the open.
void TFileLogOutput::FileNeeded() {
    if (file_ != nullptr) return;
    try {
        std::filesystem::path path(fileName_);
        if (path.has_parent_path()) CreatePrivateFolders(path.parent_path().string());
        // Rotation only happens here, when the file is opened, which is why Put closes the file
        // once it grows too large.
        if (maxBytes_ > 0) RotateLogFile(fileName_, maxBytes_, keep_);
        file_ = OpenPrivateFile(fileName_, "ab");
    } catch (...) {
        file_ = nullptr;
    }
}

void TFileLogOutput::Put(const std::string& text) {
    FileNeeded();
    if (file_ == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fwrite("\r\n", 1, 2, file_);
    // Each line is flushed at once, so the file is complete up to the last line even if the
    // process ends abruptly.
    std::fflush(file_);
    // In append mode ftell is the file size. With maxBytes 100 and a write that brings the file to
    // 120, it closes here, and the next Put renames the file to name.1 and starts a new one.
    if (maxBytes_ > 0 && std::ftell(file_) > static_cast<long>(maxBytes_)) CloseFileTemporarily();
}

void TFileLogOutput::CloseFileTemporarily() {
    if (file_ == nullptr) return;
    std::fflush(file_);
    std::fclose(file_);
    file_ = nullptr;
}

void TStreamLogOutput::Put(const std::string& text) {
    stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream_.write("\r\n", 2);
    if (!stream_) throw EqzException("Cannot write to the log stream");
}
