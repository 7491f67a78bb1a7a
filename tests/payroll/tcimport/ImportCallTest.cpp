// The import call against the strict payroll simulator: what the operator is told when the
// answer is lost, and the import ledger that keeps the same data out of a batch twice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "PayrollTestSupport.h"
#include "common/TextUtils.h"
#include "payroll/tcimport/ImportLedger.h"
#include "payroll/tcimport/LedgerTool.h"
#include "payroll/tcimport/TimeClockImportCall.h"
#include "payroll/tcimport/TimeClockImportRun.h"
#include "support/ScriptedInteraction.h"
#include "support/TestSupport.h"

using namespace payroll_testing;
using testing_support::TempDir;
using testing_support::TScriptedInteraction;

namespace {

const char kLine101[] =
    "\"   101\",\"Ann Adams\",\"\",\"\",\"\",E,01,0,8,26,12,02,\"\",\"\",\"\",\"\",10,B1,\"\",\"\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
const char kLine102[] =
    "\"   102\",\"Ben Brown\",\"\",\"\",\"\",E,01,0,7.5,26,12,03,\"\",\"\",\"\",\"\",10,B1,\"\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

TTimeClockImportData Import(const std::string& lines) {
    TTimeClockImportData data;
    data.Data = lines;
    data.LookupOption = 1;
    data.DBDTOption = 1;
    data.FileFormat = 1;
    return data;
}

int Imports(const TPayrollSim& sim) {
    std::string json = sim.Process.Control("imports");
    int n = 0;
    for (size_t at = json.find("\"batch\""); at != std::string::npos;
         at = json.find("\"batch\"", at + 1))
        ++n;
    return n;
}

int CountImportFileCalls(const std::string& calls) {
    int n = 0;
    for (size_t at = calls.find("vel.sb.TCImport"); at != std::string::npos;
         at = calls.find("vel.sb.TCImport", at + 1))
        ++n;
    return n;
}

using testing_support::ErrorOf;

class ImportCallTest : public ::testing::Test {
  protected:
    ImportCallTest() {
        environment = sim.Environment();
        environment.ImportTimeoutSeconds = 1;
        connection = CreateStableVelAPIConnection(sim.Param(), log.Logger, environment);
        guard.LedgerFile = dir.File("ledger/import-ledger.db");
        guard.Origin = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    }
    TSentImport Send(const std::string& lines) {
        return SendTimeClockImport(*connection, *log.Logger, Batch5001(), Import(lines), guard);
    }
    std::vector<TImportLedgerEntry> Ledger() { return TImportLedger(guard.LedgerFile).List(); }
    void ClearEarnings() {
        sim.Process.Control("data", R"({"key": "batches", "rows": [{"CL_NBR": 1, "PR_NBR": 1101,
            "PR_BATCH_NBR": 5001, "PERIOD_BEGIN_DATE": "2026-12-01",
            "PERIOD_END_DATE": "2026-12-14", "ChecksCount": 12, "EarningsCount": 0}]})");
    }

    TPayrollSim sim;
    TTestLogger log;
    TVelServerEnvironment environment;
    IVelAPIConnectionPtr connection;
    TempDir dir;
    TImportGuard guard;
};

}  // namespace

