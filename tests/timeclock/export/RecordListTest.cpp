// The steps that prune and check the time clock list, with the list handed in directly.
#include <gtest/gtest.h>

#include "FakePayroll.h"
#include "RecordingLogger.h"
#include "common/Exceptions.h"
#include "timeclock/export/SwipeClockEmployeeUpdater.h"

namespace {

// Serves a fixed employee list and nothing else. Every write throws, so a test fails if the
// updater tries to send anything while analysing.
class TListService : public ITimeClockEmployeeService {
  public:
    explicit TListService(std::string employees) : employees_(std::move(employees)) {}
    TXMLNewDataSet GetEmployees() override {
        // The records are wrapped in a NewDataSet root. Missing-element access is switched on so
        // that records built without an EmployeeCode can still be read by field name.
        TXMLDocPtr doc = ParseXMLText("<NewDataSet>" + employees_ + "</NewDataSet>", "test");
        doc->SetCreateMissingOnAccess(true);
        return TXMLNewDataSet(doc);
    }
    TXMLDocPtr GetUnfinalizedPayroll(TDateTime, TDateTime) override {
        return ParseXMLText("", "test");
    }
    void RemoveEmployee(const std::string&, TDateTime) override { Fail(); }
    void AddEmployee(const TSwipeClockEmployeeParams&) override { Fail(); }
    void UpdateEmployee(const TSwipeClockEmployeeParams&) override { Fail(); }
    void UpdateEmployeeFields_api12(ISwipeClockEEData&, const std::vector<FieldToUpdate>&,
                                    const TSwipeClockEEOptions&, bool) override {
        Fail();
    }

  private:
    [[noreturn]] static void Fail() { throw EqzException("nothing may be sent"); }
    std::string employees_;
};

// Builds one Employees record. A code of "-" leaves out the EmployeeCode element altogether, and
// every last name is "L", so warnings read like "a1 L".
std::string Record(const std::string& code, const std::string& first,
                   const std::string& location = "CO1", const std::string& endDate = "") {
    std::string xml = "<Employees>";
    if (code != "-") xml += "<EmployeeCode>" + code + "</EmployeeCode>";
    return xml + "<FirstName>" + first + "</FirstName><LastName>L</LastName><Location>" + location +
           "</Location><EndDate>" + endDate + "</EndDate></Employees>";
}

TEST(RecordListTest, OneWarningPerSharedCodeNamingEveryActiveRecord) {
    // Eight records: A, " B", "A ", B and A share codes once trimmed, the A record with an end
    // date is not active, and two records have no code. Only the two code-less records leave the
    // list, so six remain, yet the ended record is not named among the holders of A. Code-less
    // warnings come first, then one warning per shared code, A before B.
    const std::string list = Record("A", "a1") + Record(" B", "b1") + Record("A ", "a2") +
                             Record("B", "b2") + Record("A", "a3") +
                             Record("A", "old", "CO1", "2020-01-01") + Record("-", "none1") +
                             Record("-", "none2");
    TFakePayroll payroll;
    auto logger = std::make_shared<TRecordingLogger>();
    TSwipeClockEmployeeUpdater updater(std::make_unique<TListService>(list), false, payroll, logger,
                                       TEEExportOptions());
    TAnalyzeResult result;
    updater.Analyze(result);
    EXPECT_EQ(updater.RecordCount(), 6);
    EXPECT_EQ(logger->Texts("warning"),
              (std::vector<std::string>{
                  "TimeWorks employee none2 L doesn't have Employee Code.",
                  "TimeWorks employee none1 L doesn't have Employee Code.",
                  "TimeWorks employees a1 L and a2 L and a3 L have the same Employee Code (A); "
                  "nothing is sent to TimeWorks for this code",
                  "TimeWorks employees b1 L and b2 L have the same Employee Code (B); nothing "
                  "is sent to TimeWorks for this code"}));
    // With an empty payroll, analysing this list plans no action at all.
    EXPECT_EQ(result.Actions->Count(), 0);
}

TEST(RecordListTest, OtherCompaniesAreDroppedOnlyInConsolidatedMode) {
    // The company code "CO1 " matches the locations " co1 " and "CO1" after trimming, regardless
    // of case; "CO2" and an empty location do not match. In consolidated mode only the two
    // matching records stay; otherwise all four do.
    const std::string list = Record("1", "x", " co1 ") + Record("2", "y", "CO2") +
                             Record("3", "z", "") + Record("4", "w", "CO1");
    for (bool consolidated : {true, false}) {
        TFakePayroll payroll;
        payroll.CompanyCode = "CO1 ";
        auto logger = std::make_shared<TRecordingLogger>();
        TSwipeClockEmployeeUpdater updater(std::make_unique<TListService>(list), consolidated,
                                           payroll, logger, TEEExportOptions());
        TAnalyzeResult result;
        updater.Analyze(result);
        EXPECT_EQ(updater.RecordCount(), consolidated ? 2 : 4);
    }
}

}  // namespace
