// The whole timeclock import against both simulators over TLS: cards fetched from the time
// clock simulator, converted, written and imported into a batch of the payroll simulator. The
// file the payroll simulator received is compared line by line with lines written by hand for
// the fixture (testdata/import_sites.json and the bureau of sim/data/payroll_bureau.json).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ConversionTestSupport.h"
#include "RecordingLog.h"
#include "common/Exceptions.h"
#include "payroll/tcimport/TimeClockImportRun.h"
#include "support/MiniJson.h"
#include "support/ScriptedInteraction.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"
#include "support/TimeClockSimEndpoints.h"
#include "timeclock/import/TCImportOptionsContext.h"
#include "timeclock/import/TimeClockData.h"

namespace {

using import_testing::Codes;
using testing_support::SimulatorProcess;
using testing_support::TRecordingLog;
using testing_support::TScriptedInteraction;

// Company NW01 of client 1; payroll 1101 (open); batch 5001 (12 checks, no earnings).
TVelPayrollBatchDef Batch5001() {
    TVelPayrollBatchDef batch;
    // NW01 is the number that cards of a consolidated database must be located at, and 11 is what
    // the import call sends as co.
    batch.Company = {1, 11, "NW01", "Northwind Staffing", "C100", "Northwind Services"};
    batch.CheckDate = EncodeDate(2026, 12, 18);
    batch.RunNumber = 1;
    batch.PrNbr = 1101;
    batch.PrBatchNbr = 5001;
    batch.PeriodBeginDate = EncodeDate(2026, 12, 1);
    batch.PeriodEndDate = EncodeDate(2026, 12, 14);
    // BatchWithoutChecks and BatchWithEarningsAsksFirstAndAllRejected flip these two flags to
    // reach the refusal and the question.
    batch.HasChecks = true;
    batch.HasEarnings = false;
    return batch;
}

// Both simulators run once for the whole suite and are shared through static pointers. Each test
// resets them and opens its own payroll connection, and TearDown checks what every test must leave
// behind.
class ImportEndToEndTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Each simulator loads its fixture data from the source tree: the payroll bureau and the
        // time clock sites.
        payroll_ = new SimulatorProcess(
            "payroll_server.py",
            {"--data", (testing_support::SourceDir() / "sim/data/payroll_bureau.json").string()});
        timeclock_ = new SimulatorProcess(
            "timeclock_server.py", {"--data", (testing_support::SourceDir() /
                                               "tests/timeclock/import/testdata/import_sites.json")
                                                  .string()});
    }
    static void TearDownTestSuite() {
        // Deleted after the last test of the suite, then set to null.
        delete payroll_;
        delete timeclock_;
        payroll_ = timeclock_ = nullptr;
    }

    void SetUp() override {
        // Resetting first gives every test the fixture data and empty call records, so
        // ReceivedLines and Imports see only this test's calls.
        payroll_->Reset();
        timeclock_->Reset();
        TVelAPIConnectionParam param;
        param.APIServerAddress = payroll_->Host();
        param.APIServerPort = payroll_->Port();
        param.Username = "operator";
        param.Password = "Payr0ll!";
        TVelServerEnvironment environment;
        // The certificate file is the simulator's CA, so the TLS connection accepts the
        // simulator's certificate.
        environment.CertificateFile = payroll_->CaFile();
        environment.QueryDirectory = (testing_support::SourceDir() / "data/queries").string();
        environment.ConnectTimeoutMs = 5000;
        environment.StallSeconds = 20;
        connection_ = CreateStableVelAPIConnection(param, log_.LoggerPtr(), environment);
    }

    void TearDown() override {
        // Every log block and wait must be closed, every queued answer used, and the time clock
        // simulator must have refused no request.
        EXPECT_EQ(log_.OpenBlocks(), 0);
        EXPECT_EQ(ui_.OpenWaits, 0);
        EXPECT_EQ(ui_.PendingAnswers(), 0u);
        EXPECT_EQ(timeclock_->Control("refused"), R"({"refused": []})");
    }

    static TSwipeClockConnectionParam Site(const std::string& site, const std::string& login) {
        // Connection parameters of one simulated site: the login, "Imp-" followed by the site
        // number, the site number and true. OptionsContextOfBothSiteKinds shows that a wrong
        // second value fails.
        return TSwipeClockConnectionParam{login, "Imp-" + site, site, true};
    }

    TSwipeClockEndpoints Endpoints() const {
        // Time clock calls go to the simulator's base URL and trust its CA file.
        return testing_support::TimeClockSimEndpoints(timeclock_->BaseUrl(), timeclock_->CaFile());
    }

    // The import run as the window starts it, with the conversion as its callback. The error
    // message, or "" when it passed.
    std::string RunImport(const TSwipeClockConnectionParam& site, const TTCImportOptions& options,
                          const TVelPayrollBatchDef& batch = Batch5001(), bool consolidated = false,
                          const TImportWarningsCheck& warningsCheck = nullptr) {
        try {
            // RunTimeClockImport calls the lambda with the batch, and the data is fetched for that
            // batch's period and company; consolidated and warningsCheck pass through to
            // GetTimeClockData.
            outcome_ = RunTimeClockImport(
                log_.Logger(), batch, *connection_,
                options.AllowImportToBatchesWithUserEarningLines,
                [&](const TVelPayrollBatchDef& b) {
                    return GetTimeClockData(site, options, log_.LoggerPtr(), *connection_,
                                            consolidated, {b.PeriodBeginDate, b.PeriodEndDate},
                                            b.Company, Endpoints(), warningsCheck);
                },
                ui_);
            // outcome_ is set only when the run returns; a run that throws leaves the previous
            // outcome in place.
            return "";
        } catch (const EAbortSilent&) {
            // An abort without a message, such as a No to the earnings question or a warnings
            // check that returns false, is reported as "<aborted>".
            return "<aborted>";
        } catch (const EqzException& e) {
            return e.Message();
        }
    }

    // The imports the payroll simulator received.
    static TJson Imports() { return TJson::Parse(payroll_->Control("imports")); }

    // The file text of the one time clock import call.
    static std::vector<std::string> ReceivedLines() {
        TJson calls = TJson::Parse(payroll_->Control("calls"));
        std::vector<std::string> lines;
        int imports = 0;
        for (size_t i = 0; i < calls.Size(); ++i) {
            const TJson& call = calls[i];
            // Only TCImport calls are counted; the fourth parameter holds the file text.
            if (call["method"].Text() != "vel.sb.TCImport") continue;
            ++imports;
            std::string text = call["params"][3].Text();
            size_t start = 0;
            // Splits at each CR LF. Text after the last CR LF is not added, and the check below
            // then fails because start stops short of the end.
            for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
                lines.push_back(text.substr(start, pos - start));
            EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
        }
        // Exactly one import call is expected, so tests that run several imports reset the payroll
        // simulator before each one.
        EXPECT_EQ(imports, 1);
        return lines;
    }

    static std::vector<std::string> Column(const std::vector<std::string>& lines, size_t column);

    static SimulatorProcess* payroll_;
    static SimulatorProcess* timeclock_;
    TRecordingLog log_;
    TScriptedInteraction ui_;
    IVelAPIConnectionPtr connection_;
    TTimeClockImportOutcome outcome_;
};

