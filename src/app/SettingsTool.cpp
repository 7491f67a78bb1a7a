#include "app/SettingsTool.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/SetPasswordCommand.h"
#include "app/SettingsExport.h"
#include "common/Exceptions.h"
#include "common/PathHelpers.h"
#include "common/SettingsRegistry.h"
#include "common/TextUtils.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;

class EUsage : public EqzException {
  public:
    using EqzException::EqzException;
};

// Splits a value path into its node and its value name; the name must not be empty.
void SplitValuePath(const std::string& path, std::string& node, std::string& name) {
    node = path;
    name = GetPrevStrValue(node, "\\");
    if (name.empty()) throw EUsage(Format("<%s> names no value: give NODE\\NAME", path));
}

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
    std::string node, name;
    SplitValuePath(args[0], node, name);
    TRegValue value;
    value.Text = args[1];
    ctx.Database->WriteValue(ctx.KeyOf(node), name, value);
    return kDone;
}

int Delete(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    std::string node, name;
    SplitValuePath(args[0], node, name);
    if (!ctx.Database->ReadValue(ctx.KeyOf(node), name))
        throw EqzException(Format("No value <%s>", args[0]));
    ctx.Database->DeleteValue(ctx.KeyOf(node), name);
    return kDone;
}

int DeleteNode(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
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
    for (const std::string& child : ctx.Database->SubKeys(key)) ctx.Out << child << "\\\n";
    for (const std::string& name : ctx.Database->ValueNames(key))
        if (auto value = ctx.Database->ReadValue(key, name))
            ctx.Out << name << "=" << FormatSettingsValue(*value) << "\n";
    return kDone;
}

int Export(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    std::string node = args.empty() ? std::string() : args[0];
    if (!ctx.Database->KeyExists(ctx.KeyOf(node))) throw EqzException(Format("No node <%s>", node));
    ctx.Out << WriteSettingsExport(CollectSettingsTree(*ctx.Database, ctx.Root, node));
    return kDone;
}

int Import(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    std::ostringstream text;
    if (args.empty() || args[0] == "-") {
        text << ctx.In.rdbuf();
    } else {
        std::ifstream file(args[0], std::ios::binary);
        if (!file) throw EqzException(Format("Cannot read <%s>", args[0]));
        text << file.rdbuf();
    }
    // The whole text is checked before anything is written, and written in one transaction.
    std::vector<TExportedKey> keys = ParseSettingsExport(text.str());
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

void PrintUsage(std::ostream& out) {
    out << "Usage: velmora-tw-settings [--root KEY] [--database FILE] COMMAND [ARGUMENTS]\n"
           "Reads and changes the per-user settings of velmora-tw-import. PATH and NODE are\n"
           "backslash-separated and relative to the root key, by default\n"
           "  "
        << AppSettingsRootPath()
        << "\n"
           "in the settings database "
        << TRegistryDatabase::DefaultFileName() << ".\n\nCommands:\n";
    for (const TSettingsToolCommand& command : SettingsToolCommands()) {
        std::string head =
            command.Name + (command.Arguments.empty() ? "" : " " + command.Arguments);
        out << "  " << head << std::string(head.size() < 22 ? 22 - head.size() : 1, ' ')
            << command.Description << "\n";
    }
}

}  // namespace

std::string TSettingsToolContext::KeyOf(const std::string& node) const {
    return CanonicalRegistryKey(Root + "\\" + node);
}

std::vector<TSettingsToolCommand> SettingsToolCommands() {
    return {
        {"get", "PATH", "print a value", 1, 1, Get},
        {"set", "PATH TEXT", "store a text value (an empty TEXT stores an empty text)", 2, 2, Set},
        {"delete", "PATH", "delete a value", 1, 1, Delete},
        {"delete-node", "NODE", "delete a node with everything below it", 1, 1, DeleteNode},
        {"list", "[NODE]", "list the child nodes (ending in \\) and values of a node", 0, 1, List},
        {"export", "[NODE]", "write the tree below a node as text to standard output", 0, 1,
         Export},
        {"import", "[FILE]", "add the keys and values of an export (standard input by default)", 0,
         1, Import},
        // Commands kept in other files are added here.
        SetPasswordCommand(),
    };
}

int RunSettingsTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                    std::ostream& err) {
    std::string root = AppSettingsRootPath();
    std::string databaseFile;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(out);
            return kDone;
        }
        if (arg != "--root" && arg != "--database") break;
        if (i + 1 >= args.size()) {
            err << "velmora-tw-settings: " << arg << " needs a value\n";
            return kFailed;
        }
        (arg == "--root" ? root : databaseFile) = args[++i];
    }
    if (i >= args.size()) {
        PrintUsage(err);
        return kFailed;
    }
    std::string name = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    for (const TSettingsToolCommand& command : SettingsToolCommands()) {
        if (command.Name != name) continue;
        if (rest.size() < command.MinArguments || rest.size() > command.MaxArguments) {
            err << "Usage: velmora-tw-settings " << command.Name << " " << command.Arguments
                << "\n";
            return kFailed;
        }
        TSettingsToolContext ctx{
            std::make_shared<TRegistryDatabase>(
                databaseFile.empty() ? TRegistryDatabase::DefaultFileName() : databaseFile),
            root, in, out, err};
        try {
            return command.Run(ctx, rest);
        } catch (const EqzException& e) {
            err << "velmora-tw-settings " << command.Name << ": " << e.Message() << "\n";
            return kFailed;
        }
    }
    err << "velmora-tw-settings: unknown command <" << name << ">; --help lists the commands\n";
    return kFailed;
}
