#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Exceptions.h"

// Folders and files the system uses are named by aliases and resolved through a redirection
// file: an INI file with a [Directories] and a [Filenames] section of alias=path lines. Paths
// may use %name% to refer to a directory alias or to a predefined folder (WorkDir, AppDir,
// TempDir, AppDataDir, LocalAppDataDir, CommonAppDataDir, ThisDir); "%%" stands for one "%".
// Alias names are looked up without regard to case.
class IRedirection {
  public:
    virtual ~IRedirection() = default;
    // The expanded, trimmed directory, ending in a separator.
    virtual std::string GetDirectory(const std::string& alias) = 0;
    // The expanded, trimmed file name.
    virtual std::string GetFilename(const std::string& alias) = 0;
    // Adds the redirection file's own name and every file alias's value (failures skipped).
    virtual void GetFileset(std::vector<std::string>& list) = 0;
    // Adds every alias with its value, or with the error it gives.
    virtual void Dump(std::vector<std::string>& list) = 0;
};

using IRedirectionPtr = std::shared_ptr<IRedirection>;

class ERedirectionError : public EqzException {
  public:
    using EqzException::EqzException;
};
class ERedirectionFileNotFound : public ERedirectionError {
  public:
    using ERedirectionError::ERedirectionError;
};
class ERedirectionNotFound : public ERedirectionError {
  public:
    using ERedirectionError::ERedirectionError;
};
class ERedirectionInvalid : public ERedirectionError {
  public:
    using ERedirectionError::ERedirectionError;
};
class ERedirectionDuplicateDirectory : public ERedirectionInvalid {
  public:
    using ERedirectionInvalid::ERedirectionInvalid;
};
class ERedirectionDuplicateFileName : public ERedirectionInvalid {
  public:
    using ERedirectionInvalid::ERedirectionInvalid;
};
class ERedirectionSyntaxError : public ERedirectionInvalid {
  public:
    using ERedirectionInvalid::ERedirectionInvalid;
};

// One alias=value line of a redirection section.
struct TRedirectionLine {
    std::string Alias;
    std::string Value;
    std::string Text;  // the whole line, for messages
};

// Redirection built from the lines of the two sections.
class TGenericRedirection : public IRedirection {
  public:
    // Throws ERedirectionDuplicateDirectory / ERedirectionDuplicateFileName when one section
    // has two lines with exactly the same alias.
    TGenericRedirection(std::vector<TRedirectionLine> directories,
                        std::vector<TRedirectionLine> filenames);

    std::string GetDirectory(const std::string& alias) override;
    std::string GetFilename(const std::string& alias) override;
    void GetFileset(std::vector<std::string>& list) override;
    void Dump(std::vector<std::string>& list) override;

  protected:
    // The folder of a predefined alias, without a trailing separator; false for other names.
    virtual bool ExpandPredefinedAlias(const std::string& name, std::string& folder);
    // The redirection file itself, when there is one.
    virtual std::string OwnFileName() const { return {}; }

  private:
    void CheckValid() const;
    std::string Substitute(const std::string& value, const std::string& chain);
    std::string Expand(const std::string& name, const std::string& chain);

    std::vector<TRedirectionLine> directories_;
    std::vector<TRedirectionLine> filenames_;
};

// Redirection read from a file; adds the ThisDir alias (the file's own folder).
class TRedirectionFile : public TGenericRedirection {
  public:
    // Throws ERedirectionFileNotFound when the file does not exist.
    static std::shared_ptr<TRedirectionFile> CreateFromFile(const std::string& fileName);

    TRedirectionFile(const std::string& fileName, std::vector<TRedirectionLine> directories,
                     std::vector<TRedirectionLine> filenames);

  protected:
    bool ExpandPredefinedAlias(const std::string& name, std::string& folder) override;
    std::string OwnFileName() const override { return fileName_; }

  private:
    std::string fileName_;
};

// The redirection file of a module: <start directory>/<module name>.red when it exists, else
// the module's own path with the extension ".red", else the copy installed with the data,
// <module folder>/../share/velmora-tw-import/<module name>.red. A file that other users can have
// written (UntrustedLocationReason) is passed over. Throws ERedirectionFileNotFound.
std::string ModuleRedirectionFileName(const std::string& modulePath);

// The redirection file of the module when it was found in the folder the program was started
// from (and not beside the module): a program started elsewhere, such as a cron job in the home
// folder, would not find it. Empty otherwise, and when there is none.
std::string StartFolderRedirectionFile(const std::string& modulePath);

// The path of the running executable.
std::string ExecutablePath();

// A new redirection object on the program's redirection file. The environment variable
// VELMORA_REDIRECTION_FILE, when set and not empty, names the file to use instead of searching
// (tests and special installations use it); it is refused when other users can have written it.
IRedirectionPtr Redirection();