SimulatorProcess* ImportEndToEndTest::payroll_ = nullptr;
SimulatorProcess* ImportEndToEndTest::timeclock_ = nullptr;

std::vector<std::string> ImportEndToEndTest::Column(const std::vector<std::string>& lines,
                                                    size_t column) {
    std::vector<std::string> values;
    for (const auto& line : lines) {
        size_t start = 0;
        // Skips column commas from the start of the line. column is zero-based, so 0 is the
        // employee code and 7 the rate: 101,"Ann Adams","",J1,"",E,01,18.5 gives 18.5.
        for (size_t i = 0; i < column; ++i) start = line.find(',', start) + 1;
        // The value runs to the next comma, or to the end of the line for the last column.
        values.push_back(line.substr(start, line.find(',', start) - start));
    }
    return values;
}

TTCImportOptions ClassicOptions() {
    TTCImportOptions options;
    // DatabaseType 0 is the classic kind of site, as OptionsContextOfBothSiteKinds shows. The job
    // comes from the X labor field, giving J1 and J2 in the fourth column.
    options.LaborMapping.DatabaseType = 0;
    options.LaborMapping.JobField = "X";
    return options;
}

TEST_F(ImportEndToEndTest, ClassicSite) {
    EXPECT_EQ(RunImport(Site("3001", "imp.classic"), ClassicOptions()), "");
    // Columns hold the employee code, the name, the job in the fourth column, E and the code
    // digits, rate, hours, two-digit year, month and day, and punch in and out as yyyymmddhhmmss
    // near the end. Ann's 08:00-17:30 on 12-02 gives 8 regular and 1.5 overtime hours.
    std::vector<std::string> expected = {
        R"(101,"Ann Adams","",J1,"",E,01,18.5,8,26,12,02,"","","","","","","","","","","","","","",20261202080000,20261202173000,"","")",
        R"(101,"Ann Adams","",J1,"",E,02,18.5,1.5,26,12,02,"","","","","","","","","","","","","","",20261202080000,20261202173000,"","")",
        R"(101,"Ann Adams","","","",E,05,18.5,8,26,12,03,"","","","","","","","","","","","","","","","","","")",
        R"(101,"Ann Adams","","","",E,10,0,"",26,12,04,"","",150,"","","","","","","","","","","","","","","")",
        R"(102,"Bob O'Brien","",J2,"",E,01,20,8,26,12,02,"","","","","","","","","","","","","","",20261202090000,20261202180000,"","")",
        R"(102,"Bob O'Brien","",J2,"",E,03,20,1,26,12,02,"","","","","","","","","","","","","","",20261202090000,20261202180000,"","")",
        R"(105,"Elena Garcia","",J1,"",E,01,16,8,26,12,05,"","","","","","","","","","","","","","",20261205080000,20261205160000,"","")",
        R"(105,"Elena Garcia","",J1,"",E,01,16,6,26,12,06,"","","","","","","","","","","","","","",20261206080000,20261206140000,"","")",
    };
    // The whole file is compared in order, so the order of cards and lines matters.
    EXPECT_EQ(ReceivedLines(), expected);

    // co 11, pr 1101 and batch 5001 come from Batch5001; UseEmployeePayRates and
    // AutoImportJobCodes stay false with the classic options.
    TJson import = Imports()[0];
    EXPECT_EQ(import["co"].Number(), 11);
    EXPECT_EQ(import["pr"].Number(), 1101);
    EXPECT_EQ(import["batch"].Number(), 5001);
    EXPECT_EQ(import["options"]["LookupOption"].Number(), 1);
    EXPECT_EQ(import["options"]["DBDTOption"].Number(), 1);
    EXPECT_FALSE(import["options"]["FourDigitYear"].Bool());
    EXPECT_EQ(import["options"]["FileFormat"].Number(), 1);
    EXPECT_FALSE(import["options"]["UseEmployeePayRates"].Bool());
    EXPECT_FALSE(import["options"]["AutoImportJobCodes"].Bool());

    // The report: all lines accepted.
    EXPECT_EQ(outcome_.Total, 8u);
    EXPECT_EQ(outcome_.Rejected, 0);
    const auto* completed = log_.FirstMessage(lmEvent);
    ASSERT_NE(completed, nullptr);
    EXPECT_TRUE(log_.HasMessage(lmEvent, "Timeclock import started"));
    EXPECT_TRUE(log_.HasMessage(lmEvent, "Timeclock import completed"));
    for (const auto& m : log_.Messages()) {
        if (m.Text == "Timeclock import completed") {
            // The details open with the accepted count and a blank line; only those first 32
            // characters are compared.
            EXPECT_EQ(m.Details.substr(0, 32), "8 check lines were accepted.\r\n\r\n");
        }
    }
    EXPECT_EQ(ui_.Messages, (std::vector<std::string>{"Timeclock import completed"}));
    EXPECT_TRUE(ui_.Errors.empty());
    EXPECT_EQ(ui_.Waits.front(), "Timeclock import");
    // The log context keeps the internal batch number of the import.
    EXPECT_EQ(log_.ContextValue("Internal Batch#"), "5001");
}

