// The check before sending: one conversion lists every problem of the period, each tied to
// its employee and date, and the lines of the cards without problems are still made.
#include <gtest/gtest.h>

#include "ConversionTestSupport.h"
#include "RecordingLog.h"
#include "common/Exceptions.h"
#include "timeclock/import/CardConversion.h"
#include "timeclock/import/ImportPreflight.h"

namespace {

using namespace import_testing;
using testing_support::TRecordingLog;

// A problem as "<E|W|N> code date [where]: what", the what cut to its first line.
std::string Brief(const TImportProblem& p) {
    // When What has no '\r', find returns npos and substr keeps the whole text, so only multi-line
    // messages are cut.
    std::string what = p.What.substr(0, p.What.find('\r'));
    // Only the first letter of the severity name is kept, giving E, W or N. An empty Where still
    // prints as "[]", as in the unknown-employee warning below.
    std::string text = std::string(1, SeverityName(p.Severity)[0]) + " " + p.EECode + " " + p.Date +
                       " [" + p.Where + "]: " + what;
    // The count is shown only when one problem stands for several occurrences. For example, the
    // two Sick lines of card 1 give one entry ending in " x2".
    if (p.Occurrences > 1) text += " x" + std::to_string(p.Occurrences);
    return text;
}

// Turns each problem into its brief text in list order, so a test compares order as well as
// content.
std::vector<std::string> Briefs(const TImportProblems& problems) {
    std::vector<std::string> out;
    for (const auto& p : problems.Items()) {
        // Every problem must name its employee by code or by name, and must carry a date. A failed
        // check only reports and does not stop the listing.
        EXPECT_FALSE(p.EECode.empty() && p.Name.empty()) << Brief(p);
        EXPECT_FALSE(p.Date.empty()) << Brief(p);
        out.push_back(Brief(p));
    }
    return out;
}

// Holds what one conversion call yields: the records made and the problems found alongside them.
struct TConverted {
    TTimeClockRecs Recs;
    TImportProblems Problems;
};

// Converts the cards against a rule set whose only rule is a PayCodeTranslation built from the
// given table, over the pay period 2026-12-01 to 2026-12-14.
TConverted ConvertPlus(const std::vector<std::string>& cards, const std::string& table) {
    GetSiteRuleSetApiResult rules;
    RuleDefinition translation;
    translation.ClassName = "PayCodeTranslation";
    // The translation table goes into the rule's configuration as the text of a V element named
    // "table", e.g. "Regular=E01\nOvertime=E02".
    translation.Configuration = "<V name=\"table\">" + table + "</V>";
    rules.ActiveRuleSet.RuleDefinitions.push_back(translation);
    TTCImportOptions options;
    options.LaborMapping.DatabaseType = 1;
    TRecordingLog log;
    TConverted result;
    ConvertGlueToVelTC(log.Logger(), *Parse(PlusTimeCards(cards)), rules, result.Recs,
                       {EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14)}, false, options, {},
                       result.Problems);
    // Even when problems are found, every log block the conversion opened must have been closed
    // again.
    EXPECT_EQ(log.OpenBlocks(), 0);
    return result;
}

TConverted ConvertClassic(const std::vector<std::string>& cards,
                          const TTCImportOptions& options = {}) {
    TRecordingLog log;
    // The site has four categories and four E/D codes, the last code empty. This pairing is what
    // makes BLANK translate to a blank E/D code in the classic test.
    TXMLResponseType doc(Parse(ClassicSiteCards("REG|OT1|OT2|BLANK", "E01|E02|E03|", cards)));
    TConverted result;
    ConvertClassicToVelTC(log.Logger(), doc, {}, result.Recs, false, {}, options, result.Problems);
    EXPECT_EQ(log.OpenBlocks(), 0);
    return result;
}

// Every Plus card gets the same name, Ann Lee, and one location, 01, so the cards differ only in
// employee code and lines.
std::string PlusCardOf(const std::string& code, const std::vector<std::string>& lines) {
    return PlusCard({{"EmployeeCode", code}, {"FirstName", "Ann"}, {"LastName", "Lee"}}, {},
                    {{"", {{"Location", "01"}}}}, lines);
}

