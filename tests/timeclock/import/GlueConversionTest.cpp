/*
 * Tests ConvertGlueToVelTC, which turns TimeWorks Plus time cards into time clock records. Each
 * test builds cards with the helpers below and runs them through Convert inside the fixed period
 * 2026-12-01 to 2026-12-14. It then reads the records, the first error and the problem list. The
 * cases cover seconds turned into hours per overtime class, amounts and numeric variables, and
 * category translation by the site's rules. They also cover rate options, home fields taken from
 * employee states, cards that are skipped and lines that fail on their own.
 */
#include <gtest/gtest.h>

#include "ConversionTestSupport.h"
#include "RecordingLog.h"
#include "common/Exceptions.h"
#include "support/ScriptedInteraction.h"
#include "timeclock/import/CardConversion.h"

namespace {

using namespace import_testing;
using testing_support::TRecordingLog;

// Builds a rule set with a PayCodeTranslation rule whose configuration holds the table and the
// default code, inserted unescaped. A PunchCategories rule with the given XML is added only when
// categories is non-empty.
GetSiteRuleSetApiResult RuleSet(const std::string& table, const std::string& defaultCode,
                                const std::string& categories = {}) {
    GetSiteRuleSetApiResult result;
    RuleDefinition translation;
    translation.ClassName = "PayCodeTranslation";
    translation.Configuration =
        "<V name=\"table\">" + table + "</V><V name=\"default\">" + defaultCode + "</V>";
    result.ActiveRuleSet.RuleDefinitions.push_back(translation);
    if (!categories.empty()) {
        RuleDefinition rule;
        rule.ClassName = "PunchCategories";
        rule.XmlConfiguration = categories;
        result.ActiveRuleSet.RuleDefinitions.push_back(rule);
    }
    return result;
}

// Name=code pairs separated by newlines; the default code comes separately through RuleSet.
const char* const kTable = "Regular=E01\nOvertime=E02\nDoubletime=E03\nVacation=E05\nTravel=E07";

struct TResult {
    TTimeClockRecs Recs;
    std::string Error;  // the first error found (or the failure), empty when there was none
    TImportProblems Problems;
};

TResult Convert(const std::vector<std::string>& cards, const TTCImportOptions& options,
                bool consolidated = false,
                const GetSiteRuleSetApiResult& rules = RuleSet(kTable, ""),
                TRecordingLog* log = nullptr, IProgressIndicator* progress = nullptr) {
    TRecordingLog ownLog;
    // Uses the caller's log when one is given, so a test can check its messages, and a log of its
    // own otherwise.
    TRecordingLog& l = log ? *log : ownLog;
    auto doc = Parse(PlusTimeCards(cards));
    TTimeClockPeriod period{EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14)};
    TVelCompanyDef company;
    // The trailing space here is matched both by location NW01 and by " nw01 " in SkippedCards, so
    // the consolidated location comparison ignores surrounding spaces and case.
    company.CustomCompanyNumber = "NW01 ";
    TResult result;
    try {
        ConvertGlueToVelTC(l.Logger(), *doc, rules, result.Recs, period, consolidated, options,
                           company, result.Problems, progress);
        // Records the text of the first Error problem; when the conversion throws instead, the
        // exception message becomes the error.
        for (const auto& problem : result.Problems.Items())
            if (problem.Severity == TProblemSeverity::Error && result.Error.empty())
                result.Error = problem.What;
    } catch (const EqzException& e) {
        result.Error = e.Message();
    }
    // Every log block opened by the conversion must be closed, on failure too.
    EXPECT_EQ(l.OpenBlocks(), 0);
    return result;
}

std::vector<TPlusState> States(const std::string& location = "NW01") {
    // One state without an effective date, placing the employee at the given location.
    return {{"", {{"Department", "D1"}, {"Location", location}, {"Supervisor", "Sue"}}}};
}

std::string Card(const std::string& code, const std::vector<std::string>& lines,
                 const TValues& extra = {}, const TValues& dates = {},
                 const std::vector<TPlusState>& states = States()) {
    // Names are padded with spaces so the tests can show they come out trimmed; extra adds
    // attributes or replaces these.
    TValues attributes = {{"EmployeeCode", code}, {"FirstName", " Ann "}, {"LastName", "Lee "}};
    for (const auto& [k, v] : extra) attributes[k] = v;
    return PlusCard(attributes, dates, states, lines);
}

std::string Line(const TValues& attributes, const TValues& variables = {},
                 const TValues& elements = {{"PostDate", "2026-12-02"}}) {
    return PlusLine(attributes, elements, variables);
}

