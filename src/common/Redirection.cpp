/*
 * Resolves folder and file aliases through a redirection file. Redirection() finds the file, from
 * the environment or by searching beside the start folder and the main program. CreateFromFile
 * reads the file, ReadSections splits it into directory and file-name lines, and the constructor
 * refuses duplicates. GetDirectory and GetFilename then expand %name% references through
 * Substitute and Expand. These two call each other, passing a chain of the aliases already
 * entered, which stops circular references, deep nesting and runaway growth. Predefined folders
 * come from ExpandPredefinedAlias, which TRedirectionFile overrides to add ThisDir.
 */
#include "common/Redirection.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/PathHelpers.h"
#include "common/TextBom.h"
#include "common/TextUtils.h"
#include "common/TrustedLocation.h"

namespace fs = std::filesystem;

namespace {

// Limits of alias expansion: real paths are short and aliases nest a few levels.
constexpr size_t kMaxExpandedLength = 32768;
// Counted as "%alias%" pairs in the expansion chain.
constexpr int kMaxAliasDepth = 64;

// The current directory when the program started.
const std::string gStartDirectory = [] {
    std::error_code error;
    return fs::current_path(error).string();
}();

std::string WithoutTrailingSeparator(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

std::string EnvFolder(const char* name, const char* homeRelative) {
    const char* value = std::getenv(name);
    // The variable counts only when it holds an absolute path. Otherwise the folder is under the
    // home folder, and UserHomeFolder raises when HOME is unusable.
    if (value != nullptr && value[0] == '/') return WithoutTrailingSeparator(value);
    return WithoutTrailingSeparator(UserHomeFolder() + "/" + homeRelative);
}

// Names are compared ignoring case. For any other name it returns false and leaves folder
// unchanged.
bool PredefinedFolder(const std::string& name, std::string& folder) {
    if (SameText(name, "WorkDir")) {
        folder = WithoutTrailingSeparator(gStartDirectory);
    } else if (SameText(name, "AppDir")) {
        folder = WithoutTrailingSeparator(fs::path(ExecutablePath()).parent_path().string());
    } else if (SameText(name, "TempDir")) {
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to "/tmp".
        folder = WithoutTrailingSeparator(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
    } else if (SameText(name, "AppDataDir")) {
        folder = EnvFolder("XDG_CONFIG_HOME", ".config");
    } else if (SameText(name, "LocalAppDataDir")) {
        folder = EnvFolder("XDG_DATA_HOME", ".local/share");
    } else if (SameText(name, "CommonAppDataDir")) {
        folder = "/var/lib";
    } else {
        return false;
    }
    return true;
}

// The alias=value lines of the two sections; section names ignore case, comments are skipped.
void ReadSections(const std::string& text, std::vector<TRedirectionLine>& directories,
                  std::vector<TRedirectionLine>& filenames) {
    std::vector<TRedirectionLine>* current = nullptr;
    for (std::string line : SplitString(WithoutUtf8Bom(text), '\n')) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // A header of any other section sets current to null, so its lines are ignored until the
        // next known header.
        if (line.front() == '[' && line.back() == ']') {
            std::string name = Trim(line.substr(1, line.size() - 2));
            current = SameText(name, "Directories") ? &directories
                      : SameText(name, "Filenames") ? &filenames
                                                    : nullptr;
            continue;
        }
        size_t eq = line.find('=');
        // Lines before any known section, and lines without '=', are skipped.
        if (current == nullptr || eq == std::string::npos) continue;
        // The value is everything after the first '=', so a value may itself contain '='.
        current->push_back({Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), line});
    }
}

const TRedirectionLine* FindLine(const std::vector<TRedirectionLine>& lines,
                                 const std::string& alias) {
    // The first line whose alias matches ignoring case; a linear search.
    for (const TRedirectionLine& line : lines)
        if (SameText(line.Alias, alias)) return &line;
    return nullptr;
}

}  // namespace

TGenericRedirection::TGenericRedirection(std::vector<TRedirectionLine> directories,
                                         std::vector<TRedirectionLine> filenames)
    : directories_(std::move(directories)), filenames_(std::move(filenames)) {
    CheckValid();
}

void TGenericRedirection::CheckValid() const {
    auto check = [](const std::vector<TRedirectionLine>& lines, bool directories) {
        for (size_t i = 0; i < lines.size(); ++i) {
            for (size_t j = i + 1; j < lines.size(); ++j) {
                // Aliases are compared exactly here, while lookups ignore case, so "Logs" and
                // "LOGS" both pass this check and FindLine returns whichever comes first.
                if (lines[i].Alias != lines[j].Alias) continue;
                std::string message = Format("<%s> and <%s>", lines[i].Text, lines[j].Text);
                if (directories) throw ERedirectionDuplicateDirectory(message);
                throw ERedirectionDuplicateFileName(message);
            }
        }
    };
    check(directories_, true);
    check(filenames_, false);
}

bool TGenericRedirection::ExpandPredefinedAlias(const std::string& name, std::string& folder) {
    return PredefinedFolder(name, folder);
}

