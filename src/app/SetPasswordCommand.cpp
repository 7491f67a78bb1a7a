/*
 * Provides two settings-tool commands. set-password reads a password and writes it protected into
 * a node's PasswordHex value. rekey reads the old and new pass phrases and, inside one database
 * transaction, unprotects every stored PasswordHex with the old phrase, re-protects it with the
 * new one and records the new phrase. Each command is returned as a TSettingsToolCommand entry:
 * name, usage, help text, two argument counts, handler and accepted options. The handlers work
 * only through the context's streams, option test and database.
 */
#include "app/SetPasswordCommand.h"

#include <termios.h>
#include <unistd.h>

#include <istream>
#include <ostream>

#include "app/SettingsExport.h"
#include "common/AppConfig.h"
#include "common/PassPhraseRecord.h"
#include "common/PasswordProtection.h"
#include "common/TextUtils.h"

namespace {

// Terminal echo off for the life of the object, restored on every path.
class TNoEcho {
  public:
    TNoEcho() {
        // tcgetattr fails when standard input is not a terminal. active_ then stays false and the
        // destructor changes nothing.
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
    // A line from a file with CRLF endings would otherwise carry the carriage return into the
    // password or pass phrase.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string PromptPassword(TSettingsToolContext& ctx, const std::string& node) {
    // Echo is turned off before the first prompt. The destructor also runs when the mismatch
    // exception is thrown, so echo always comes back.
    TNoEcho noEcho;
    // Prompts go to the error stream so the output stream carries only command output. The prompt
    // has no newline, so it must be flushed before reading.
    ctx.Err << "Password for " << node << ": " << std::flush;
    std::string first = ReadLine(ctx.In);
    ctx.Err << "\nThe same password again: " << std::flush;
    std::string second = ReadLine(ctx.In);
    // With echo off, the Enter keys typed by the user are not shown, so the line breaks are
    // written here.
    ctx.Err << "\n";
    if (first != second) throw EqzException("The two passwords differ; nothing is stored");
    return first;
}

int SetPassword(TSettingsToolContext& ctx, const std::vector<std::string>& args) {
    bool empty = ctx.HasOption("--empty");
    std::string password;
    if (!empty) {
        // args[0] depends on the entry below giving 1 and 1 as the argument counts.
        password = ctx.InIsTerminal ? PromptPassword(ctx, args[0]) : ReadLine(ctx.In);
        if (password.empty())
            throw EqzException("The password is empty; give --empty to store an empty password");
    }
    std::string key = ctx.KeyOf(args[0]);
    TRegValue stored;
    stored.Text = ProtectPassword(password);
    // Every write happens inside the transaction, so a throw from the pass phrase check leaves
    // neither the key nor the value written. The check is skipped when the protected text is
    // empty.
    ctx.Database->Transaction([&] {
        if (!stored.Text.empty())
            CheckPassPhraseForWriting(*ctx.Database, GetAppConfig().PasswordPassPhrase);
        ctx.Database->CreateKey(key);
        ctx.Database->WriteValue(key, "PasswordHex", stored);
        // The plain Password value is deleted in the same transaction that writes PasswordHex.
        if (ctx.Database->ReadValue(key, "Password")) ctx.Database->DeleteValue(key, "Password");
    });
    return 0;
}

// The key is made of the first 16 bytes; the configuration file trims its values and holds one
// line. A phrase those would change is refused rather than kept differently from what it says.
void CheckNewPassPhrase(const std::string& phrase) {
    const size_t kKeyBytes = 16;
    if (Trim(phrase) != phrase)
        throw EqzException(
            "The new pass phrase begins or ends with a blank, which the configuration file "
            "drops; nothing is changed");
    // Bytes are read as unsigned, so bytes of 0x80 and above, as in UTF-8 text, pass. Only ASCII
    // control codes and DEL are refused.
    for (unsigned char c : phrase)
        if (c < 0x20 || c == 0x7F)
            throw EqzException("The new pass phrase holds a control character; nothing is changed");
    // For example, a 20-byte phrase is refused with "20 bytes long, but only its first 16".
    if (phrase.size() > kKeyBytes)
        throw EqzException(Format(
            "The new pass phrase is %d bytes long, but only its first %d protect the passwords; "
            "choose one of at most %d bytes; nothing is changed",
            static_cast<int>(phrase.size()), static_cast<int>(kKeyBytes),
            static_cast<int>(kKeyBytes)));
}

int Rekey(TSettingsToolContext& ctx, const std::vector<std::string>&) {
    bool configuredOld = ctx.HasOption("--old-configured");
    if (ctx.InIsTerminal)
        throw ESettingsToolUsage(
            "rekey reads the pass phrases from a pipe or a file, not a terminal");
    // Line order depends on the option. With --old-configured the first line is the new phrase;
    // otherwise the first line is the old phrase and the second is the new one.
    std::string oldPhrase = configuredOld ? GetAppConfig().PasswordPassPhrase : ReadLine(ctx.In);
    std::string newPhrase = ReadLine(ctx.In);
    // getline leaves the string empty at end of input, so a missing line is reported here as well.
    if (newPhrase.empty())
        throw ESettingsToolUsage(configuredOld
                                     ? "rekey --old-configured needs the new pass phrase on the "
                                       "first line of standard input"
                                     : "rekey needs the old and the new pass phrase on two lines");
    CheckNewPassPhrase(newPhrase);
    // This is only a warning; the re-keying goes ahead.
    if (ctx.Database->OpenElsewhere())
        ctx.Err << "Warning: another program has the settings database <"
                << ctx.Database->FileName()
                << "> open (the window or a task run); it keeps the old pass phrase and refuses "
                   "to store passwords until it is restarted\n";
    int count = 0;
    // key.Path values from CollectSettingsTree are relative to ctx.Root, so writes are addressed
    // from this canonical root.
    std::string root = CanonicalRegistryKey(ctx.Root);
    // Read and written in one transaction: a password stored meanwhile is not left behind.
    ctx.Database->Transaction([&] {
        if (PassPhraseMatchesRecord(*ctx.Database, oldPhrase) == false)
            throw EqzException(
                Format("The %s pass phrase is not the one the stored passwords are protected with; "
                       "nothing is changed",
                       configuredOld ? "configured" : "old"));
        for (const TExportedKey& key : CollectSettingsTree(*ctx.Database, ctx.Root, "")) {
            for (const auto& [name, value] : key.Values) {
                // Values that are not strings, and empty ones, are left as they are and are not
                // counted.
                if (!SameText(name, "PasswordHex") || value.Type != TRegValueType::String ||
                    value.Text.empty())
                    continue;
                std::string shown = key.Path.empty() ? name : key.Path + "\\" + name;
                std::string password;
                try {
                    password = UnprotectPassword(value.Text, oldPhrase);
                } catch (const EqzException& e) {
                    // Any unreadable password aborts the whole transaction. When the old phrase
                    // came from standard input, the message's "the configured" is changed to "the
                    // old", so "...with the configured pass phrase" becomes "...with the old pass
                    // phrase".
                    throw EqzException(
                        Format("<%s>: %s; nothing is changed", shown,
                               ReplaceAll(e.Message(), "the configured",
                                          configuredOld ? "the configured" : "the old")));
                }
                TRegValue protectedValue;
                protectedValue.Text = ProtectPassword(password, newPhrase);
                // For example, key.Path "Conn\A" is written under root\Conn\A.
                ctx.Database->WriteValue(key.Path.empty() ? root : root + "\\" + key.Path, name,
                                         protectedValue);
                ++count;
            }
        }
        // The new phrase is recorded in the same transaction as the re-protected passwords, so the
        // record and the passwords change together or not at all.
        RecordPassPhrase(*ctx.Database, newPhrase);
    });
    // This line is reached only when Transaction returned without throwing.
    ctx.Committed = true;
    ctx.Out << Format(
        "%d stored passwords re-protected; set PasswordPassPhrase in the configuration file <%s> "
        "to the new pass phrase and restart the programs that were running\n",
        count, FindAppConfigFile());
    return 0;
}

}  // namespace

TSettingsToolCommand SetPasswordCommand() {
    return {"set-password",
            "[--empty] NODE",
            "store a password in NODE\\PasswordHex, protected: asked twice at a terminal, else "
            "the first line of standard input",
            1,
            1,
            SetPassword,
            {"--empty"}};
}

TSettingsToolCommand RekeyCommand() {
    return {"rekey",
            "[--old-configured]",
            "re-protect every stored password under a new pass phrase: the old and the new "
            "phrase on two lines of standard input, or only the new one with --old-configured "
            "(the old one is then the configuration file's); at most 16 bytes, no outer blanks",
            0,
            0,
            Rekey,
            {"--old-configured"}};
}