// The answer of the import call is lost in each way the network can lose it; the client reads
// the batch again and says whether the import landed, sends it once only and keeps the
// outcome in the ledger.
TEST_F(ImportCallTest, ALostAnswerIsToldApartByReadingTheBatchAgain) {
    struct Case {
        const char* Loss;
        bool Lands;
        const char* Told;  // the start of the error; empty: AnswerLost with "reached"
        TImportOutcome Outcome;
    } cases[] = {
        {R"("when": "after", "how": "drop")", true, "", TImportOutcome::Reached},
        {R"("when": "after", "how": "http500")", true, "", TImportOutcome::Reached},
        {R"("when": "before", "how": "drop")", false, "The import did not reach the payroll",
         TImportOutcome::NotReached},
        {R"("when": "before", "how": "http500")", false, "The import did not reach the payroll",
         TImportOutcome::NotReached},
        {R"("when": "before", "how": "delay", "seconds": 3)", false,
         "The import may have reached the payroll", TImportOutcome::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Loss);
        sim.Process.Reset();
        std::filesystem::remove(guard.LedgerFile);
        sim.Process.Control("lose",
                            std::string(R"({"method": "vel.sb.TCImport", )") + c.Loss + "}");
        TSentImport sent;
        std::string error = ErrorOf([&] { sent = Send(kLine101); });
        if (c.Told[0] == 0) {
            EXPECT_EQ(error, "(no error)");
            EXPECT_TRUE(sent.AnswerLost);
            EXPECT_EQ(sent.LostText,
                      "The import reached the payroll: batch 5001 now has 1 checks with earnings");
        } else {
            EXPECT_EQ(error.rfind(c.Told, 0), 0u) << error;
            EXPECT_NE(error.find("vel.sb.TCImport"), std::string::npos) << error;
        }
        EXPECT_EQ(CountImportFileCalls(sim.Calls()), 1);
        std::vector<TImportLedgerEntry> entries = Ledger();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].Outcome, c.Outcome);
        EXPECT_EQ(Imports(sim), c.Lands ? 1 : 0);
    }
}

// The same data into the same batch is refused unattended and asked about in the window
// (default No) while the batch has earnings; once they are cleared it goes in again.
TEST_F(ImportCallTest, TheSameDataIsNotImportedTwiceIntoABatchWithEarnings) {
    ASSERT_EQ(Send(kLine101).Result.RejectedRecords, 0);
    std::string error = ErrorOf([&] { Send(kLine101); });
    EXPECT_NE(error.find("already imported"), std::string::npos) << error;
    EXPECT_NE(error.find("import #1 of "), std::string::npos) << error;
    const size_t date = error.find("import #1 of ") + 13;  // ISO 8601: 2026-12-13T06:00:00
    EXPECT_EQ(error.substr(date + 4, 1) + error.substr(date + 7, 1) + error.substr(date + 10, 1),
              "--T")
        << error;
    EXPECT_NE(error.find(guard.Origin), std::string::npos) << error;
    EXPECT_EQ(Imports(sim), 1);

    // Other data goes in; the window asks, and only Yes imports again.
    EXPECT_EQ(Send(kLine102).Result.RejectedRecords, 0);
    TScriptedInteraction operatorUi;
    guard.Operator = &operatorUi;
    operatorUi.QueueAnswer(false, "already imported into batch 5001");
    EXPECT_THROW(Send(kLine101), EAbortSilent);
    EXPECT_EQ(operatorUi.QuestionKinds.back(), TQuestionKind::YesNo);  // No is the default
    operatorUi.QueueAnswer(true, "Import it again?");
    Send(kLine101);
    EXPECT_EQ(Imports(sim), 3);

    // Earnings cleared: nothing to double, no question.
    guard.Operator = nullptr;
    ClearEarnings();
    Send(kLine101);
    EXPECT_EQ(Imports(sim), 4);
    EXPECT_EQ(Ledger().size(), 4u);  // the refused and declined imports were never sent
}

// An import that is refused, or not sent at all, does not block the same data later.
TEST_F(ImportCallTest, AFailedImportDoesNotBlockTheNextOne) {
    sim.Process.Control("fail", R"({"method": "vel.sb.TCImport", "code": 500, "text": "Busy"})");
    EXPECT_NE(ErrorOf([&] { Send(kLine101); }).find("Busy"), std::string::npos);
    sim.Process.Control("fail", R"({"method": "vel.sb.TCImport", "code": 500, "text": "Busy"})");
    EXPECT_THROW(Send(kLine101), EVelAPIError);
    // Earnings from elsewhere: the refused attempts do not count as imports of this data.
    sim.Process.Control("data", R"({"key": "batches", "rows": [{"CL_NBR": 1, "PR_NBR": 1101,
        "PR_BATCH_NBR": 5001, "ChecksCount": 12, "EarningsCount": 4}]})");
    EXPECT_EQ(Send(kLine101).Result.RejectedRecords, 0);
    std::vector<TImportLedgerEntry> entries = Ledger();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Outcome, TImportOutcome::Failed);
    EXPECT_EQ(entries[2].Outcome, TImportOutcome::Imported);
    EXPECT_EQ(entries[2].Accepted, 1);
}

