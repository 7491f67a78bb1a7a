// The Debian package as a user gets it: built from a copy of the sources with
// dpkg-buildpackage, checked by lintian, installed on this machine, a task run against the
// simulators with the installed programs, then purged without a trace in /usr and /etc.
// It changes the machine (run alone: CTest runs it serially), needs root, and runs only when
// asked: VELMORA_PACKAGE_TEST=1 ctest --test-dir build -L install
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TaskProcessSupport.h"
#include "scheduler/CrontabProgram.h"

namespace fs = std::filesystem;

namespace {

const char* const kPackage = "velmora-tw-import";
const char* const kPrograms[] = {"velmora-tw-import", "velmora-tw-task", "velmora-tw-settings",
                                 "velmora-tw-ledger"};

bool PackageInstalled() {
    TProgramResult query = RunProgram({"dpkg-query", "-W", "-f=${db:Status-Status}", kPackage});
    return query.ExitCode == 0 && query.Output != "not-installed";
}

// What keeps the package off this machine, or empty.
std::string WhyNotHere() {
    const char* wanted = std::getenv("VELMORA_PACKAGE_TEST");
    if (wanted == nullptr || std::string(wanted) != "1")
        return "VELMORA_PACKAGE_TEST=1 runs it: it builds the Debian package (the programs "
               "again, with Debian's flags) and installs it on this machine";
    if (geteuid() != 0) return "installing a package needs root";
    for (const char* tool : {"/usr/bin/dpkg-buildpackage", "/usr/bin/dh", "/usr/bin/help2man",
                             "/usr/bin/lintian", "/usr/bin/apt-get"})
        if (!fs::exists(tool))
            return std::string(tool) + " is missing (scripts/install-deps.sh installs it)";
    if (PackageInstalled())
        return "velmora-tw-import is installed on this machine; the test would replace it";
    return {};
}

// The sources without build folders and version control: what a source package holds.
void CopySources(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("build", 0) == 0 || name.rfind("obj-", 0) == 0 || name == ".git" ||
            name == ".demo" || name == "test-ca")
            continue;
        fs::copy(entry.path(), to / name,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Removes and purges the package on every way out of the test.
struct TPurgeGuard {
    ~TPurgeGuard() {
        if (PackageInstalled()) RunProgram({"dpkg", "--purge", kPackage}, 300000);
    }
};

class PackageInstallTest : public task_process::TaskProcessTest {};

TEST_F(PackageInstallTest, PackageBuildsInstallsRunsATaskAndPurgesWithoutATrace) {
    std::string reason = WhyNotHere();
    if (!reason.empty()) GTEST_SKIP() << reason;

    // dpkg-buildpackage writes the packages beside the source folder.
    fs::path source = temp.Path() / "package" / kPackage;
    CopySources(testing_support::SourceDir(), source);
    TProgramResult build = RunProgram(
        {"env", "-C", source.string(), "dpkg-buildpackage", "-us", "-uc", "-b", "-jauto"},
        3600 * 1000);
    ASSERT_EQ(build.ExitCode, 0)
        << build.Output.substr(build.Output.size() - std::min<size_t>(build.Output.size(), 20000))
        << build.Errors;
    fs::path deb, dbgsym, changes;
    for (const auto& entry : fs::directory_iterator(source.parent_path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind("velmora-tw-import_", 0) == 0 && entry.path().extension() == ".deb")
            deb = entry.path();
        if (name.rfind("velmora-tw-import-dbgsym_", 0) == 0) dbgsym = entry.path();
        if (entry.path().extension() == ".changes") changes = entry.path();
    }
    ASSERT_FALSE(deb.empty()) << "no binary package";
    ASSERT_FALSE(dbgsym.empty()) << "no debug symbols package";
    ASSERT_FALSE(changes.empty()) << "no .changes file";

    // No lintian error (warnings are explained where the package is described).
    TProgramResult lintian = RunProgram(
        {"lintian", "--fail-on", "error", "--tag-display-limit", "0", changes.string()}, 600000);
    EXPECT_EQ(lintian.ExitCode, 0) << lintian.Output << lintian.Errors;
    EXPECT_EQ(lintian.Output.find("E: "), std::string::npos) << lintian.Output;

    // The programs are stripped: the debug information of all four is in its own package.
    TProgramResult debugFiles = RunProgram({"dpkg-deb", "--contents", dbgsym.string()});
    std::vector<std::string> debugLines = Lines(debugFiles.Output);
    EXPECT_EQ(std::count_if(debugLines.begin(), debugLines.end(),
                            [](const std::string& line) {
                                return line.size() > 6 && line.substr(line.size() - 6) == ".debug";
                            }),
              4)
        << debugFiles.Output;

    TPurgeGuard purge;
    TProgramResult install =
        RunProgram({"env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y", "-q",
                    "--no-install-recommends", deb.string()},
                   900000);
    ASSERT_EQ(install.ExitCode, 0) << install.Output << install.Errors;
    std::vector<std::string> installed =
        Lines(RunProgram({"dpkg-query", "--listfiles", kPackage}).Output);
    std::set<std::string> files(installed.begin(), installed.end());
    for (const char* program : kPrograms) {
        EXPECT_TRUE(files.count(std::string("/usr/bin/") + program)) << program;
        EXPECT_TRUE(files.count(std::string("/usr/share/man/man1/") + program + ".1.gz"))
            << program;
    }
    for (const char* file : {"/usr/share/doc/velmora-tw-import/copyright",
                             "/usr/share/doc/velmora-tw-import/changelog.gz",
                             "/usr/share/doc/velmora-tw-import/README.md.gz",
                             "/usr/share/doc/velmora-tw-import/examples/velmora-tw-import.conf",
                             "/usr/share/velmora-tw-import/velmora-tw-import.red"})
        EXPECT_TRUE(files.count(file)) << file;

    TProgramResult version = RunProgram({"/usr/bin/velmora-tw-import", "--version"});
    EXPECT_EQ(version.ExitCode, 0) << version.Errors;
    EXPECT_NE(version.Output.find("1."), std::string::npos) << version.Output;
    TProgramResult help = RunProgram({"/usr/bin/velmora-tw-task", "--help"});
    EXPECT_EQ(help.ExitCode, 0) << help.Errors;
    EXPECT_NE(help.Output.find("new-import"), std::string::npos) << help.Output;

    // A task made and run by the installed programs, with the installed redirection file
    // (the programs start in a folder without one) and the configuration in the user's folder.
    fs::copy_file(configFile, configHome / "velmora-tw-import" / "velmora-tw-import.conf");
    std::vector<std::string> env = {"env",
                                    "-C",
                                    temp.Path().string(),
                                    "XDG_CONFIG_HOME=" + configHome.string(),
                                    "XDG_DATA_HOME=" + dataHome.string(),
                                    "VELMORA_CONFIG_FILE=",
                                    "VELMORA_REDIRECTION_FILE=",
                                    "DISPLAY=",
                                    "WAYLAND_DISPLAY=",
                                    "QT_QPA_PLATFORM="};
    auto withEnv = [&env](std::vector<std::string> args) {
        args.insert(args.begin(), env.begin(), env.end());
        return args;
    };
    TProgramResult created =
        RunProgram(withEnv({"/usr/bin/velmora-tw-task", "new-import", "--cl", "2", "--co", "21",
                            "--client-code", "C200", "--company-code", "HF01"}));
    ASSERT_EQ(created.ExitCode, 0) << created.Errors;
    std::string guid = Lines(created.Output).empty() ? "" : Lines(created.Output).back();
    TProgramResult run = RunProgram(withEnv({"/usr/bin/velmora-tw-import", guid}), 300000);
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_NE(payroll->Control("imports").find("6001"), std::string::npos);
    TProgramResult results = RunProgram(withEnv({"/usr/bin/velmora-tw-task", "results", guid}));
    EXPECT_EQ(results.ExitCode, 0) << results.Errors;
    EXPECT_EQ(Store().LoadTask(guid)->GetTaskResults().size(), 1u);

    TProgramResult remove = RunProgram({"dpkg", "--remove", kPackage}, 300000);
    EXPECT_EQ(remove.ExitCode, 0) << remove.Output << remove.Errors;
    TProgramResult purged = RunProgram({"dpkg", "--purge", kPackage}, 300000);
    EXPECT_EQ(purged.ExitCode, 0) << purged.Output << purged.Errors;
    EXPECT_FALSE(PackageInstalled());
    for (const std::string& file : installed) {
        std::error_code error;
        if (!fs::is_directory(file, error) || file.find("velmora") != std::string::npos) {
            EXPECT_FALSE(fs::exists(file, error)) << file << " is left";
        }
    }
    // Nothing of ours in /usr and /etc (a /usr/local installation is not the package's).
    TProgramResult left = RunProgram({"find", "/usr", "/etc", "-path", "/usr/local", "-prune", "-o",
                                      "-name", "*velmora*", "-print"},
                                     300000);
    EXPECT_EQ(left.Output, "");
}

}  // namespace
