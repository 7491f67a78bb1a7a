// Known passwords through an import, an export and a mailed failure report of the real
// program: no file it wrote (settings, task folders, logs, archives unpacked with their
// password) holds any of them in the clear or in the base64 form of a mail login.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TaskProcessSupport.h"
#include "mail/SmtpConfig.h"
#include "payroll/XmlRpc.h"
#include "scheduler/SwipeClockTaskAdapter.h"
#include "timeclock/import/TCImportOptions.h"

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::SimulatorProcess;
using testing_support::TempDir;

namespace {

// Five known passwords. Each one, its base64 form and the mail login form are searched for in
// every written file.
const char* const kArchivePassword = "Archive-Secret-4242";
const char* const kMailPassword = "Mail-Secret-5150";
const char* const kPayrollPassword = "Payr0ll!";
const char* const kSitePassword = "Harbor-Secret-21";
const char* const kNorthwindPassword = "Northwind-Secret-11";

TVelCompanyDef Northwind() {
    TVelCompanyDef company;
    company.ClNbr = 1;
    company.CoNbr = 11;
    company.CustomCompanyNumber = "NW01";
    company.Name = "NW01 company";
    company.CustomClientNumber = "C100";
    company.ClientName = "C100 client";
    return company;
}

// Adds three things to the task-process fixture: an SMTP simulator that accepts only
// kMailPassword, an archive password, and stored connection and mail settings that carry the other
// secrets into the program's files.
class TaskSecretsTest : public task_process::TaskProcessTest {
  protected:
    void SetUp() override {
        TaskProcessTest::SetUp();
        smtp = std::make_unique<SimulatorProcess>(
            "smtp_server.py", std::vector<std::string>{"--mail-dir", mailDir.Path().string(),
                                                       "--password", kMailPassword});
        // Opened in append mode, so the settings already in configFile stay.
        std::ofstream(configFile, std::ios::app) << "ArchivePassword=" << kArchivePassword << "\n";
        // Stored under the Northwind company's unique path, so the Northwind task picks up these
        // connection settings.
        SaveConnectionSettings({"northwind.api", kNorthwindPassword, "NW01", true}, *settings,
                               CompanyUniquePath(Northwind()));
        TSmtpConfig mail;
        mail.Server = "127.0.0.1";
        mail.Port = smtp->Port();
        mail.UserName = "tester";
        mail.Password = kMailPassword;
        mail.AddressFrom = "robot@velmora.test";
        mail.AddressTo = "ops@velmora.test";
        mail.Use = true;
        SaveSmtpConfig(mail, *settings, "");
    }

    TempDir mailDir;
    std::unique_ptr<SimulatorProcess> smtp;
};

// Every file under the folder, 7z archives unpacked (with their password) beside it first.
std::vector<fs::path> FilesWritten(const fs::path& root, const fs::path& unpackDir) {
    std::vector<fs::path> files;
    int archives = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files.push_back(entry.path());
        if (entry.path().extension() != ".7z") continue;
        // Each archive unpacks into its own numbered folder, so entries with the same name do not
        // overwrite each other.
        fs::path target = unpackDir / std::to_string(archives++);
        task_process::TChild unpack("/usr/bin/7z",
                                    {"x", "-y", std::string("-p") + kArchivePassword,
                                     "-o" + target.string(), entry.path().string()},
                                    {});
        // Exit code 0 shows the archive opens with the configured password.
        EXPECT_EQ(unpack.Wait(), 0) << "archive " << entry.path() << " opens with its password";
    }
    // unpackDir exists only if at least one archive was found.
    if (fs::exists(unpackDir))
        for (const auto& entry : fs::recursive_directory_iterator(unpackDir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

TEST_F(TaskSecretsTest, NoPasswordInAnyFileTheProgramWrote) {
    settings.reset();  // the window has closed: the task processes alone write from now on
    auto import = NewTCImportTask(Store(), Harbor(), TTCImportOptions{});
    auto exportTask = NewEEExportTask(Store(), Harbor());
    auto failing = NewTCImportTask(Store(), Northwind(), TTCImportOptions{});  // two batches
    EXPECT_EQ(StartTask(import)->Wait(), 0);
    EXPECT_EQ(StartTask(exportTask)->Wait(), 0);
    // Exit code 2 is the failed run whose report is mailed.
    EXPECT_EQ(StartTask(failing)->Wait(), 2);
    int mails = 0;
    for (const auto& entry : fs::directory_iterator(mailDir.Path()))
        mails += entry.path().extension() == ".eml" ? 1 : 0;
    EXPECT_GE(mails, 1) << "the failure report was mailed";

    std::vector<std::string> secrets;
    for (const char* password :
         {kArchivePassword, kMailPassword, kPayrollPassword, kSitePassword, kNorthwindPassword}) {
        secrets.push_back(password);
        secrets.push_back(Base64Encode(password));
    }
    // The base64 of NUL, user name, NUL and password is the SMTP AUTH PLAIN login. The explicit
    // length of 8 keeps the embedded NULs in the string.
    secrets.push_back(Base64Encode(std::string("\0tester\0", 8) + kMailPassword));

    TempDir unpacked;
    std::vector<fs::path> files;
    // Each root gets its own unpack folder, named after the root, inside the shared temp folder.
    for (const fs::path& root : {configHome, dataHome})
        for (const auto& file : FilesWritten(root, unpacked.Path() / root.filename()))
            files.push_back(file);
    ASSERT_GT(files.size(), 10u);
    bool sawLog = false, sawArchiveContent = false;
    for (const auto& file : files) {
        std::string content = ReadFileText(file);
        sawLog = sawLog || file.filename() == "task-debug.log";
        // A file under the unpack folder came out of an archive.
        sawArchiveContent = sawArchiveContent || file.string().find(unpacked.Path().string()) == 0;
        for (const auto& secret : secrets)
            EXPECT_EQ(content.find(secret), std::string::npos)
                << "\"" << secret << "\" in " << file;
    }
    // Both flags show that the scan reached a debug log and archive contents, not just settings
    // files.
    EXPECT_TRUE(sawLog);
    EXPECT_TRUE(sawArchiveContent);
}

}  // namespace
