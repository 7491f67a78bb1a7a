#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "common/RegistryDatabase.h"

// velmora-tw-settings: reads and changes the per-user settings tree from the command line.
struct TSettingsToolContext {
    std::shared_ptr<TRegistryDatabase> Database;
    std::string Root;  // the registry path every PATH and NODE is relative to
    std::istream& In;
    std::ostream& Out;
    std::ostream& Err;
    bool InIsTerminal = false;      // standard input is a terminal: prompt, never wait for a file
    std::set<std::string> Options;  // the command's options given on the command line
    // Set once the command's change is committed: output that then cannot be written is
    // reported, but the command did its work and exits with its own code.
    bool Committed = false;

    bool HasOption(const std::string& option) const { return Options.count(option) > 0; }

    // The full registry key of a node path relative to the root.
    std::string KeyOf(const std::string& node) const;
};

// One subcommand: its name, its arguments as shown in the usage text, how many arguments
// other than options it takes, and what it does (returns the exit code; throws EqzException
// for a failure). Every command also takes --help; an argument beginning with "-" is one of
// Options unless it follows "--".
struct TSettingsToolCommand {
    std::string Name;
    std::string Arguments;
    std::string Description;
    size_t MinArguments = 0;
    size_t MaxArguments = 0;
    std::function<int(TSettingsToolContext&, const std::vector<std::string>&)> Run;
    std::vector<std::string> Options = {};
};

// Raised for a command line the command cannot take; the tool prints the command's usage.
class ESettingsToolUsage : public EqzException {
  public:
    using EqzException::EqzException;
};

// Every subcommand of the tool, in the order the usage text lists them.
std::vector<TSettingsToolCommand> SettingsToolCommands();

// Runs the tool with the arguments after the program name; returns the exit code: 0 done,
// 1 bad input or a failure, including output that could not be written (with a message on
// err; nothing is half-written).
int RunSettingsTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                    std::ostream& err, bool inIsTerminal = false);
