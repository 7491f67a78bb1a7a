// "velmora-tw-task digest" over a morning of 200 runs in every outcome, mailed through the SMTP
// simulator: one mail, read back with Python's email parser (no defects, one plain text part),
// failures first, every run listed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "RunProgram.h"
#include "common/Guid.h"
#include "common/SettingsRegistry.h"
#include "common/TextUtils.h"
#include "mail/SmtpConfig.h"
#include "scheduler/CronTestSupport.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::SimulatorProcess;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace {

// "yyyy-mm-dd" of the day before today, local time.
std::string Yesterday() {
    // 24 hours before now, formatted in local time; the 16-byte buffer holds the 10 characters and
    // the terminating NUL.
    std::time_t now = std::time(nullptr) - 24 * 3600;
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

TEST(TaskDigestTool, AMorningOfRunsArrivesAsOneWellFormedMailFailuresFirst) {
    TempDir temp;
    TempDir mailDir;
    // The SMTP simulator stores each mail it receives as an .eml file in mailDir.
    SimulatorProcess smtp("smtp_server.py", {"--mail-dir", mailDir.Path().string()});
    cron_test::TFakeCrontab crontab(temp);
    fs::path data = testing_support::SourceDir() / "data";
    std::string red = temp.File("tool.red");
    // %ThisDir% entries put scheduler data and logs under temp, so the tasks land in
    // temp/scheduler/Tasks; Certificate is the simulator's CA file so the mail connection can be
    // verified.
    WriteFileText(red, "[Directories]\nHTMLTemplates=" + (data / "html").string() +
                           "\nQueries=" + (data / "queries").string() +
                           "\nSchedulerData=%ThisDir%/scheduler\nLogArchives=%ThisDir%/a\n"
                           "[Filenames]\nLog=%ThisDir%/logs/user.log\nSevenZipDll=/usr/bin/7z\n"
                           "Certificate=" +
                           smtp.CaFile() + "\n");
    // The whole day: the window that ended last is yesterday's.
    WriteFileText(temp.File("app.conf"), "DigestFrom=00:00\nDigestTo=24:00\n");
    // This process writes the mail settings into the same configuration folder that env gives the
    // tool.
    setenv("XDG_CONFIG_HOME", temp.File("config").c_str(), 1);
    TSmtpConfig mail;
    mail.Server = "127.0.0.1";
    mail.Port = smtp.Port();
    mail.UserName = "tester";
    mail.Password = "secret";
    mail.AddressFrom = "robot@velmora.test";
    mail.AddressTo = "ops@velmora.test";
    SaveSmtpConfig(mail, *AppSettings(), "");
    std::vector<std::string> env{
        "VELMORA_REDIRECTION_FILE=" + red, "VELMORA_CRONTAB_PROGRAM=" + crontab.Program(),
        "VELMORA_CONFIG_FILE=" + temp.File("app.conf"), "XDG_CONFIG_HOME=" + temp.File("config"),
        "XDG_DATA_HOME=" + temp.File("data")};
    std::string tool = (testing_support::BuildDir() / "velmora-tw-task").string();
    TProgramResult made =
        RunProgram(tool,
                   {"new-import", "--cl", "2", "--co", "21", "--client-code", "C200",
                    "--company-code", "HF01", "--company-name", "Harbor Freight"},
                   "", env, 60);
    // new-import prints the new task's id, trimmed below to name its folder.
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    fs::path tasks = temp.Path() / "scheduler" / "Tasks";
    fs::path model = tasks / Trim(made.Out);

    // 200 runs: 150 OK, 20 with warnings, 15 failed, 10 that did not start, 5 interrupted.
    const std::string day = Yesterday();
    std::vector<std::string> guids{Trim(made.Out)};
    // The other 199 tasks are copies of the model folder under new upper-case ids.
    for (int i = 1; i < 200; ++i) {
        guids.push_back(UpperCase(CreateGuidText()));
        fs::copy(model, tasks / guids.back(), fs::copy_options::recursive);
    }
    for (int i = 0; i < 200; ++i) {
        const std::string& guid = guids[i];
        fs::path dir = tasks / guid;
        // Run i starts at 06:mm:ss with mm = i/60 and ss = i%60; run 125 gives folder "060205".
        std::string time = Format("06%02d%02d", i / 60, i % 60);
        std::string started = Format("%s 06:%02d:%02d", day, i / 60, i % 60);
        // Runs 185 to 194 have only a job.log saying the task did not run, with exit code 3: the
        // 10 that did not start.
        if (i >= 185 && i < 195) {
            WriteFileText(dir / "job.log",
                          started + " started\nTask " + guid +
                              " did not run: Error in task parameters: Summarize=x\nexit code 3\n");
            continue;
        }
        fs::path run = dir / "Results" / (day + "-" + time);
        fs::create_directories(run);
        // Status 0 for runs 0–149, 1 for 150–169, 2 with a message for 170–184, empty for 195–199;
        // the subject counts 20 failed, so the 5 empty ones count as failed.
        std::string status = i < 150   ? "0\r\n\r\n"
                             : i < 170 ? "1\r\n\r\n"
                             : i < 185 ? "2\r\nThe payroll server refused the batch\r\n"
                                       : "";
        WriteFileText(run / "status", status);
    }
    TProgramResult digest = RunProgram(tool, {"digest"}, "", env, 120);
    ASSERT_EQ(digest.ExitCode, 0) << digest.Err;

    std::vector<fs::path> mails;
    for (const auto& entry : fs::directory_iterator(mailDir.Path()))
        if (entry.path().extension() == ".eml") mails.push_back(entry.path());
    ASSERT_EQ(mails.size(), 1u);
    // Parses the mail with Python's default policy, checks it for defects, a single plain part and
    // lines of at most 1000 bytes between CR LF, then prints the subject, the unindented
    // all-upper-case group headings joined by '|', and the number of run lines.
    const char* const kCheck = R"(
import email, sys
from email import policy
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=policy.default)
assert not m.defects, m.defects
assert not m.is_multipart()
body = m.get_body(('plain',)).get_content()
for part in m.walk():
    assert not part.defects, part.defects
with open(sys.argv[1], 'rb') as f:
    assert all(len(line) <= 1000 for line in f.read().split(b'\r\n'))
print(m['Subject'])
groups = [line.strip() for line in body.splitlines() if line.strip() and line == line.lstrip()
          and line.strip().isupper()]
print('|'.join(groups))
print(sum(1 for line in body.splitlines() if ' Cl# C200, Co# HF01 ' in line))
)";
    WriteFileText(temp.File("check.py"), kCheck);
    TProgramResult checked =
        RunProgram("/usr/bin/python3", {temp.File("check.py"), mails[0].string()}, "", {}, 60);
    ASSERT_EQ(checked.ExitCode, 0) << checked.Err;
    std::vector<std::string> lines = SplitString(Trim(checked.Out), '\n');
    // One line each for subject, group headings and run count.
    ASSERT_EQ(lines.size(), 3u) << checked.Out;
    EXPECT_NE(lines[0].find("Tasks " + day +
                            " 00:00-24:00: 20 failed, 10 did not start, "
                            "20 with warnings, 150 succeeded"),
              std::string::npos)
        << lines[0];
    // Failed runs come first, then those that did not start, warnings and OK.
    EXPECT_EQ(lines[1], "FAILED|DID NOT START|WARNING|OK");
    // All 200 runs appear, each as one line with the client and company codes.
    EXPECT_EQ(lines[2], "200");
    std::string text = ReadFileText(mails[0]);
    // The simulator records the envelope recipient in an X-Sim-Rcpt-To header, which must hold the
    // configured address.
    size_t rcpt = text.find("X-Sim-Rcpt-To: ");
    ASSERT_NE(rcpt, std::string::npos);
    EXPECT_NE(text.substr(rcpt, text.find('\n', rcpt) - rcpt).find("ops@velmora.test"),
              std::string::npos);
    // Undoes the setenv above, as this test has no fixture to do it.
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