// An entry written before the call stays when the process dies during it, and counts as an
// import that may have landed; the ledger is private to its owner.
TEST(ImportLedger, AnEntrySurvivesAKilledProcessAndStaysPrivate) {
    TempDir dir;
    const std::string file = dir.File("Quillon/import-ledger.db");
    const TImportLedgerBatch batch{"payroll.example:9943", 1, 11, 1101, 5001};
    pid_t child = fork();
    if (child == 0) {
        TImportLedger ledger(file);
        ledger.RecordSending("2026-12-13 05:00:00", "window", batch, "NW01 Northwind", 1, kLine101);
        _exit(0);  // no destructor, no close: as a killed process
    }
    int status = 0;
    waitpid(child, &status, 0);
    TImportLedger ledger(file);
    std::vector<TImportLedgerEntry> landed = ledger.FindLanded(batch, kLine101);
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].Outcome, TImportOutcome::Sending);
    EXPECT_EQ(landed[0].Sha256, Sha256Hex(kLine101));
    EXPECT_EQ(ledger.FileOf(landed[0].Id), std::string(kLine101));
    EXPECT_TRUE(ledger.FindLanded(batch, kLine102).empty());
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.File("Quillon").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// velmora-tw-ledger answers "what did we send to batch N, and when?".
TEST(ImportLedger, TheLedgerToolListsAndShowsWhatWasSent) {
    TempDir dir;
    const std::string file = dir.File("import-ledger.db");
    {
        TImportLedger ledger(file);
        int64_t id =
            ledger.RecordSending("2026-12-13 05:00:00", "window", {"p:9943", 1, 11, 1101, 5001},
                                 "NW01 Northwind", 1, kLine101);
        ledger.RecordOutcome(id, TImportOutcome::Imported, 1, 0, "1 line(s) imported");
        ledger.RecordSending("2026-12-13 06:00:00", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
                             {"p:9943", 1, 11, 1101, 5002}, "NW01 Northwind", 1, kLine102);
    }
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Out;  // a part of the output (stdout, or stderr when Code is not 0)
    } cases[] = {
        {{"--file", file}, 0, "batch 5001  1 lines  imported (1 accepted, 0 rejected)"},
        {{"--file", file, "list", "--batch", "5002"}, 0, "#2  2026-12-13 06:00:00  {6F9619FF"},
        {{"--file", file, "show", "1"}, 0, kLine101},
        {{"--file", file, "show", "9"}, 1, "no entry #9"},
        {{"--file", file, "--batch"}, 2, "unexpected argument \"--batch\""},
        {{"--file", file, "list", "--batch", "abc"},
         2,
         "--batch needs a batch number, not \"abc\""},
        {{"--file", file, "--batch", "4294967297"}, 2, "not \"4294967297\""},
        {{"--file", file, "show", "-1"}, 2, "show needs an entry number, not \"-1\""},
        {{"--file", dir.File("none.db")}, 0, "No imports recorded"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunLedgerTool(c.Args, out, err), c.Code) << err.str();
        const std::string text = c.Code == 0 ? out.str() : err.str();
        EXPECT_NE(text.find(c.Out), std::string::npos) << text;
    }
    std::ostringstream out, err;
    RunLedgerTool({"--file", file, "--batch", "5002"}, out, err);
    EXPECT_EQ(out.str().find("batch 5001"), std::string::npos);
}