std::string TGenericRedirection::GetDirectory(const std::string& alias) {
    // The lookup comes before the '%' check, so an unknown alias is reported as not found.
    const TRedirectionLine* line = FindLine(directories_, alias);
    if (line == nullptr)
        throw ERedirectionNotFound(
            Format("Cannot find redirection for directory alias <%s>", alias));
    if (alias.find('%') != std::string::npos)
        throw ERedirectionSyntaxError(
            Format("Redirection: syntax error: %% in alias name: <%s>", alias));
    // The chain starts with the alias itself, so a value that refers back to its own alias is a
    // circular reference.
    std::string folder = Trim(Substitute(line->Value, "%" + alias + "%"));
    // An empty folder would put the alias's files in the root folder.
    if (folder.empty())
        throw ERedirectionInvalid(Format("Redirection: directory alias <%s> is empty", alias));
    // "/var/log" becomes "/var/log/", and a value of "%TempDir%" becomes "/tmp/".
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

std::string TGenericRedirection::GetFilename(const std::string& alias) {
    const TRedirectionLine* line = FindLine(filenames_, alias);
    if (line == nullptr)
        throw ERedirectionNotFound(Format("Cannot find redirection for file alias <%s>", alias));
    if (alias.find('%') != std::string::npos)
        throw ERedirectionSyntaxError(
            Format("Redirection: syntax error: %% in alias name: <%s>", alias));
    // References inside a file name resolve only through predefined folders and the directory
    // section, since Expand never searches file-name lines.
    return Trim(Substitute(line->Value, "%" + alias + "%"));
}

std::string TGenericRedirection::Substitute(const std::string& value, const std::string& chain) {
    // Reading "%%" gives a literal '%', and "%Name%" gives Name's expansion: "%TempDir%/x" gives
    // "/tmp/x", and "100%%" gives "100%". Because "%%" is taken as a literal, a reference name is
    // never empty.
    enum { Normal, AfterPercent, InName } state = Normal;
    std::string result, name;
    for (char c : value) {
        switch (state) {
            case Normal:
                if (c == '%')
                    state = AfterPercent;
                else
                    result += c;
                break;
            case AfterPercent:
                if (c == '%') {
                    result += '%';
                    state = Normal;
                } else {
                    name.assign(1, c);
                    state = InName;
                }
                break;
            case InName:
                if (c == '%') {
                    // The length is checked after each expansion.
                    result += Expand(name, chain);
                    // Aliases that repeat each other grow exponentially: refuse absurd paths.
                    if (result.size() > kMaxExpandedLength)
                        throw ERedirectionSyntaxError(
                            Format("Redirection: <%s> expands to more than %d characters", value,
                                   static_cast<long long>(kMaxExpandedLength)));
                    state = Normal;
                } else {
                    name += c;
                }
                break;
        }
    }
    // An unterminated "%" or "%name" raises, quoting the text produced so far.
    if (state != Normal)
        throw ERedirectionSyntaxError(Format(
            "Redirection: syntax error while parsing <%s>.\r\nStopped after <%s>", value, result));
    return result;
}

std::string TGenericRedirection::Expand(const std::string& name, const std::string& chain) {
    // The chain holds "%alias%" per level: a long chain of aliases would exhaust the stack.
    if (std::count(chain.begin(), chain.end(), '%') / 2 > kMaxAliasDepth)
        throw ERedirectionSyntaxError(Format(
            "Redirection: aliases nested deeper than %d levels at <%%%s%%>", kMaxAliasDepth, name));
    // Ignores case: with a chain of "%A%%B%" and the name "a", the name is found. The message then
    // shows "<A,B,a>".
    if (LowerCase(chain).find("%" + LowerCase(name) + "%") != std::string::npos) {
        std::string shown = ReplaceAll(ReplaceAll(chain, "%%", ","), "%", "");
        throw ERedirectionSyntaxError(
            Format("Redirection: circular reference encountered: <%s,%s>", shown, name));
    }
    std::string folder;
    // Predefined folders are tried before directory lines, so a directory alias named like one
    // (TempDir, say) is never used inside an expansion.
    if (ExpandPredefinedAlias(name, folder)) return folder;
    if (const TRedirectionLine* line = FindLine(directories_, name))
        return Substitute(Trim(line->Value), chain + "%" + name + "%");
    throw ERedirectionSyntaxError(
        Format("Redirection: syntax error: Cannot expand <%%%s%%>", name));
}

void TGenericRedirection::GetFileset(std::vector<std::string>& list) {
    std::string own = OwnFileName();
    // The file's own name comes first; it is empty for a redirection built only from lines.
    if (!own.empty()) list.push_back(own);
    for (const TRedirectionLine& line : filenames_) {
        try {
            // Aliases that fail to resolve are left out of the list without a message.
            list.push_back(GetFilename(line.Alias));
        } catch (const ERedirectionError&) {
        }
    }
}

void TGenericRedirection::Dump(std::vector<std::string>& list) {
    // Each alias appears under its section header, with its resolved value or with an error marker
    // and the exception's message.
    auto dump = [&](const std::vector<TRedirectionLine>& lines, bool directories) {
        for (const TRedirectionLine& line : lines) {
            try {
                list.push_back(line.Alias + "=" +
                               (directories ? GetDirectory(line.Alias) : GetFilename(line.Alias)));
            } catch (const EqzException& e) {
                list.push_back(line.Alias + "=ошибка " + e.Message());
            }
        }
    };
    list.push_back("[Directories]");
    dump(directories_, true);
    list.push_back("[Filenames]");
    dump(filenames_, false);
}

TRedirectionFile::TRedirectionFile(const std::string& fileName,
                                   std::vector<TRedirectionLine> directories,
                                   std::vector<TRedirectionLine> filenames)
    : TGenericRedirection(std::move(directories), std::move(filenames)), fileName_(fileName) {}

std::shared_ptr<TRedirectionFile> TRedirectionFile::CreateFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    // A directory is reported as not found as well.
    if (!in || fs::is_directory(fileName))
        throw ERedirectionFileNotFound(Format("Cannot find redirection file <%s>", fileName));
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<TRedirectionLine> directories, filenames;
    ReadSections(text.str(), directories, filenames);
    return std::make_shared<TRedirectionFile>(fileName, std::move(directories),
                                              std::move(filenames));
}

