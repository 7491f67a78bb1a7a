/*
 * Implements the settings tool's command line. RunSettingsTool takes the global --root and
 * --database options and finds the named entry in the SettingsToolCommands table. It then
 * separates that command's options from its other arguments and checks the argument count; only
 * after that does it open the database and call the entry's Run with a TSettingsToolContext.
 * Commands resolve every PATH or NODE through KeyOf against the chosen root, write to ctx.Out and
 * report failures by throwing: ESettingsToolUsage also prints the command's usage line, while any
 * other EqzException prints only its message. After a command or help text the output is flushed,
 * and output that cannot be written makes the exit code 1 unless the command has set Committed.
 */
#include "app/SettingsTool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/SetPasswordCommand.h"
#include "app/SettingsCheckCommand.h"
#include "app/SettingsExport.h"
#include "common/Exceptions.h"
#include "common/PathHelpers.h"
#include "common/SettingsRegistry.h"
#include "common/TextUtils.h"

namespace {

// Process exit codes: 0 for success and 1 for every kind of failure.
constexpr int kDone = 0;
constexpr int kFailed = 1;

using EUsage = ESettingsToolUsage;

// Standard input as a value: everything, less one final line break.
std::string ReadValueFromInput(TSettingsToolContext& ctx) {
    // Reading a terminal to the end would wait for the user to type an end-of-file, so --stdin
    // accepts only a pipe or a file.
    if (ctx.InIsTerminal)
        throw EUsage("--stdin reads the value from a pipe or a file, not a terminal");
    std::ostringstream text;
    text << ctx.In.rdbuf();
    std::string value = text.str();
    // Removes one final LF and then one CR: "abc\r\n" gives "abc", while "abc\n\n" keeps "abc\n".
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

// Builds the value to store. dword and boolean are never both true here, because Set refuses that
// combination first. Plain and boolean values only set Text and leave Type as TRegValue sets it.
TRegValue TypedValue(const std::string& text, bool dword, bool boolean) {
    TRegValue value;
    if (dword) {
        int64_t number = 0;
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
            !TryStrToInt64(text, number) || number > 0xFFFFFFFFLL)
            throw EUsage(Format("--dword needs a number from 0 to 4294967295, not \"%s\"", text));
        value.Type = TRegValueType::Dword;
        value.Number = static_cast<uint32_t>(number);
    } else if (boolean) {
        // Kept as the program keeps booleans: "1" or "0".
        std::string word = LowerCase(Trim(text));
        if (word == "1" || word == "true" || word == "yes" || word == "on")
            value.Text = "1";
        else if (word == "0" || word == "false" || word == "no" || word == "off")
            value.Text = "0";
        else
            throw EUsage(
                Format("--bool needs 1, 0, true, false, yes, no, on or off, not \"%s\"", text));
    } else {
        value.Text = text;
    }
    return value;
}

// The value names that export --no-secrets leaves out, compared with SameText.
bool IsSecretValue(const std::string& name) {
    return SameText(name, "PasswordHex") || SameText(name, "Password");
}

// Splits a value path into its node and its value name; the name must not be empty.
void SplitValuePath(const std::string& path, std::string& node, std::string& name) {
    // node starts as the whole path, and GetPrevStrValue takes the value name off it. A path that
    // yields an empty name, such as one ending in a backslash, is refused.
    node = path;
    name = GetPrevStrValue(node, "\\");
    if (name.empty()) throw EUsage(Format("<%s> names no value: give NODE\\NAME", path));
}

// Text is printed raw, without the quoting that list and export use, and a dword is printed as
// plain decimal. Only binary values use the hex: form.
int Get(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    std::string node, name;
    SplitValuePath(args[0], node, name);
    auto value = ctx.Database->ReadValue(ctx.KeyOf(node), name);
    if (!value) throw EqzException(Format("No value <%s>", args[0]));
    switch (value->Type) {
        case TRegValueType::String:
            ctx.Out << value->Text << "\n";
            break;
        case TRegValueType::Dword:
            ctx.Out << value->Number << "\n";
            break;
        case TRegValueType::Binary:
            ctx.Out << FormatSettingsValue(*value) << "\n";
            break;
    }
    return kDone;
}

int Set(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    bool dword = ctx.HasOption("--dword"), boolean = ctx.HasOption("--bool");
    bool fromInput = ctx.HasOption("--stdin");
    if (dword && boolean) throw EUsage("--dword and --bool exclude each other");
    // With --stdin the value comes from input, so exactly one argument is allowed; otherwise PATH
    // and TEXT are both needed.
    if (args.size() != (fromInput ? 1u : 2u))
        throw EUsage("set takes PATH and TEXT, or PATH and --stdin");
    std::string node, name;
    SplitValuePath(args[0], node, name);
    // The value is fully checked before WriteValue, so a refused value leaves the database
    // unchanged.
    TRegValue value = TypedValue(fromInput ? ReadValueFromInput(ctx) : args[1], dword, boolean);
    ctx.Database->WriteValue(ctx.KeyOf(node), name, value);
    return kDone;
}

int Delete(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    std::string node, name;
    SplitValuePath(args[0], node, name);
    // Checked first so that deleting a value that does not exist is reported as an error instead
    // of silently doing nothing.
    if (!ctx.Database->ReadValue(ctx.KeyOf(node), name))
        throw EqzException(Format("No value <%s>", args[0]));
    ctx.Database->DeleteValue(ctx.KeyOf(node), name);
    return kDone;
}

int DeleteNode(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    // Refuses a node that names the root itself, so the whole tree under Root cannot be deleted by
    // this command.
    if (CanonicalRegistryKey(args[0]).empty())
        throw EUsage("delete-node needs a node below the root");
    if (!ctx.Database->KeyExists(ctx.KeyOf(args[0])))
        throw EqzException(Format("No node <%s>", args[0]));
    ctx.Database->DeleteKey(ctx.KeyOf(args[0]));
    return kDone;
}

int List(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    std::string node = args.empty() ? std::string() : args[0];
    std::string key = ctx.KeyOf(node);
    if (!ctx.Database->KeyExists(key)) throw EqzException(Format("No node <%s>", node));
    // Child nodes are printed first, each with a trailing backslash, so they can be told apart
    // from the value lines that follow.
    for (const std::string& child : ctx.Database->SubKeys(key)) ctx.Out << child << "\\\n";
    for (const std::string& name : ctx.Database->ValueNames(key))
        if (auto value = ctx.Database->ReadValue(key, name))
            ctx.Out << name << "=" << FormatSettingsValue(*value) << "\n";
    return kDone;
}

int Export(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    bool noSecrets = ctx.HasOption("--no-secrets");
    std::string node = args.empty() ? std::string() : args[0];
    // A missing node is an error, because CollectSettingsTree would otherwise still write a lone
    // key line for it.
    if (!ctx.Database->KeyExists(ctx.KeyOf(node))) throw EqzException(Format("No node <%s>", node));
    // Paths are relative to ctx.Root, not to the node, so importing under the same root puts every
    // key back in its place.
    std::vector<TExportedKey> keys = CollectSettingsTree(*ctx.Database, ctx.Root, node);
    if (noSecrets)
        for (TExportedKey& key : keys)
            std::erase_if(key.Values, [](const auto& value) { return IsSecretValue(value.first); });
    ctx.Out << WriteSettingsExport(keys);
    return kDone;
}

int Import(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    std::ostringstream text;
    std::string source = "standard input";
    if (args.empty() || args[0] == "-") {
        // Waiting for an export typed at the terminal is never what was meant.
        if (ctx.InIsTerminal)
            throw EUsage(
                "import reads an export from FILE or from standard input, which is a terminal");
        text << ctx.In.rdbuf();
    } else {
        source = "<" + args[0] + ">";
        // The error_code overload keeps is_directory from throwing; a path it cannot inspect falls
        // through to the ifstream check.
        std::error_code error;
        if (std::filesystem::is_directory(args[0], error))
            throw EqzException(Format("<%s> is a folder, not an export", args[0]));
        std::ifstream file(args[0], std::ios::binary);
        if (!file) throw EqzException(Format("Cannot read <%s>", args[0]));
        text << file.rdbuf();
        // bad() after the copy catches a read error part way through the file, which the open
        // check alone would miss.
        if (file.bad()) throw EqzException(Format("Cannot read <%s>", args[0]));
    }
    // The whole text is checked before anything is written, and written in one transaction.
    std::vector<TExportedKey> keys = ParseSettingsExport(text.str());
    // Empty input, or input with only comments, is refused so that an empty pipe is not reported
    // as a successful import.
    if (keys.empty())
        throw EqzException(Format("Nothing to import: %s holds no [key] line", source));
    // CreateKey for each entry brings back empty keys. Values are only written, never deleted, so
    // other values already under those keys remain.
    ctx.Database->Transaction([&] {
        for (const TExportedKey& key : keys) {
            std::string full = ctx.KeyOf(key.Path);
            ctx.Database->CreateKey(full);
            for (const auto& [name, value] : key.Values)
                ctx.Database->WriteValue(full, name, value);
        }
    });
    return kDone;
}

// DefaultFileName throws when HOME is unset; a readable placeholder is shown instead so that the
// usage text can still be printed.
std::string DatabaseShown() {
    try {
        return TRegistryDatabase::DefaultFileName();
    } catch (const EqzException&) {
        return "$XDG_CONFIG_HOME/Quillon/registry.db (HOME is not set)";
    }
}

void PrintUsage(std::ostream& out) {
    out << "Usage: velmora-tw-settings [--root KEY] [--database FILE] COMMAND [ARGUMENTS]\n"
           "Reads and changes the per-user settings of velmora-tw-import. PATH and NODE are\n"
           "backslash-separated and relative to the root key, by default\n"
           "  "
        << AppSettingsRootPath()
        << "\n"
           "in the settings database "
        << DatabaseShown() << ".\n\nCommands:\n";
    // Command heads are padded to a 22-column field. A longer head goes on its own line, and its
    // description starts 24 spaces in, under the other descriptions.
    for (const TSettingsToolCommand& command : SettingsToolCommands()) {
        std::string head =
            command.Name + (command.Arguments.empty() ? "" : " " + command.Arguments);
        if (head.size() < 22)
            out << "  " << head << std::string(22 - head.size(), ' ');
        else
            out << "  " << head << "\n" << std::string(24, ' ');
        out << command.Description << "\n";
    }
}

}  // namespace