// A Plus line whose only variable field is its PostDate. Attributes carry hours and category;
// variables carry values such as PAYRATE or AMOUNT.
std::string Line(const std::string& date, const TValues& attributes,
                 const TValues& variables = {}) {
    return PlusLine(attributes, {{"PostDate", date}}, variables);
}

TEST(ImportProblemsTest, PlusPeriodListsEveryProblemOnce) {
    // The date 2026-12-20 lies past the period end of the 14th. "nan" and "inf" test that
    // non-finite numbers are rejected wherever they appear.
    auto r = ConvertPlus(
        {PlusCardOf("101",
                    {Line("2026-12-02", {{"NonOTSeconds", "28800"}}),
                     Line("2026-12-03", {{"BaseCategory", "Sick"}, {"NonOTSeconds", "3600"}}),
                     Line("2026-12-04", {{"BaseCategory", " Sick"}, {"NonOTSeconds", "3600"}}),
                     Line("2026-12-20", {{"NonOTSeconds", "3600"}}),
                     Line("2026-12-05", {{"NonOTSeconds", "3600"}}, {{"PAYRATE", "nan"}}),
                     Line("2026-12-06", {{"NonOTSeconds", "inf"}}),
                     Line("2026-12-07", {{"NonOTSeconds", "7200"}, {"OT1Seconds", "-1800"}})}),
         PlusCardOf("102", {Line("2026-12-08", {{"BaseCategory", "Jury"}}, {{"AMOUNT", "5"}}),
                            Line("2026-12-09", {}, {{"AMOUNT", "-5"}})}),
         PlusCardOf("103", {Line("2026-12-10", {{"NonOTSeconds", "3600"}})})},
        "Regular=E01\nOvertime=E02");
    EXPECT_EQ(Briefs(r.Problems),
              (std::vector<std::string>{
                  "E 101 2026-12-03 [time card 1, line 2]: Cannot translate TimeWorks Plus pay "
                  "code category <Sick> x2",
                  "E 101 2026-12-20 [time card 1, line 4]: The time card line of 2026-12-20 lies "
                  "outside the pay period 2026-12-01 - 2026-12-14",
                  "E 101 2026-12-05 [time card 1, line 5]: 'nan' is not a valid floating point "
                  "value (XML element \"PAYRATE\")",
                  "E 101 2026-12-06 [time card 1, line 6]: 'inf' is not a valid floating point "
                  "value (XML element \"NonOTSeconds\")",
                  "N 101 2026-12-07 [time card 1, line 7]: A negative correction of -1800 "
                  "seconds (OT1Seconds, Overtime) is not imported",
                  "E 102 2026-12-08 [time card 2, line 1]: Cannot translate TimeWorks Plus pay "
                  "code category <Jury>",
                  "N 102 2026-12-09 [time card 2, line 2]: A negative amount of -5 (E/D E01) is "
                  "not imported",
              }));
    // The merged Sick problem counts once, so the total is 5 errors.
    EXPECT_EQ(r.Problems.Summary(), "5 errors, 0 warnings, 2 notes");
    // The lines without problems are made: 101's first and last, 103's.
    ASSERT_EQ(r.Recs.size(), 3u);
    EXPECT_EQ(r.Recs[0].Hours, 8.0);
    EXPECT_EQ(r.Recs[1].Hours, 2.0);
    EXPECT_EQ(r.Recs[2].EECode, "103");
}

