#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

// Where a writer's text goes: each Put stores one entry followed by a line break (CR LF).
class ILogOutput {
  public:
    virtual ~ILogOutput() = default;
    virtual void Put(const std::string& text) = 0;
};
using ILogOutputPtr = std::shared_ptr<ILogOutput>;

class IFileLogOutput {
  public:
    virtual ~IFileLogOutput() = default;
    virtual std::string Filename() const = 0;
    // Closes the file until the next Put, so that it can be copied meanwhile.
    virtual void CloseFileTemporarily() = 0;
};

// Appends to a file. Never raises: a file that cannot be opened (or a folder that cannot be
// made) loses the line, and the next Put tries again. With maxBytes, a file that grows beyond
// it is rotated (RotateLogFile) before the next entry.
class TFileLogOutput : public ILogOutput, public IFileLogOutput {
  public:
    explicit TFileLogOutput(const std::string& fileName, uintmax_t maxBytes = 0, int keep = 0);
    ~TFileLogOutput() override;
    TFileLogOutput(const TFileLogOutput&) = delete;
    TFileLogOutput& operator=(const TFileLogOutput&) = delete;

    void Put(const std::string& text) override;
    std::string Filename() const override { return fileName_; }
    void CloseFileTemporarily() override;
    bool IsOpen() const { return file_ != nullptr; }

  private:
    void FileNeeded();

    std::string fileName_;
    uintmax_t maxBytes_;
    int keep_;
    std::FILE* file_ = nullptr;
};
using TFileLogOutputPtr = std::shared_ptr<TFileLogOutput>;

// Appends to a stream it does not own; raises only when the stream fails.
class TStreamLogOutput : public ILogOutput {
  public:
    explicit TStreamLogOutput(std::ostream& stream) : stream_(stream) {}
    void Put(const std::string& text) override;

  private:
    std::ostream& stream_;
};