std::string TSettingsToolContext::KeyOf(const std::string& node) const {
    return CanonicalRegistryKey(Root + "\\" + node);
}

// The usage text lists the commands in this order. The two counts are MinArguments and
// MaxArguments, which exclude options, and the final list gives the options a command accepts.
std::vector<TSettingsToolCommand> SettingsToolCommands() {
    return {
        {"get", "PATH", "print a value", 1, 1, Get},
        {"set",
         "[--dword|--bool] PATH TEXT|--stdin",
         "store a value: text (an empty TEXT stores an empty text), a number or a boolean; "
         "--stdin reads it from standard input; -- before a TEXT that begins with -",
         1,
         2,
         Set,
         {"--dword", "--bool", "--stdin"}},
        {"delete", "PATH", "delete a value", 1, 1, Delete},
        {"delete-node", "NODE", "delete a node with everything below it", 1, 1, DeleteNode},
        {"list", "[NODE]", "list the child nodes (ending in \\) and values of a node", 0, 1, List},
        {"export",
         "[--no-secrets] [NODE]",
         "write the tree below a node as text to standard output (--no-secrets: without "
         "passwords)",
         0,
         1,
         Export,
         {"--no-secrets"}},
        {"import", "[FILE]", "add the keys and values of an export (standard input by default)", 0,
         1, Import},
        // Commands kept in other files are added here.
        SetPasswordCommand(),
        RekeyCommand(),
        CheckCommand(),
    };
}