TEST_F(ImportEndToEndTest, ClassicSiteSummarisedWithEDRateOverridesAndNumericPrompts) {
    TTCImportOptions options = ClassicOptions();
    options.Summarize = true;
    // riEDRateOverride sends rate 0 on every line except the E03 one, which gets the client's
    // override, and turns on UseEmployeePayRates.
    options.RateImport = riEDRateOverride;
    options.NumericMapping = "I=E10";
    options.AutoImportJobCodes = true;
    EXPECT_EQ(RunImport(Site("3001", "imp.classic"), options), "");
    // Lines summed per employee, code, rate and labor fields, in order of first appearance;
    // no names, dates or times; E03 takes the client's override rate 25.5.
    std::vector<std::string> expected = {
        R"(101,"","",J1,"",E,01,0,8,"","","","","","","","","","","","","","","","","","","","","")",
        R"(101,"","",J1,"",E,02,0,1.5,"","","","","","","","","","","","","","","","","","","","","")",
        R"(101,"","",J1,"",E,10,0,"","","","","","",12.5,"","","","","","","","","","","","","","","")",
        R"(101,"","","","",E,05,0,8,"","","","","","","","","","","","","","","","","","","","","")",
        R"(101,"","","","",E,10,0,"","","","","","",150,"","","","","","","","","","","","","","","")",
        R"(102,"","",J2,"",E,01,0,8,"","","","","","","","","","","","","","","","","","","","","")",
        R"(102,"","",J2,"",E,03,25.5,1,"","","","","","","","","","","","","","","","","","","","","")",
        R"(102,"","",J2,"",E,10,0,"","","","","","",0,"","","","","","","","","","","","","","","")",
        R"(105,"","",J1,"",E,01,0,14,"","","","","","","","","","","","","","","","","","","","","")",
        R"(105,"","",J1,"",E,10,0,"","","","","","",0,"","","","","","","","","","","","","","","")",
    };
    // Elena's E01 lines of 8 and 6 hours become 14. Ann's E10 amount 150 has no job, so it stays
    // apart from her J1 line of 12.5.
    EXPECT_EQ(ReceivedLines(), expected);
    TJson import = Imports()[0];
    EXPECT_TRUE(import["options"]["UseEmployeePayRates"].Bool());
    EXPECT_TRUE(import["options"]["AutoImportJobCodes"].Bool());
    EXPECT_TRUE(log_.HasMessage(lmDebug, "Set E/D Code rate override: 25.5"));
}