TEST(GlueConversionTest, HoursAmountsAndNumericVariables) {
    TTCImportOptions options;
    options.LaborMapping.DatabaseType = 1;
    options.LaborMapping.JobField = "Job";
    options.LaborMapping.RateCodeField = "RC";
    options.NumericMapping = "Miles=E10\r\nTips=E11\r\nZero=E12\r\nNone=E13";
    // 27000, 3600 and 1800 seconds give 7.5, 1 and 0.5 hours under E01, E02 and E03. AMOUNT 40
    // gives a fourth E01 record with no hours, rate or punch, and Miles gives E10 with 12.5. Tips
    // -1, Zero 0 and the missing None give nothing.
    auto r = Convert(
        {Card(" 2001 ",
              {Line({{"NonOTSeconds", "27000"}, {"OT1Seconds", "3600"}, {"OT2Seconds", "1800"}},
                    {{"PAYRATE", "21.5"},
                     {"AMOUNT", "40"},
                     {"Job", " J7 "},
                     {"RC", "3"},
                     {"Miles", "12.5"},
                     {"Tips", "-1"},
                     {"Zero", "0"}},
                    {{"PostDate", "2026-12-03"},
                     {"ReportingDate", "2026-12-02"},
                     {"InDT", "2026-12-02T08:00:00"},
                     {"OutDT", ""}})})},
        options);
    ASSERT_EQ(r.Error, "");
    ASSERT_EQ(r.Recs.size(), 5u);
    const char* codes[] = {"E01", "E02", "E03", "E01", "E10"};
    for (size_t i = 0; i < 5; ++i) {
        const auto& rec = r.Recs[i];
        EXPECT_EQ(rec.EDCode, codes[i]) << i;
        EXPECT_EQ(rec.EECode, "2001");
        EXPECT_EQ(rec.FirstName, "Ann");
        EXPECT_EQ(rec.LastName, "Lee");
        EXPECT_EQ(rec.SSN, "");
        EXPECT_EQ(rec.PunchDate, EncodeDate(2026, 12, 2)) << "the reporting date wins";
        EXPECT_EQ(rec.Job, "J7");
        EXPECT_EQ(rec.RateCode, "3") << "amount lines keep the rate code";
    }
    EXPECT_EQ(r.Recs[0].Hours, 7.5);
    EXPECT_EQ(r.Recs[1].Hours, 1.0);
    EXPECT_EQ(r.Recs[2].Hours, 0.5);
    EXPECT_EQ(r.Recs[0].Rate, 21.5);
    EXPECT_EQ(r.Recs[0].PunchIn, EncodeDateTime({2026, 12, 2, 8, 0, 0, 0}));
    // An empty OutDT element leaves the punch out absent.
    EXPECT_FALSE(r.Recs[0].PunchOut);
    EXPECT_EQ(r.Recs[3].Amount, 40.0);
    EXPECT_FALSE(r.Recs[3].Hours);
    EXPECT_FALSE(r.Recs[3].Rate);
    EXPECT_FALSE(r.Recs[3].PunchIn);
    EXPECT_EQ(r.Recs[4].Amount, 12.5);
}

TEST(GlueConversionTest, LinesThatGiveNothing) {
    TTCImportOptions options;
    options.LaborMapping.DatabaseType = 1;
    // These lines give no records and no error: a deleted line (spaces and case of the flag
    // ignored), an adjustment line, a line with an empty AMOUNT and no seconds, and a line with
    // negative seconds and a zero amount.
    auto r =
        Convert({Card("1", {Line({{"IsDeleted", " TRUE "}, {"NonOTSeconds", "3600"}}),
                            Line({{"TimeCardLineKind", "Adjustment"}, {"NonOTSeconds", "3600"}}),
                            Line({}, {{"AMOUNT", ""}, {"PAYRATE", "20"}}),
                            Line({{"NonOTSeconds", "-5"}}, {{"AMOUNT", "0"}})})},
                options);
    EXPECT_EQ(r.Error, "");
    EXPECT_TRUE(r.Recs.empty());
    // A line without seconds or amount still needs its category translated.
    auto bad = Convert({Card("1", {Line({{"BaseCategory", "Bonus"}})})}, options);
    // Only the first 60 characters are compared: the message, CR LF, and the first letter of the
    // advice that follows it.
    EXPECT_EQ(bad.Error.substr(0, 60),
              "Cannot translate TimeWorks Plus pay code category <Bonus>\r\nU");
    EXPECT_TRUE(bad.Recs.empty());
}