bool TRedirectionFile::ExpandPredefinedAlias(const std::string& name, std::string& folder) {
    if (SameText(name, "ThisDir")) {
        // ThisDir is the folder holding the redirection file. A bare file name, which has no
        // folder part, uses the start directory instead.
        std::string parent = fs::path(fileName_).parent_path().string();
        folder = WithoutTrailingSeparator(parent.empty() ? gStartDirectory : parent);
        return true;
    }
    return TGenericRedirection::ExpandPredefinedAlias(name, folder);
}

namespace {
// The main program, looked for in the running executable's folder.
const char* const kMainProgramName = "velmora-tw-import";
}  // namespace

std::string ExecutablePath() {
    std::error_code error;
    // Reads the /proc/self/exe link; the result is empty when it cannot be read.
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string ModuleRedirectionFileName(const std::string& modulePath) {
    fs::path module(modulePath);
    // The module's stem: "/usr/bin/tool" gives "tool.red".
    std::string redName = module.stem().string() + ".red";
    std::vector<std::string> candidates;
    // Candidates are normalised and kept once each, so no path is checked twice; the order of the
    // add calls is the search order.
    auto add = [&](const fs::path& path) {
        std::string text = path.lexically_normal().string();
        for (const std::string& c : candidates)
            if (c == text) return;
        candidates.push_back(text);
    };
    add(fs::path(gStartDirectory) / redName);
    add(fs::path(module).replace_extension(".red"));
    // "/opt/x/bin/tool" gives the copy under "/opt/x/share".
    add(module.parent_path() / ".." / "share" / "velmora-tw-import" / redName);
    std::string refused;
    for (const std::string& candidate : candidates) {
        // Anything other than a regular file is skipped without a message. Files refused as
        // untrusted are collected for the error message.
        if (!fs::is_regular_file(candidate)) continue;
        std::string reason = UntrustedLocationReason(candidate);
        // The first candidate that exists and is trusted wins.
        if (reason.empty()) return candidate;
        refused += "; not used: " + reason;
    }
    // The error names every candidate and every reason for refusal.
    std::string shown = "<" + JoinStrings(candidates, "> nor <") + ">";
    throw ERedirectionFileNotFound(Format("Cannot find redirection file for %s (%s)%s",
                                          module.filename().string(), shown, refused));
}

std::string StartFolderRedirectionFile(const std::string& modulePath) {
    try {
        std::string found = ModuleRedirectionFileName(modulePath);
        std::string besideModule =
            fs::path(modulePath).replace_extension(".red").lexically_normal().string();
        // When the module itself lives in the start directory, besideModule equals found, so an
        // empty result is returned.
        if (found != besideModule &&
            fs::path(found).parent_path() == fs::path(gStartDirectory).lexically_normal())
            return found;
    } catch (const EqzException&) {
    }
    // Reached as well when no redirection file can be found at all.
    return {};
}

IRedirectionPtr Redirection() {
    const char* forced = std::getenv("VELMORA_REDIRECTION_FILE");
    // The named file is checked for trust but not searched for; when it is refused,
    // ERedirectionInvalid is raised instead of searching.
    if (forced != nullptr && forced[0] != '\0') {
        std::string reason = UntrustedLocationReason(forced);
        if (!reason.empty())
            throw ERedirectionInvalid(
                Format("Redirection file <%s> is not used: %s", forced, reason));
        return TRedirectionFile::CreateFromFile(forced);
    }
    // The tools beside the main program read its file: one file, installed once, decides
    // where all of them find the tasks, settings and logs.
    fs::path suiteProgram = fs::path(ExecutablePath()).parent_path() / kMainProgramName;
    // The search uses the main program's path, so the start-folder candidate is also named after
    // the main program.
    return TRedirectionFile::CreateFromFile(ModuleRedirectionFileName(suiteProgram.string()));
}