TEST_F(ImportEndToEndTest, RateOptions) {
    // Column 7, the rate, of the same eight ClassicSite lines under each rate option, and whether
    // the import call asks for employee pay rates.
    struct {
        int Option;
        std::vector<std::string> Rates;
        bool UseEmployeePayRates;
    } cases[] = {
        {riSwipeClockRates, {"18.5", "18.5", "18.5", "0", "20", "20", "16", "16"}, false},
        {riDBDTRateOverride, {"0", "0", "0", "0", "0", "0", "0", "0"}, false},
        {riEmployeePayRates, {"0", "0", "0", "0", "0", "0", "0", "0"}, true},
        {riEDRateOverride, {"0", "0", "0", "0", "0", "25.5", "0", "0"}, true},
    };
    for (const auto& c : cases) {
        // Reset per case so ReceivedLines finds this case's single import.
        payroll_->Reset();
        TTCImportOptions options = ClassicOptions();
        options.RateImport = c.Option;
        EXPECT_EQ(RunImport(Site("3001", "imp.classic"), options), "");
        EXPECT_EQ(Column(ReceivedLines(), 7), c.Rates) << c.Option;
        EXPECT_EQ(Imports()[0]["options"]["UseEmployeePayRates"].Bool(), c.UseEmployeePayRates);
        ui_.Messages.clear();
    }
}

TEST_F(ImportEndToEndTest, EmployeeFilters) {
    TTCImportOptions options = ClassicOptions();
    options.EEFilter.Kind = 1;
    // Kind 1 filters by branch codes, as the logged "Branches: 02" shows; only employee 102's two
    // lines pass, and the department codes are not applied.
    options.EEFilter.BranchCodes = Codes({"02"});
    options.EEFilter.DepartmentCodes = Codes({"100"});  // not used by a branch filter
    EXPECT_EQ(RunImport(Site("3001", "imp.classic"), options), "");
    EXPECT_EQ(Column(ReceivedLines(), 0), (std::vector<std::string>{"102", "102"}));
    EXPECT_TRUE(log_.HasMessage(lmEvent, "Using employee filter: Branches: 02"));

    payroll_->Reset();
    // Kind 2 uses the department codes, with the same options otherwise.
    options.EEFilter.Kind = 2;
    EXPECT_EQ(RunImport(Site("3001", "imp.classic"), options), "");
    // Department 100: Ann and Elena; Carla is blocked.
    EXPECT_EQ(Column(ReceivedLines(), 0),
              (std::vector<std::string>{"101", "101", "101", "101", "105", "105"}));
}