TEST(GlueConversionTest, OvertimeNamesComeFromThePunchCategories) {
    TTCImportOptions options;
    options.LaborMapping.DatabaseType = 1;
    std::string categories =
        "<C><Category BaseCategory=\"Travel\" OT1Name=\"Travel\" OT2Name=\"\"/></C>";
    // The lower-case category still matches the rule's Travel, so the base hours and the first
    // overtime both translate through Travel=E07.
    auto line = Line({{"BaseCategory", "travel"},
                      {"NonOTSeconds", "3600"},
                      {"OT1Seconds", "3600"},
                      {"OT2Seconds", "3600"}});
    // The second overtime of "Travel" has no name: it takes the default code...
    auto r = Convert({Card("1", {line})}, options, false, RuleSet(kTable, "E99", categories));
    ASSERT_EQ(r.Error, "");
    ASSERT_EQ(r.Recs.size(), 3u);
    EXPECT_EQ(r.Recs[0].EDCode, "E07");
    EXPECT_EQ(r.Recs[1].EDCode, "E07");
    EXPECT_EQ(r.Recs[2].EDCode, "E99");
    // ...or fails when there is none.
    EXPECT_NE(Convert({Card("1", {line})}, options, false, RuleSet(kTable, "", categories)).Error,
              "");
    // Without the rule, overtime is "Overtime" and "Doubletime".
    auto plain = Convert({Card("1", {line})}, options);
    ASSERT_EQ(plain.Recs.size(), 3u);
    EXPECT_EQ(plain.Recs[1].EDCode, "E02");
    EXPECT_EQ(plain.Recs[2].EDCode, "E03");
}

TEST(GlueConversionTest, RatesOnlyWithTimeWorksRates) {
    // Only RateImport 0 keeps the line's PAYRATE; 1, 2 and 3 leave the rate absent.
    for (int option : {0, 1, 2, 3}) {
        TTCImportOptions options;
        options.LaborMapping.DatabaseType = 1;
        options.RateImport = option;
        auto r =
            Convert({Card("1", {Line({{"NonOTSeconds", "3600"}}, {{"PAYRATE", "20"}})})}, options);
        ASSERT_EQ(r.Recs.size(), 1u);
        EXPECT_EQ(r.Recs[0].Rate.has_value(), option == 0) << option;
    }
}

TEST(GlueConversionTest, HomeFieldsAreReadAtThePeriodEnd) {
    TTCImportOptions options;
    options.LaborMapping.DatabaseType = 1;
    options.LaborMapping.BranchField = kHomeLocationFieldId;
    // The leading space before the field id is tolerated.
    options.LaborMapping.DepartmentField = std::string(" ") + kHomeDepartmentFieldId;
    options.LaborMapping.TeamField = kHomeSupervisorFieldId;
    // At the period end 2026-12-14 the location is L2: the state dated that day counts, but the
    // one after the period does not. The department stays D0 because no later state up to the end
    // sets it. The team is empty because no state has a Supervisor.
    std::vector<TPlusState> states = {
        {"", {{"Location", "L0"}, {"Department", "D0"}}},
        {"2026-12-05", {{"Location", "L1"}}},
        {"2026-12-14", {{"Location", "L2"}}},
        {"2026-12-20", {{"Location", "L9"}, {"Department", "D9"}}},
    };
    auto r = Convert({Card("1", {Line({{"NonOTSeconds", "3600"}})}, {}, {}, states)}, options);
    ASSERT_EQ(r.Recs.size(), 1u);
    EXPECT_EQ(r.Recs[0].Branch, "L2");
    EXPECT_EQ(r.Recs[0].Department, "D0");
    EXPECT_EQ(r.Recs[0].Team, "");
}

