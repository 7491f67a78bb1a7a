#include "app/SetPasswordCommand.h"

#include <termios.h>
#include <unistd.h>

#include <istream>
#include <ostream>

#include "app/SettingsExport.h"
#include "common/PasswordProtection.h"
#include "common/TextUtils.h"

namespace {

// Terminal echo off for the life of the object, restored on every path.
class TNoEcho {
  public:
    TNoEcho() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~TNoEcho() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    TNoEcho(const TNoEcho&) = delete;
    TNoEcho& operator=(const TNoEcho&) = delete;

  private:
    termios saved_{};
    bool active_ = false;
};

std::string ReadLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string PromptPassword(TSettingsToolContext& ctx, const std::string& node) {
    TNoEcho noEcho;
    ctx.Err << "Password for " << node << ": " << std::flush;
    std::string first = ReadLine(ctx.In);
    ctx.Err << "\nThe same password again: " << std::flush;
    std::string second = ReadLine(ctx.In);
    ctx.Err << "\n";
    if (first != second) throw EqzException("The two passwords differ; nothing is stored");
    return first;
}

int SetPassword(TSettingsToolContext& ctx, const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    bool empty = TakeFlag(args, "--empty");
    if (args.size() != 1) throw ESettingsToolUsage("set-password takes one NODE");
    std::string password;
    if (!empty) {
        password = ctx.InIsTerminal ? PromptPassword(ctx, args[0]) : ReadLine(ctx.In);
        if (password.empty())
            throw EqzException("The password is empty; give --empty to store an empty password");
    }
    std::string key = ctx.KeyOf(args[0]);
    TRegValue stored;
    stored.Text = ProtectPassword(password);
    ctx.Database->Transaction([&] {
        ctx.Database->CreateKey(key);
        ctx.Database->WriteValue(key, "PasswordHex", stored);
        if (ctx.Database->ReadValue(key, "Password")) ctx.Database->DeleteValue(key, "Password");
    });
    return 0;
}

int Rekey(TSettingsToolContext& ctx, const std::vector<std::string>&) {
    if (ctx.InIsTerminal)
        throw ESettingsToolUsage(
            "rekey reads the old and the new pass phrase from a pipe or a file");
    std::string oldPhrase = ReadLine(ctx.In), newPhrase = ReadLine(ctx.In);
    if (newPhrase.empty())
        throw ESettingsToolUsage("rekey needs the old and the new pass phrase on two lines");
    struct TChange {
        std::string Key, Name;
        TRegValue Value;
    };
    std::vector<TChange> changes;
    std::string root = CanonicalRegistryKey(ctx.Root);
    for (const TExportedKey& key : CollectSettingsTree(*ctx.Database, ctx.Root, "")) {
        for (const auto& [name, value] : key.Values) {
            if (!SameText(name, "PasswordHex") || value.Type != TRegValueType::String ||
                value.Text.empty())
                continue;
            std::string shown = key.Path.empty() ? name : key.Path + "\\" + name;
            std::string password;
            try {
                password = UnprotectPassword(value.Text, oldPhrase);
            } catch (const EqzException& e) {
                throw EqzException(Format("<%s>: %s; nothing is changed", shown,
                                          ReplaceAll(e.Message(), "the configured", "the old")));
            }
            TRegValue protectedValue;
            protectedValue.Text = ProtectPassword(password, newPhrase);
            changes.push_back(
                {key.Path.empty() ? root : root + "\\" + key.Path, name, protectedValue});
        }
    }
    ctx.Database->Transaction([&] {
        for (const TChange& change : changes)
            ctx.Database->WriteValue(change.Key, change.Name, change.Value);
    });
    ctx.Out << Format(
        "%d stored passwords re-protected; set PasswordPassPhrase in the "
        "configuration file to the new pass phrase\n",
        static_cast<int>(changes.size()));
    return 0;
}

}  // namespace

TSettingsToolCommand SetPasswordCommand() {
    return {"set-password",
            "[--empty] NODE",
            "store a password in NODE\\PasswordHex, protected: asked twice at a terminal, else "
            "the first line of standard input",
            1,
            2,
            SetPassword};
}

TSettingsToolCommand RekeyCommand() {
    return {"rekey",
            "",
            "re-protect every stored password under a new pass phrase (old and new phrase on "
            "two lines of standard input)",
            0,
            0,
            Rekey};
}