TEST_F(ImportEndToEndTest, ConsolidatedDatabaseTakesTheCompanysEmployees) {
    // With consolidated on, only cards located at the company are taken: employee 101 alone, one
    // accepted line.
    EXPECT_EQ(RunImport(Site("3006", "imp.consolidated"), ClassicOptions(), Batch5001(), true), "");
    EXPECT_EQ(Column(ReceivedLines(), 0), (std::vector<std::string>{"101"}));
    EXPECT_TRUE(log_.HasMessage(lmEvent, "Timeclock import completed"));
    for (const auto& m : log_.Messages()) {
        if (m.Text == "Timeclock import completed") {
            EXPECT_EQ(m.Details.substr(0, 30), "1 check line was accepted.\r\n\r\n");
        }
    }
    // Without the setting every card is the company's, and the stranger is rejected.
    payroll_->Reset();
    ui_.Errors.clear();
    // With consolidated off, the L01 card is sent too, and the payroll server rejects that line.
    EXPECT_EQ(RunImport(Site("3006", "imp.consolidated"), ClassicOptions()), "");
    EXPECT_EQ(Column(ReceivedLines(), 0), (std::vector<std::string>{"101", "L01"}));
    EXPECT_EQ(outcome_.Rejected, 1);
}

TEST_F(ImportEndToEndTest, NoCardsOfTheCompanyMeansNoData) {
    // In a consolidated database none of site 3001's employees is located at NW01.
    EXPECT_EQ(RunImport(Site("3001", "imp.classic"), ClassicOptions(), Batch5001(), true),
              "There is no timeclock data for the chosen period");
    // The run stops with the no-data error before any import call and logs the failure as a
    // warning.
    EXPECT_EQ(Imports().Size(), 0u);
    EXPECT_TRUE(log_.HasMessage(lmWarning, "Timeclock import failed"));
}

TEST_F(ImportEndToEndTest, TimeWorksPlusSite) {
    TTCImportOptions options;
    options.LaborMapping.DatabaseType = 1;
    options.LaborMapping.JobField = "Job";
    // The branch comes from the home location, so 02 appears in column 17 of every line.
    options.LaborMapping.BranchField = kHomeLocationFieldId;
    // Miles variables become E10 lines with their amount in column 14: 12 and 75.5 here.
    options.NumericMapping = "Miles=E10";
    EXPECT_EQ(RunImport(Site("3002", "imp.plus"), options), "");
    // Ann's location at the period end is 02; the deleted line, the blocked employee and the
    // one who left before the period give nothing.
    std::vector<std::string> expected = {
        R"(101,"Ann Adams","",J7,"",E,01,21,8,26,12,02,"","","","","",02,"","","","","","","","",20261202080000,20261202170000,"","")",
        R"(101,"Ann Adams","",J7,"",E,02,21,1,26,12,02,"","","","","",02,"","","","","","","","",20261202080000,20261202170000,"","")",
        R"(101,"Ann Adams","",J7,"",E,10,0,"",26,12,02,"","",12,"","",02,"","","","","","","","","","","","")",
        R"(101,"Ann Adams","","","",E,05,0,7.5,26,12,03,"","","","","",02,"","","","","","","","","","","","")",
        R"(101,"Ann Adams","","","",E,10,0,"",26,12,04,"","",75.5,"","",02,"","","","","","","","","","","","")",
        R"(102,"Bob O'Brien","",J2,"",E,01,20,8,26,12,02,"","","","","",02,"","","","","","","","",20261202090000,20261202173000,"","")",
        R"(102,"Bob O'Brien","",J2,"",E,03,20,0.5,26,12,02,"","","","","",02,"","","","","","","","",20261202090000,20261202173000,"","")",
    };
    EXPECT_EQ(ReceivedLines(), expected);
    EXPECT_EQ(outcome_.Rejected, 0);
}