TEST(GlueConversionTest, SkippedCards) {
    TTCImportOptions options;
    options.LaborMapping.DatabaseType = 1;
    auto line = Line({{"NonOTSeconds", "3600"}});
    // Card 2 is export-blocked, card 3 ends before the period and card 5 begins after it. Card 4
    // ends on the first day and is kept, with its empty BeginDate ignored. Cards 6 and 7 differ
    // only in location.
    std::vector<std::string> cards = {
        Card("1", {line}),
        Card("2", {line}, {{"ExportBlock", " True "}}),
        Card("3", {line}, {}, {{"EndDate", "2026-11-30"}}),
        Card("4", {line}, {}, {{"EndDate", "2026-12-01"}, {"BeginDate", ""}}),
        Card("5", {line}, {}, {{"BeginDate", "2026-12-15"}}),
        Card("6", {line}, {}, {}, States(" nw01 ")),
        Card("7", {line}, {}, {}, States("HF01")),
    };
    auto codes = [](const TResult& r) {
        std::string out;
        for (const auto& rec : r.Recs) out += rec.EECode;
        return out;
    };
    // The shared log and the counting interaction let the first run's debug messages and progress
    // steps be checked.
    TRecordingLog log;
    testing_support::TScriptedInteraction counter;
    EXPECT_EQ(codes(Convert(cards, options, false, RuleSet(kTable, ""), &log, &counter)), "1467");
    // Skipped cards are counted too: the count ends at the total.
    EXPECT_EQ(counter.Waits, std::vector<std::string>{"Converting time cards"});
    EXPECT_EQ(counter.Steps, static_cast<int>(cards.size()));
    EXPECT_EQ(counter.OpenWaits, 0);
    for (const char* text :
         {"Employee export is blocked", "Employee end date is before period begin date",
          "Employee begin date is after period end date"})
        EXPECT_TRUE(log.HasMessage(lmDebug, text)) << text;
    // In the consolidated case only locations matching the company's NW01 are kept, so card 7 at
    // HF01 drops out; with a branch filter of HF01, only card 7 is left.
    EXPECT_EQ(codes(Convert(cards, options, true)), "146");
    options.EEFilter.Kind = 1;
    options.EEFilter.BranchCodes = Codes({"HF01"});
    EXPECT_EQ(codes(Convert(cards, options)), "7");
    // An employee without a code fails, unless skipped before.
    EXPECT_EQ(Convert({Card(" ", {line})}, TTCImportOptions()).Error,
              "Employee doesn't have Employee Code");
    EXPECT_EQ(Convert({Card(" ", {line}, {{"ExportBlock", "true"}})}, TTCImportOptions()).Error,
              "");
}

// A failing line is an error of its own; the good card still gives its line (the import run
// refuses to send any of them).
TEST(GlueConversionTest, FailuresAreErrorsOfTheirLine) {
    TTCImportOptions options;
    options.LaborMapping.DatabaseType = 1;
    auto good = Card("1", {Line({{"NonOTSeconds", "3600"}})});
    // Each bad card goes second, so the good card's line must survive and exactly one error must
    // be counted. The cases include "<absent>", which removes the NonOTSeconds attribute, and
    // seconds, rate or amount values that are not numbers, including a decimal comma.
    struct {
        std::string Card;
        std::string Error;  // empty: any error
    } cases[] = {
        {Card("2", {Line({{"NonOTSeconds", "3600"}, {"OutIsMissing", "true"}})}),
         "There are missed punches still on record"},
        {Card("2", {Line({{"NonOTSeconds", "3600"}}, {}, {{"PostDate", "2026-12-15"}})}), ""},
        {Card("2", {Line({{"NonOTSeconds", "3600"}}, {}, {{"PostDate", "2026-11-30"}})}), ""},
        {Card("2", {Line({{"NonOTSeconds", "3600"}}, {}, {})}), ""},  // no date at all
        {Card("2", {Line({{"NonOTSeconds", "<absent>"}})}), ""},
        {Card("2", {Line({{"NonOTSeconds", "abc"}})}), ""},
        {Card("2", {Line({{"NonOTSeconds", "3600"}}, {{"PAYRATE", "x"}})}), ""},
        {Card("2", {Line({}, {{"AMOUNT", "1,5"}})}), ""},
    };
    for (const auto& c : cases) {
        auto r = Convert({good, c.Card}, options);
        if (c.Error.empty())
            EXPECT_NE(r.Error, "") << c.Card;
        else
            EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(r.Problems.Count(TProblemSeverity::Error), 1) << c.Card;
        EXPECT_EQ(r.Recs.size(), 1u) << c.Card;
    }
    // A document without a document element has no lines; one without TimeCards fails.
    TRecordingLog log;
    TTimeClockRecs recs;
    TImportProblems problems;
    // Called directly with an empty period and company. Empty text has no document element and
    // gives no records without failing, while a root without TimeCards throws.
    ConvertGlueToVelTC(log.Logger(), *Parse(""), RuleSet(kTable, ""), recs, {}, false, options, {},
                       problems);
    EXPECT_TRUE(recs.empty());
    EXPECT_THROW(ConvertGlueToVelTC(log.Logger(), *Parse("<X/>"), RuleSet(kTable, ""), recs, {},
                                    false, options, {}, problems),
                 EqzException);
}

}  // namespace
