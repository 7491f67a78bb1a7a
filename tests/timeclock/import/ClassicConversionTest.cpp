/*
 * Tests the conversion of classic-site time cards into payroll lines. It covers the lines made
 * from hours, overtime, numeric prompts and pay punches; the rate import option; errors confined
 * to their card or punch; cards skipped as blocked, outside a consolidated company or filtered
 * out; and reading blocked employees from the employees list. Convert builds the site document
 * from ClassicSiteCards with fixed categories and E/D codes, runs ConvertClassicToVelTC against
 * one company, and reports the first error-severity problem or the thrown message as Error. Each
 * conversion also checks that no log block is left open.
 */
#include <gtest/gtest.h>

#include "ConversionTestSupport.h"
#include "RecordingLog.h"
#include "common/Exceptions.h"
#include "timeclock/import/CardConversion.h"

namespace {

using namespace import_testing;
using testing_support::TRecordingLog;

// Categories and E/D codes pair up by position, from REG with E01 through BONUS with E10, as the
// expected codes show: VAC gives E05 and OT2 hours give E03.
const char* const kCategories = "REG|OT1|OT2|VAC|BONUS";
const char* const kCodes = "E01|E02|E03|E05|E10";

struct TResult {
    TTimeClockRecs Recs;
    std::string Error;  // the first error found (or the failure), empty when there was none
    TImportProblems Problems;
};

// Error takes the What of the first problem with Error severity, or an EqzException's message;
// problems of lower severity never fill it. Without a log argument, a local log collects the
// messages.
TResult Convert(const std::vector<std::string>& cards, const TTCImportOptions& options,
                bool consolidated = false, const TStringSet& blocked = {},
                TRecordingLog* log = nullptr) {
    TRecordingLog ownLog;
    TRecordingLog& l = log ? *log : ownLog;
    TXMLResponseType doc(Parse(ClassicSiteCards(kCategories, kCodes, cards)));
    TVelCompanyDef company;
    company.ClNbr = 1;
    // The company number is padded and lower-case, yet the consolidated case in SkippedCards keeps
    // cards located at NW01 and " nw01", so that comparison trims and ignores case.
    company.CustomCompanyNumber = " nw01 ";
    TResult result;
    // Three entries are preset so the size checks show that the conversion replaces earlier
    // contents: the pay punch ends with one line and the bad type with none.
    result.Recs.resize(3);  // left-overs of an earlier use are dropped
    try {
        ConvertClassicToVelTC(l.Logger(), doc, company, result.Recs, consolidated, blocked, options,
                              result.Problems);
        for (const auto& problem : result.Problems.Items())
            if (problem.Severity == TProblemSeverity::Error && result.Error.empty())
                result.Error = problem.What;
    } catch (const EqzException& e) {
        result.Error = e.Message();
    }
    // Every log block opened by the conversion must be closed, whether it succeeds, records
    // problems or throws.
    EXPECT_EQ(l.OpenBlocks(), 0);
    return result;
}

// Seconds and milliseconds are always zero.
TDateTime At(int y, int m, int d, int h = 0, int n = 0) {
    return EncodeDateTime({y, m, d, h, n, 0, 0});
}

TEST(ClassicConversionTest, TimesPunchGivesHoursAndOvertimeLines) {
    TTCImportOptions options;
    options.LaborMapping.JobField = "X";
    options.LaborMapping.DepartmentField = "D";
    options.LaborMapping.RateCodeField = "Y";
    // Entries are separated by CR LF; the punch carries only I, so the third line comes from I's
    // mapping to E10.
    options.NumericMapping = "I=E10\r\nK=";
    auto r =
        Convert({ClassicCard({{"FirstName", " Ann "}}, {ClassicPunch({{"NonOTHours", "8"},
                                                                      {"OT1Hours", "1.5"},
                                                                      {"ApplicablePayRate", "18.5"},
                                                                      {"X", "J1"},
                                                                      {"Y", "R2"},
                                                                      {"I", "0"}})})},
                options);
    ASSERT_EQ(r.Error, "");
    // One regular line, one OT1 line and one amount line for the prompt, in that order.
    ASSERT_EQ(r.Recs.size(), 3u);
    const auto& reg = r.Recs[0];
    EXPECT_EQ(reg.EECode, "101");
    EXPECT_EQ(reg.FirstName, " Ann ");  // as the document holds it
    EXPECT_EQ(reg.SSN, "123456789");
    EXPECT_EQ(reg.EDCode, "E01");
    EXPECT_EQ(reg.Hours, 8.0);
    EXPECT_EQ(reg.Rate, 18.5);
    EXPECT_FALSE(reg.Amount);
    // The overtime line below repeats this punch-in time, so both lines share the punch's times.
    EXPECT_EQ(reg.PunchDate, At(2026, 12, 2));
    EXPECT_EQ(reg.PunchIn, At(2026, 12, 2, 8));
    EXPECT_EQ(reg.PunchOut, At(2026, 12, 2, 16));
    EXPECT_EQ(reg.Job, "J1");
    EXPECT_EQ(reg.Department, "100");
    EXPECT_EQ(reg.RateCode, "R2");
    const auto& ot = r.Recs[1];
    EXPECT_EQ(ot.EDCode, "E02");
    EXPECT_EQ(ot.Hours, 1.5);
    EXPECT_EQ(ot.Rate, 18.5);
    EXPECT_EQ(ot.PunchIn, At(2026, 12, 2, 8));
    EXPECT_EQ(ot.Job, "J1");
    // A mapped numeric prompt gives its amount line even at 0; its rate code is cleared.
    const auto& miles = r.Recs[2];
    EXPECT_EQ(miles.EDCode, "E10");
    EXPECT_EQ(miles.Amount, 0.0);
    EXPECT_FALSE(miles.Hours);
    EXPECT_FALSE(miles.Rate);
    EXPECT_EQ(miles.Job, "J1");
    EXPECT_EQ(miles.RateCode, "");
}

// The type is matched after trimming, as " Pay " shows; BONUS maps to E10 and VAC to E05.
TEST(ClassicConversionTest, PunchTypes) {
    TTCImportOptions options;
    // A "Pay" punch: one amount line, its overtime ignored.
    auto pay = Convert({ClassicCard({}, {ClassicPunch({{"Type", " Pay "},
                                                       {"Pay", "150.25"},
                                                       {"Category", "BONUS"},
                                                       {"OT1Hours", "2"}})})},
                       options);
    ASSERT_EQ(pay.Recs.size(), 1u);
    EXPECT_EQ(pay.Recs[0].EDCode, "E10");
    EXPECT_EQ(pay.Recs[0].Amount, 150.25);
    EXPECT_FALSE(pay.Recs[0].Hours);
    EXPECT_FALSE(pay.Recs[0].Rate);
    EXPECT_FALSE(pay.Recs[0].PunchIn);
    // "Hours": no times, even where the document says "missing"; overtime lines are made.
    auto hours = Convert({ClassicCard({}, {ClassicPunch({{"Type", "Hours"},
                                                         {"Category", "VAC"},
                                                         {"InDT", "missing"},
                                                         {"OutDT", "missing"},
                                                         {"OT2Hours", "1"}})})},
                         options);
    ASSERT_EQ(hours.Error, "");
    ASSERT_EQ(hours.Recs.size(), 2u);
    EXPECT_EQ(hours.Recs[0].EDCode, "E05");
    EXPECT_FALSE(hours.Recs[0].PunchIn);
    EXPECT_EQ(hours.Recs[1].EDCode, "E03");
    // Any other type stops the conversion.
    auto other = Convert({ClassicCard({}, {ClassicPunch({{"Type", "times"}})})}, options);
    // The whole conversion fails, so even the three preset lines are gone.
    EXPECT_EQ(other.Error, "Unexpected punch type: <times>");
    EXPECT_TRUE(other.Recs.empty());
}

// Only RateImport 0 carries the punch rate; options 1 to 3 leave Rate unset on both the regular
// and the OT1 line.
TEST(ClassicConversionTest, RateOptionsOtherThanTimeWorksRatesLeaveRatesOut) {
    for (int option : {0, 1, 2, 3}) {
        TTCImportOptions options;
        options.RateImport = option;
        auto r = Convert({ClassicCard({}, {ClassicPunch({{"OT1Hours", "1"}})})}, options);
        ASSERT_EQ(r.Recs.size(), 2u);
        for (const auto& rec : r.Recs) EXPECT_EQ(rec.Rate.has_value(), option == 0) << option;
    }
}

// A failing card or punch is an error of its own; the other cards still give their lines (the
// import refuses to send any of them, see the import run).
TEST(ClassicConversionTest, FailuresAreErrorsOfTheirCardOrPunch) {
    // Each case must yield exactly one problem; Lines counts the lines of the other, error-free
    // cards, one for each default card with its single punch.
    TTCImportOptions options;
    struct {
        std::vector<std::string> Cards;
        std::string Error;
        size_t Lines;  // of the cards without errors
    } cases[] = {
        {{ClassicCard({}, {ClassicPunch({})}),
          ClassicCard({{"EmployeeCode", "102"}}, {ClassicPunch({{"OutDT", " missing "}})})},
         "There are missed punches still on record",
         1},
        {{ClassicCard({}, {ClassicPunch({})}), ClassicCard({{"EmployeeCode", "  "}}, {})},
         "Employee doesn't have Employee Code",
         1},
        {{ClassicCard({{"EmployeeCode", "<absent>"}}, {})},
         "Employee doesn't have Employee Code",
         0},
        {{ClassicCard({}, {ClassicPunch({{"Category", "SICK"}})})},
         "Cannot translate TimeWorks pay code category <SICK>\r\nUse TimeWorks's Accountant Menu "
         "- Pay Code Translation page to specify an E/D code for this pay code category",
         0},
        {{ClassicCard({}, {ClassicPunch({{"NonOTHours", "eight"}})})},
         "'eight' is not a valid floating point value (XML element \"NonOTHours\")",
         0},
        {{ClassicCard({}, {ClassicPunch({{"Category", "<absent>"}})})},
         "XML element \"Category\" not found in \"Punch\"",
         0},
    };
    // A padded " missing " out time counts as a missed punch, a blank code as no code, and an
    // unparsable hours value or an absent Category as errors of that punch; a card with an error
    // adds no lines.
    for (const auto& c : cases) {
        auto r = Convert(c.Cards, options);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(r.Problems.Items().size(), 1u) << c.Error;
        EXPECT_EQ(r.Recs.size(), c.Lines) << c.Error;
    }
}

// EECode keeps its blanks, as " 102 " shows, while blocking, location and filter checks compare
// trimmed text.
TEST(ClassicConversionTest, SkippedCards) {
    TTCImportOptions options;
    std::vector<std::string> cards = {
        ClassicCard({{"EmployeeCode", "101"}, {"HomeLocation", "NW01"}, {"HomeDepartment", "a1"}},
                    {ClassicPunch({})}),
        ClassicCard({{"EmployeeCode", " 102 "}, {"HomeLocation", " nw01"}}, {ClassicPunch({})}),
        ClassicCard({{"EmployeeCode", "103"}, {"HomeLocation", "HF01"}, {"HomeDepartment", "B2"}},
                    {ClassicPunch({})}),
    };
    auto codes = [](const TResult& r) {
        std::vector<std::string> out;
        for (const auto& rec : r.Recs) out.push_back(rec.EECode);
        return out;
    };
    // Without blocking, consolidation or a filter, every card gives its one line, in card order.
    EXPECT_EQ(codes(Convert(cards, options)), (std::vector<std::string>{"101", " 102 ", "103"}));
    // Blocked codes are compared trimmed; a blocked card gives no lines and no error.
    TRecordingLog log;
    EXPECT_EQ(codes(Convert(cards, options, false, Codes({"102"}), &log)),
              (std::vector<std::string>{"101", "103"}));
    EXPECT_TRUE(log.HasMessage(lmDebug, "Employee export is blocked"));
    // A consolidated database keeps the company's employees, the location in any letter case.
    EXPECT_EQ(codes(Convert(cards, options, true)), (std::vector<std::string>{"101", " 102 "}));
    // Filters compare the trimmed, upper-cased location or department.
    options.EEFilter.Kind = 1;
    options.EEFilter.BranchCodes = Codes({"HF01"});
    // Kind 1 filters by branch, so only the HF01 card is kept.
    EXPECT_EQ(codes(Convert(cards, options)), (std::vector<std::string>{"103"}));
    options.EEFilter.Kind = 2;
    // Kind 2 filters by department: a1 matches A1 after upper-casing, and card 102, which has no
    // home department, is dropped.
    options.EEFilter.DepartmentCodes = Codes({"A1", "B2"});
    EXPECT_EQ(codes(Convert(cards, options)), (std::vector<std::string>{"101", "103"}));
}

// Only the text true blocks: 7 is reported trimmed, 8 has no ExportBlock, 9 says false, and 10's
// maybe cannot be read.
TEST(ClassicConversionTest, BlockedEmployeesFromTheEmployeesList) {
    auto doc = Parse(
        "<NewDataSet><Employees><EmployeeCode> 7 </EmployeeCode><ExportBlock>true</ExportBlock>"
        "</Employees><Employees><EmployeeCode>8</EmployeeCode></Employees>"
        "<Employees><EmployeeCode>9</EmployeeCode><ExportBlock>false</ExportBlock></Employees>"
        "<Employees><EmployeeCode>10</EmployeeCode><ExportBlock>maybe</ExportBlock></Employees>"
        "</NewDataSet>");
    doc->SetCreateMissingOnAccess(true);
    TRecordingLog log;
    TStringSet blocked = GetBlockedEmployees(log.Logger(), TXMLNewDataSet(doc));
    EXPECT_EQ(blocked.Items(), (std::vector<std::string>{"7"}));
    // The unreadable record was logged and skipped.
    EXPECT_EQ(log.MessageTexts(lmException).size(), 1u);
    EXPECT_EQ(log.OpenBlocks(), 0);
}

}  // namespace