TEST_F(ImportEndToEndTest, FailuresSendNothing) {
    struct {
        TSwipeClockConnectionParam Site;
        int DatabaseType;
        std::string Error;
    } cases[] = {
        {Site("3003", "imp.missing"), 0, "There are missed punches still on record"},
        {Site("3007", "imp.untranslatable"), 1,
         "Cannot translate TimeWorks Plus pay code category <Sick>\r\nUse TimeWorks's Accountant "
         "Menu - Processing Rules - PayCodeTranslation Rule page to specify an E/D code for this "
         "pay code category"},
    };
    for (const auto& c : cases) {
        payroll_->Reset();
        TTCImportOptions options;
        options.LaborMapping.DatabaseType = c.DatabaseType;
        // Each failure is reported with a summary prefix followed by its own message, and nothing
        // reaches the payroll simulator.
        std::string error = RunImport(c.Site, options);
        // rfind from position 0 matches only at the start, so this checks a prefix.
        EXPECT_EQ(error.rfind("The timeclock import was not sent: 1 error, ", 0), 0u) << error;
        EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        EXPECT_EQ(Imports().Size(), 0u);
    }
    // Each refusal logged once, each followed by the warning of the import.
    int refusals = 0;
    for (const auto& text : log_.MessageTexts(lmException))
        if (text.rfind("The timeclock import was not sent", 0) == 0) ++refusals;
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(log_.MessageTexts(lmWarning),
              (std::vector<std::string>{"Timeclock import failed", "Timeclock import failed"}));
    EXPECT_TRUE(ui_.Messages.empty());
}

// A Plus period with two untranslatable categories, an employee the payroll company does not
// have and a line outside the period: all four are listed in one run, and nothing is sent.
TEST_F(ImportEndToEndTest, EveryProblemOfThePeriodInOneRun) {
    TTCImportOptions options;
    options.LaborMapping.DatabaseType = 1;
    std::string error = RunImport(Site("3008", "imp.problems"), options);
    EXPECT_EQ(Imports().Size(), 0u);
    // Each entry is its severity, then the description the log holds. Each description must start
    // a logged message in the same order, errors before the warning, and each whole entry must
    // appear in the error text.
    const std::vector<std::string> listed = {
        "Error: employee 101 Ann Adams, 2026-12-03, time card 1, line 2: Cannot translate "
        "TimeWorks Plus pay code category <Sick>",
        "Error: employee 101 Ann Adams, 2026-12-20, time card 1, line 3: The time card line of "
        "2026-12-20 lies outside the pay period 2026-12-01 - 2026-12-14",
        "Error: employee 102 Bob O'Brien, 2026-12-04, time card 2, line 1: Cannot translate "
        "TimeWorks Plus pay code category <Jury>",
        "Warning: employee 999 Zed Unknown, 2026-12-05: The payroll company has no employee 999; "
        "the payroll server will reject 1 line",
    };
    EXPECT_EQ(error.rfind("The timeclock import was not sent: 3 errors, 1 warning, 0 notes.", 0),
              0u)
        << error;
    std::vector<std::string> logged = log_.MessageTexts(lmError);
    // The import's own failure warning is left out, so only problem warnings line up with the
    // list.
    for (const std::string& w : log_.MessageTexts(lmWarning))
        if (w != "Timeclock import failed") logged.push_back(w);
    ASSERT_EQ(logged.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        // The description starts after the first ": ", which follows the severity word.
        const std::string description = listed[i].substr(listed[i].find(": ") + 2);
        EXPECT_EQ(logged[i].substr(0, description.size()), description);
        EXPECT_NE(error.find(listed[i]), std::string::npos) << listed[i];
    }
    // The counts of the problems are kept in the log context.
    EXPECT_EQ(log_.ContextValue("Errors"), "3");
    EXPECT_EQ(log_.ContextValue("Warnings"), "1");
}