namespace {

// Output that could not be written is a failure: a full disk or a closed pipe must not pass
// for a complete listing, export or usage text.
bool OutputWritten(std::ostream& out, std::ostream& err, const std::string& who) {
    // errno is cleared first, so a message shows only an error from this flush, not one left over
    // from earlier calls.
    errno = 0;
    if (out.flush()) return true;
    err << who << ": cannot write standard output"
        << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
    return false;
}

// Splits a command's arguments into its options and the others. Whatever begins with "-"
// before "--" must be one of the command's options, so that a misspelt option never becomes
// a node or a value.
bool SplitOptions(const TSettingsToolCommand& command, const std::vector<std::string>& args,
                  std::set<std::string>& options, std::vector<std::string>& rest,
                  std::string& refused) {
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        // A lone "-" and anything without a leading dash are plain arguments; after "--" every
        // argument is one.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            rest.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || std::find(command.Options.begin(), command.Options.end(),
                                                arg) != command.Options.end()) {
            options.insert(arg);
        } else {
            // Stops at the first unknown option and returns it so the caller can name it.
            refused = arg;
            return false;
        }
    }
    return true;
}

}  // namespace

int RunSettingsTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                    std::ostream& err, bool inIsTerminal) {
    std::string root = AppSettingsRootPath();
    std::string databaseFile;
    size_t i = 0;
    // Global options are accepted only before the command name; after it they go to the command.
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(out);
            return OutputWritten(out, err, "velmora-tw-settings") ? kDone : kFailed;
        }
        // The first argument that is not a global option is taken as the command name.
        if (arg != "--root" && arg != "--database") break;
        if (i + 1 >= args.size()) {
            err << "velmora-tw-settings: " << arg << " needs a value\n";
            return kFailed;
        }
        (arg == "--root" ? root : databaseFile) = args[++i];
    }
    // With no command at all, the usage goes to err and the tool fails.
    if (i >= args.size()) {
        PrintUsage(err);
        return kFailed;
    }
    std::string name = args[i];
    std::vector<std::string> given(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    for (const TSettingsToolCommand& command : SettingsToolCommands()) {
        if (command.Name != name) continue;
        std::string usage = "Usage: velmora-tw-settings " + command.Name +
                            (command.Arguments.empty() ? "" : " " + command.Arguments) + "\n";
        std::set<std::string> options;
        std::vector<std::string> rest;
        std::string refused;
        if (!SplitOptions(command, given, options, rest, refused)) {
            err << "velmora-tw-settings " << command.Name << ": unknown option <" << refused
                << ">; put -- before an argument that begins with -\n"
                << usage;
            return kFailed;
        }
        // --help is handled before the argument count is checked, so "set --help" works without a
        // PATH.
        if (options.count("--help") > 0) {
            out << usage << "  " << command.Description << "\n";
            return OutputWritten(out, err, "velmora-tw-settings " + command.Name) ? kDone : kFailed;
        }
        // Counts only the non-option arguments; for example "list A B" is refused, because
        // MaxArguments is 1.
        if (rest.size() < command.MinArguments || rest.size() > command.MaxArguments) {
            err << usage;
            return kFailed;
        }
        try {
            // The database is opened only here, so help, unknown commands and wrong argument
            // counts never open or create the file.
            TSettingsToolContext ctx{
                std::make_shared<TRegistryDatabase>(
                    databaseFile.empty() ? TRegistryDatabase::DefaultFileName() : databaseFile),
                root,
                in,
                out,
                err,
                inIsTerminal,
                options};
            int code = command.Run(ctx, rest);
            // Once a command has committed its change, unwritable output is still reported but
            // keeps the command's exit code.
            if (!OutputWritten(out, err, "velmora-tw-settings " + command.Name))
                return ctx.Committed ? code : kFailed;
            return code;
        } catch (const EUsage& e) {
            err << "velmora-tw-settings " << command.Name << ": " << e.Message() << "\n" << usage;
            return kFailed;
        } catch (const EqzException& e) {
            err << "velmora-tw-settings " << command.Name << ": " << e.Message() << "\n";
            return kFailed;
        }
    }
    // Reached when no table entry matched the name.
    err << "velmora-tw-settings: unknown command <" << name << ">; --help lists the commands\n";
    return kFailed;
}