TEST(ImportProblemsTest, ClassicPeriodListsEveryProblemOnce) {
    TTCImportOptions options;
    // The first card uses the default employee code, 101, as the expected problems show. Its
    // first, default punch is the only one without a problem.
    auto r = ConvertClassic(
        {ClassicCard({}, {ClassicPunch({}),
                          ClassicPunch({{"PunchDate", "2026-12-03"}, {"Category", "SICK"}}),
                          ClassicPunch({{"PunchDate", "2026-12-04"}, {"NonOTHours", "NaN"}}),
                          ClassicPunch({{"PunchDate", "2026-12-05"}, {"Category", "BLANK"}}),
                          ClassicPunch({{"PunchDate", "2026-12-06"}, {"OutDT", "missing"}}),
                          ClassicPunch({{"PunchDate", "2026-12-07"}, {"OT1Hours", "-inf"}})}),
         ClassicCard({{"EmployeeCode", " "}, {"FirstName", "Nat"}},
                     {ClassicPunch({{"PunchDate", "2026-12-08"}})}),
         // No rule needs the home location, department or supervisor: no problem.
         ClassicCard({{"EmployeeCode", "103"},
                      {"HomeLocation", "<absent>"},
                      {"HomeDepartment", "<absent>"},
                      {"HomeSupervisor", "<absent>"}},
                     {ClassicPunch({})})},
        options);
    // The blank code " " gives an empty EECode, hence the double space in the brief. Its Where
    // names only the card, with no punch.
    EXPECT_EQ(Briefs(r.Problems),
              (std::vector<std::string>{
                  "E 101 2026-12-03 [card 1, punch 2]: Cannot translate TimeWorks pay code "
                  "category <SICK>",
                  "E 101 2026-12-04 [card 1, punch 3]: 'NaN' is not a valid floating point value "
                  "(XML element \"NonOTHours\")",
                  "E 101 2026-12-05 [card 1, punch 4]: The pay code category <BLANK> translates "
                  "to a blank E/D code",
                  "E 101 2026-12-06 [card 1, punch 5]: There are missed punches still on record",
                  "E 101 2026-12-07 [card 1, punch 6]: '-inf' is not a valid floating point value "
                  "(XML element \"OT1Hours\")",
                  "E  2026-12-08 [card 2]: Employee doesn't have Employee Code",
              }));
    // The problem for card 2 still names the employee, which is what lets Briefs accept its empty
    // code.
    EXPECT_EQ(r.Problems.Items()[5].Name, "Nat Adams");
    // Only card 1's first punch and card 3's punch become records; the blank-code card produces
    // none.
    ASSERT_EQ(r.Recs.size(), 2u);
    EXPECT_EQ(r.Recs[1].EECode, "103");

    // When a rule needs a missing element, each punch that needs it says so.
    options.LaborMapping.BranchField = "L";
    auto mapped =
        ConvertClassic({ClassicCard({{"HomeLocation", "<absent>"}}, {ClassicPunch({})})}, options);
    // The single problem names the missing element, and the punch that needed it yields no record.
    ASSERT_EQ(mapped.Problems.Items().size(), 1u);
    EXPECT_NE(mapped.Problems.Items()[0].What.find("HomeLocation"), std::string::npos);
    EXPECT_TRUE(mapped.Recs.empty());
}

TEST(ImportProblemsTest, UnknownEmployeesAndDuplicatePunchesAreWarnings) {
    auto r = ConvertPlus(
        {PlusCardOf("101", {PlusLine({{"NonOTSeconds", "28800"}, {"OT1Seconds", "3600"}},
                                     {{"PostDate", "2026-12-02"},
                                      {"InDT", "2026-12-02T08:00:00"},
                                      {"OutDT", "2026-12-02T17:00:00"}},
                                     {}),
                            PlusLine({{"NonOTSeconds", "28800"}, {"OT1Seconds", "3600"}},
                                     {{"PostDate", "2026-12-02"},
                                      {"InDT", "2026-12-02T08:00:00"},
                                      {"OutDT", "2026-12-02T17:00:00"}},
                                     {}),
                            // Hours without times on the same day are not a repeat.
                            Line("2026-12-03", {{"NonOTSeconds", "3600"}}),
                            Line("2026-12-03", {{"NonOTSeconds", "3600"}})}),
         PlusCardOf(" 999 ", {Line("2026-12-04", {{"NonOTSeconds", "3600"}}),
                              Line("2026-12-05", {{"NonOTSeconds", "3600"}})})},
        "Regular=E01\nOvertime=E02");
    // The conversion itself finds nothing here; duplicates and unknown employees are caught only
    // by the checks that run afterwards.
    ASSERT_TRUE(r.Problems.Empty());
    // The two lines with identical times and hours form a repeat. The x2 counts the repeats merged
    // into this one problem, while the untimed pair on the 3rd is left alone.
    FindDuplicatePunches(r.Recs, r.Problems);
    // Only 101 and 102 are known. " 999 " is matched without its blanks, and its two lines are
    // reported once, counted in the message and dated by the first line.
    FindUnknownEmployees(r.Recs, {"101", "102"}, r.Problems);
    EXPECT_EQ(Briefs(r.Problems),
              (std::vector<std::string>{
                  "W 101 2026-12-02 [punch 08:00-17:00]: The same punch is on the time card "
                  "twice; both would be imported x2",
                  "W 999 2026-12-04 []: The payroll company has no employee 999; the payroll "
                  "server will reject 2 lines",
              }));
    // Warnings alone do not count as errors.
    EXPECT_FALSE(r.Problems.HasErrors());
}