// Warnings only: listed, then the import goes on unless the check says no. (The site's rule
// also has an employee selector this system does not know, which must not matter.)
TEST_F(ImportEndToEndTest, WarningsAreListedAndTheImportGoesOn) {
    TTCImportOptions options;
    options.LaborMapping.DatabaseType = 1;
    std::string asked;
    // First run: the check receives the problems, keeps the question text and says no, so the run
    // aborts before sending.
    EXPECT_EQ(RunImport(Site("3009", "imp.warnings"), options, Batch5001(), false,
                        [&](const TImportProblems& problems) {
                            asked = ImportWarningsQuestion(problems);
                            return false;
                        }),
              "<aborted>");
    EXPECT_EQ(Imports().Size(), 0u);
    EXPECT_EQ(asked.rfind("The timeclock import has 0 errors, 2 warnings, 1 note:\r\n", 0), 0u)
        << asked;

    // The second run has no check, so the warnings do not stop it: four lines are sent, and the
    // one of employee 999 is rejected.
    EXPECT_EQ(RunImport(Site("3009", "imp.warnings"), options), "");
    ASSERT_EQ(Imports().Size(), 1u);
    EXPECT_EQ(outcome_.Total, 4u);
    EXPECT_EQ(outcome_.Rejected, 1);  // employee 999, as the warning said
    // The partial result repeats the pre-send counts; no lmError message is logged because there
    // were only warnings.
    EXPECT_EQ(ui_.Errors,
              (std::vector<std::string>{
                  "Timeclock import partially completed: 1 check line was rejected, 3 were "
                  "accepted. (checked before sending: 0 errors, 2 warnings, 1 note)"}));
    EXPECT_TRUE(log_.MessageTexts(lmError).empty());
}

TEST_F(ImportEndToEndTest, PartlyRejected) {
    EXPECT_EQ(RunImport(Site("3005", "imp.partial"), ClassicOptions()), "");
    EXPECT_EQ(outcome_.Total, 3u);
    EXPECT_EQ(outcome_.Rejected, 1);
    // The check before sending warned of the employee the server then rejected.
    EXPECT_EQ(log_.MessageTexts(lmWarning).front(),
              "employee 999 Nobody Known, 2026-12-02: The payroll company has no "
              "employee 999; the payroll server will reject 1 line");
    // The UI error states the split of rejected and accepted lines and the counts of the check
    // before sending.
    const char* text =
        "Timeclock import partially completed: 1 check line was rejected, 2 were accepted. "
        "(checked before sending: 0 errors, 1 warning, 0 notes)";
    EXPECT_EQ(ui_.Errors, (std::vector<std::string>{text}));
    const auto& messages = log_.Messages();
    // The log warning adds " See details." and carries the server's import log as its details,
    // which names the missing employee.
    auto warning = std::find_if(messages.begin(), messages.end(), [&](const auto& m) {
        return m.Kind == lmWarning && m.Text == std::string(text) + " See details.";
    });
    ASSERT_NE(warning, messages.end());
    EXPECT_EQ(warning->Details, Imports()[0]["log"].Text());
    EXPECT_NE(warning->Details.find("employee 999 not found"), std::string::npos);
    EXPECT_TRUE(ui_.Messages.empty());
}

TEST_F(ImportEndToEndTest, BatchWithEarningsAsksFirstAndAllRejected) {
    // Company NW02: none of the site's employees is known there.
    TVelPayrollBatchDef batch = Batch5001();
    batch.Company = {1, 12, "NW02", "Northwind Logistics", "C100", "Northwind Services"};
    batch.PrNbr = 1201;
    batch.PrBatchNbr = 5101;
    // HasEarnings makes the run ask before going on, unless the options allow such batches.
    batch.HasEarnings = true;
    const char* question =
        "This payroll batch already has checks with earnings. You may be doing import second "
        "time. Continue?";

    // Queued together with the question it answers; TearDown checks that no answer is left over.
    ui_.QueueAnswer(false, question);
    EXPECT_EQ(RunImport(Site("3001", "imp.classic"), ClassicOptions(), batch), "<aborted>");
    EXPECT_EQ(Imports().Size(), 0u);
    EXPECT_TRUE(ui_.Errors.empty());
    // A No aborts without an error dialog or a failure warning.
    EXPECT_FALSE(log_.HasMessage(lmWarning, "Timeclock import failed")) << "No is no failure";

    ui_.QueueAnswer(true, question);
    EXPECT_EQ(RunImport(Site("3001", "imp.classic"), ClassicOptions(), batch), "");
    // All eight ClassicSite lines are rejected, since NW02 knows none of the employees.
    EXPECT_EQ(outcome_.Rejected, 8);
    EXPECT_EQ(ui_.Errors, (std::vector<std::string>{
                              "Timeclock import failed: all check lines were rejected. (checked "
                              "before sending: 0 errors, 3 warnings, 0 notes)"}));

    // Allowed by the options: no question.
    TTCImportOptions options = ClassicOptions();
    options.AllowImportToBatchesWithUserEarningLines = true;
    EXPECT_EQ(RunImport(Site("3001", "imp.classic"), options, batch), "");
    // Only the two earlier runs asked, so the allowing option skips the question.
    EXPECT_EQ(ui_.Questions.size(), 2u);
}

TEST_F(ImportEndToEndTest, BatchWithoutChecks) {
    TVelPayrollBatchDef batch = Batch5001();
    batch.PrBatchNbr = 5002;
    batch.HasChecks = false;
    // A batch without checks is refused before anything is fetched from the time clock, as the
    // empty session list shows.
    EXPECT_EQ(RunImport(Site("3001", "imp.classic"), ClassicOptions(), batch),
              "This payroll batch doesn't have auto-created checks");
    EXPECT_EQ(Imports().Size(), 0u);
    EXPECT_EQ(TJson::Parse(timeclock_->Control("sessions"))["sessions"].Size(), 0u)
        << "no time clock call is made";
}

TEST_F(ImportEndToEndTest, OptionsContextOfBothSiteKinds) {
    TTCImportOptionsContext classic;
    // Classic context: the site's X, Y and Z fields plus the home D, L and S fields, the I, J and
    // K numeric fields, and the site's four employees.
    GetTCImportOptionsContext(Site("3001", "imp.classic"), log_.LoggerPtr(), classic, &ui_,
                              EncodeDate(2026, 12, 15), Endpoints());
    EXPECT_EQ(classic.DatabaseType, 0);
    EXPECT_EQ(classic.SiteName, "Northwind Staffing");
    EXPECT_EQ(classic.LaborFieldDefinitions,
              (std::vector<std::string>{"=Nothing", "X=X Job", "Y=Y Shift", "Z=Z Team",
                                        "D=D Home Department", "L=L Home Location",
                                        "S=S Home Supervisor"}));
    EXPECT_EQ(classic.NumericFieldDefinitions,
              (std::vector<std::string>{"I=I Miles", "J=J Tips", "K=K Pieces"}));
    ASSERT_TRUE(classic.Employees);
    EXPECT_EQ(classic.Employees->Count(), 4);

    TTCImportOptionsContext plus;
    // The Plus site lists its Job field, the three home field ids and one numeric field.
    GetTCImportOptionsContext(Site("3002", "imp.plus"), log_.LoggerPtr(), plus, &ui_,
                              EncodeDate(2026, 12, 15), Endpoints());
    EXPECT_EQ(plus.DatabaseType, 1);
    EXPECT_EQ(plus.SiteName, "Northwind Plus");
    EXPECT_EQ(plus.LaborFieldDefinitions,
              (std::vector<std::string>{"=Nothing", "Job=Job code",
                                        std::string(kHomeDepartmentFieldId) + "=Home Department",
                                        std::string(kHomeLocationFieldId) + "=Home Location",
                                        std::string(kHomeSupervisorFieldId) + "=Home Supervisor"}));
    EXPECT_EQ(plus.NumericFieldDefinitions, (std::vector<std::string>{"Miles=Miles driven"}));
    // Each of the two calls opened one wait with the same text.
    EXPECT_EQ(ui_.Waits, (std::vector<std::string>{"Getting data from TimeWorks",
                                                   "Getting data from TimeWorks"}));

    TTCImportOptionsContext wrong;
    // A wrong second value in place of "Imp-3002" makes the call throw.
    EXPECT_THROW(GetTCImportOptionsContext(TSwipeClockConnectionParam{"imp.plus", "bad", "3002"},
                                           log_.LoggerPtr(), wrong, &ui_, EncodeDate(2026, 12, 15),
                                           Endpoints()),
                 EqzException);
}

}  // namespace