// What makes two lines with punch times the same punch: every field the import file carries
// except the names, with the dates compared by day and the numbers as 15-digit texts.
TEST(ImportProblemsTest, SamePunchIsEveryImportedFieldAlike) {
    // The base record is a timed punch from 08:00 to 17:00, as day fractions 8/24 and 17/24 added
    // to the punch date.
    TTimeClockRec base;
    base.EECode = "101";
    base.FirstName = "Ann";
    base.EDCode = "E01";
    base.Job = "J1";
    base.Hours = 8;
    base.Rate = 15;
    base.PunchDate = EncodeDate(2026, 12, 2);
    base.PunchIn = TDateTime(base.PunchDate->Value + 8.0 / 24);
    base.PunchOut = TDateTime(base.PunchDate->Value + 17.0 / 24);
    // Each case changes one field of a copy and states whether the copy must still count as the
    // same punch.
    const struct {
        const char* Change;
        void (*Apply)(TTimeClockRec&);
        bool Same;
    } cases[] = {
        {"nothing", [](TTimeClockRec&) {}, true},
        {"blanks around the code", [](TTimeClockRec& r) { r.EECode = " 101 "; }, true},
        {"another name", [](TTimeClockRec& r) { r.FirstName = "Bo"; }, true},
        {"date later that day", [](TTimeClockRec& r) { r.PunchDate->Value += 0.5; }, true},
        {"rate alike in 15 digits", [](TTimeClockRec& r) { r.Rate = 15.000000000000002; }, true},
        {"in alike in 15 digits", [](TTimeClockRec& r) { r.PunchIn->Value += 1e-12; }, true},
        {"another employee", [](TTimeClockRec& r) { r.EECode = "102"; }, false},
        {"another E/D code", [](TTimeClockRec& r) { r.EDCode = "E02"; }, false},
        {"another job", [](TTimeClockRec& r) { r.Job = "J2"; }, false},
        {"another day", [](TTimeClockRec& r) { r.PunchDate->Value += 1; }, false},
        {"in a minute later", [](TTimeClockRec& r) { r.PunchIn->Value += 1.0 / 1440; }, false},
        {"out a second later", [](TTimeClockRec& r) { r.PunchOut->Value += 1.0 / 86400; }, false},
        {"other hours", [](TTimeClockRec& r) { r.Hours = 8.25; }, false},
        {"rate in the 14th digit", [](TTimeClockRec& r) { r.Rate = 15.0000000000001; }, false},
        {"no rate", [](TTimeClockRec& r) { r.Rate.reset(); }, false},
        {"an amount as well", [](TTimeClockRec& r) { r.Amount = 0; }, false},
    };
    // A fresh problem list per case means exactly one problem for a repeat and none otherwise.
    for (const auto& c : cases) {
        TTimeClockRec other = base;
        c.Apply(other);
        TImportProblems problems;
        FindDuplicatePunches({base, other}, problems);
        EXPECT_EQ(problems.Items().size(), c.Same ? 1u : 0u) << c.Change;
    }
    // Lines without both times are never compared.
    TTimeClockRec untimed = base;
    // Without a punch-out time the record is untimed, so even two identical copies give no
    // problem.
    untimed.PunchOut.reset();
    TImportProblems problems;
    FindDuplicatePunches({untimed, untimed}, problems);
    EXPECT_TRUE(problems.Empty());
}

}  // namespace
