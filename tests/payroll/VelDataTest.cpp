/*
 * Tests TVelData, which loads client, company and payroll datasets from the simulated server,
 * tracks the selected client and company, and notifies advised handlers when that selection
 * changes. The fixture builds a TVelData with a scripted wait interaction and can register three
 * dependent tables, each with a master table and link fields. It records every change notification
 * as a TChange. Tests count stored-query runs in the simulator's call log to check when per-client
 * tables are fetched. Each test ends with Unadvise, since the handler captures the fixture's this.
 */
#include <gtest/gtest.h>

#include "PayrollTestSupport.h"
#include "payroll/VelData.h"
#include "support/ScriptedInteraction.h"

using namespace payroll_testing;

namespace {

// How many times the simulator ran a stored query.
int QueryRuns(const TPayrollSim& sim, const std::string& name) {
    // Query names appear in the recorded calls with backslash-escaped quotes, so the needle
    // matches the escaped rwq tag.
    std::string calls = sim.Calls();
    std::string needle = "<rwq name=\\\"" + name + "\\\"";
    int n = 0;
    for (size_t at = calls.find(needle); at != std::string::npos; at = calls.find(needle, at + 1))
        ++n;
    return n;
}

// Only the two numbers are set, and these are all that SetClCo and CloneCompanyTable are given
// here.
TVelCompanyDef Co(int32_t cl, int32_t co) {
    TVelCompanyDef company;
    company.ClNbr = cl;
    company.CoNbr = co;
    return company;
}

// One change notification: whether the old and new selections had a value, and their company
// numbers.
struct TChange {
    bool OldHasValue, NewHasValue;
    int32_t OldCo, NewCo;
};

class VelDataTest : public ::testing::Test {
  protected:
    TPayrollSim sim;
    TTestLogger log;
    testing_support::TScriptedInteraction wait;
    std::vector<TChange> changes;

    std::unique_ptr<TVelData> MakeData(bool payrollTables = true) {
        auto data = std::make_unique<TVelData>(log.Logger, sim.Environment(), wait);
        if (payrollTables) {
            // The flag is true for PR_BATCH and CUSTOM_DBDT, the tables the tests see fetched once
            // per visited client. TMP_PR, with false, runs once per connect.
            data->AddDS({"TMP_PR", false, "TMP_CO", "CL_NBR;CO_NBR"});
            data->AddDS({"PR_BATCH", true, "TMP_PR", "CL_NBR;PR_NBR"});
            data->AddDS({"CUSTOM_DBDT", true, "TMP_CO", "CL_NBR;CO_NBR"});
        }
        // The handler is keyed by this, so Unadvise(this) removes it, and a second Unadvise
        // asserts.
        data->Advise(this, [this](TVelData&, const TNullableVelCompanyDef& o,
                                  const TNullableVelCompanyDef& n) {
            changes.push_back({o.HasValue, n.HasValue, o.Value.CoNbr, n.Value.CoNbr});
        });
        return data;
    }
};

}  // namespace

TEST_F(VelDataTest, SelectingClientsFetchesEachClientsTablesOnce) {
    // Payroll 1102 held rather than processed: listed, as a payroll that may take an import.
    sim.Process.Control("data", R"({"key": "payrolls", "rows": [
        {"CL_NBR": 1, "CO_NBR": 11, "PR_NBR": 1101, "RUN_NUMBER": 1, "CHECK_DATE": "2026-12-18", "PAYROLL_TYPE": "R", "STATUS": "W"},
        {"CL_NBR": 1, "CO_NBR": 11, "PR_NBR": 1102, "RUN_NUMBER": 1, "CHECK_DATE": "2026-12-04", "PAYROLL_TYPE": "R", "STATUS": "H"},
        {"CL_NBR": 1, "CO_NBR": 11, "PR_NBR": 1103, "RUN_NUMBER": 1, "CHECK_DATE": "2026-11-20", "PAYROLL_TYPE": "R", "STATUS": "P"}]})");
    auto data = MakeData();
    data->Connect(sim.Param());
    // Payrolls with status W and H are listed, while the processed one (P) is not, which gives 2.
    EXPECT_EQ(data->GetDS("TMP_PR").TotalRowCount(), 2u);  // not the processed one
    ASSERT_TRUE(data->CanGetClCo());
    EXPECT_EQ(data->GetClCo().CustomCompanyNumber, "NW01");
    EXPECT_EQ(data->GetClCo().ClientName, "Northwind Services");
    EXPECT_EQ(QueryRuns(sim, "PR_BATCH"), 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].OldHasValue);
    EXPECT_EQ(changes[0].NewCo, 11);

    // Visiting client 2 fetches its tables once. Returning to client 1 reuses the cached rows, so
    // PR_BATCH and CUSTOM_DBDT each run 2 times and TMP_PR once.
    data->SetClCo(Co(2, 21));  // client B
    EXPECT_EQ(data->GetClCo().Name, "Harbor Foods Retail");
    data->SetClCo(Co(1, 12));  // back to client A
    data->SetClCo(Co(1, 11));
    EXPECT_EQ(QueryRuns(sim, "PR_BATCH"), 2);
    EXPECT_EQ(QueryRuns(sim, "CUSTOM_DBDT"), 2);
    EXPECT_EQ(QueryRuns(sim, "TMP_PR"), 1);
    // Six rows are held across both clients, but the view filters them to the current payroll's 2
    // batches.
    EXPECT_EQ(data->GetDS("PR_BATCH").TotalRowCount(), 6u);  // rows of both clients
    // The batch view shows the current payroll's batches only.
    ASSERT_TRUE(data->CanGetPrBatch());
    EXPECT_EQ(data->GetPr().PrNbr, 1101);
    EXPECT_EQ(data->GetDS("PR_BATCH").RowCount(), 2);
    TVelPayrollBatchDef batch = data->GetPrBatch();
    EXPECT_EQ(batch.PrBatchNbr, 5001);
    EXPECT_TRUE(batch.HasChecks);
    EXPECT_FALSE(batch.HasEarnings);
    EXPECT_EQ(batch.PeriodEndDate, EncodeDate(2026, 12, 14));
    data->GetDS("PR_BATCH").Next();
    EXPECT_FALSE(data->GetPrBatch().HasChecks);
    // Moving to payroll 1102 moves the batch view to a batch that has earnings.
    data->GetDS("TMP_PR").Next();
    EXPECT_TRUE(data->GetPrBatch().HasEarnings);
    EXPECT_EQ(data->GetPrBatch().Company.CoNbr, 11);

    // A change to the same company calls no handler.
    size_t before = changes.size();
    data->SetClCo(Co(1, 11));
    EXPECT_EQ(changes.size(), before);
    // Client 3 is unknown. Company 11 under client 2 fails with a message naming the company
    // number.
    EXPECT_THROW(data->SetClCo(Co(3, 31)), EqzException);
    try {
        data->SetClCo(Co(2, 11));
    } catch (const EqzException& e) {
        EXPECT_EQ(e.Message(), "Company with internal number 11 not found");
    }
    // Every wait the data opened has been closed again.
    EXPECT_EQ(wait.OpenWaits, 0);
    data->Unadvise(this);
}

TEST_F(VelDataTest, BrowsingWithEventsOffFetchesNothingUntilTheyComeBack) {
    auto data = MakeData();
    data->Connect(sim.Param());
    size_t before = changes.size();
    // While events are off, browsing the client table neither fetches nor notifies. Re-enabling
    // sends one notification for the final position, client 2 with company 21, and one PR_BATCH
    // fetch.
    data->DisableClCoEvents();
    data->GetDS("TMP_CL").Next();  // client B, browsing
    data->GetDS("TMP_CL").First();
    data->GetDS("TMP_CL").Next();
    EXPECT_EQ(QueryRuns(sim, "PR_BATCH"), 1);
    data->EnableClCoEvents();
    EXPECT_EQ(QueryRuns(sim, "PR_BATCH"), 2);
    EXPECT_EQ(changes.size(), before + 1);
    EXPECT_EQ(changes.back().NewCo, 21);
    // Enable must pair with an earlier Disable, so a second Enable asserts.
    EXPECT_THROW(data->EnableClCoEvents(), EAssertionFailed);
    data->Unadvise(this);
}

TEST_F(VelDataTest, ReconnectReturnsToTheLastCompanyWhenItStillExists) {
    auto data = MakeData();
    data->Connect(sim.Param());
    data->SetClCo(Co(2, 21));
    // Disconnect notifies with no selection and logs out of the server session.
    data->Disconnect();
    EXPECT_FALSE(data->Connected());
    EXPECT_FALSE(changes.back().NewHasValue);
    EXPECT_NE(sim.Process.Control("sessions").find(R"("logouts": 1)"), std::string::npos);

    data->Connect(sim.Param());
    EXPECT_EQ(data->GetClCo().CoNbr, 21);
    data->Disconnect();
    // Company 21 no longer exists but client 2 does, so reconnecting selects that client's first
    // company, 22.
    sim.Process.Control("data", R"({"key": "companies", "rows": [
        {"CL_NBR": 1, "CO_NBR": 11, "CUSTOM_COMPANY_NUMBER": "NW01", "NAME": "Northwind Staffing"},
        {"CL_NBR": 2, "CO_NBR": 22, "CUSTOM_COMPANY_NUMBER": "HF02", "NAME": "Harbor Foods Wholesale"}]})");
    data->Connect(sim.Param());
    EXPECT_EQ(data->GetClCo().CoNbr,
              22);  // the client is found, the company is gone: its first company
    EXPECT_EQ(log.Sink->CountStartingWith("Exception:"), 0);
    data->Unadvise(this);
}

TEST_F(VelDataTest, AFailedConnectLeavesNothingBehind) {
    auto data = MakeData();
    // A refused login leaves the data disconnected with no open waits, and Connection() then
    // asserts.
    EXPECT_THROW(data->Connect(sim.Param("operator", "wrong")), EVelAPIError);
    EXPECT_FALSE(data->Connected());
    EXPECT_EQ(wait.OpenWaits, 0);
    EXPECT_THROW(data->Connection(), EAssertionFailed);

    // A failing query empties everything again.
    data->Connect(sim.Param());
    EXPECT_EQ(data->GetDS("TMP_CL").RowCount(), 2);
    // The query fails during Connect, which empties the loaded tables and leaves the data
    // disconnected. The next Connect succeeds.
    sim.Process.Control("fail",
                        R"({"method": "vel.runQBQuery", "code": 500, "text": "Query failed"})");
    EXPECT_THROW(data->Connect(sim.Param()), EVelAPIError);
    EXPECT_FALSE(data->Connected());
    EXPECT_EQ(data->GetDS("TMP_CL").RowCount(), 0);
    EXPECT_EQ(wait.OpenWaits, 0);
    data->Connect(sim.Param());
    EXPECT_TRUE(data->CanGetClCo());
    data->Unadvise(this);
}

TEST_F(VelDataTest, TablesClonesAndAssertions) {
    auto plain = MakeData(false);
    // Without registered payroll tables, GetDS asserts and changing the client fetches no
    // per-client query.
    EXPECT_THROW(plain->GetDS("TMP_PR"), EAssertionFailed);  // not registered
    plain->Connect(sim.Param());
    plain->SetClCo(Co(2, 21));
    EXPECT_EQ(QueryRuns(sim, "PR_BATCH") + QueryRuns(sim, "CUSTOM_DBDT"),
              0);  // nothing per client registered
    EXPECT_FALSE(plain->CanGetPr());
    EXPECT_THROW(plain->GetPr(), EAssertionFailed);
    // Registering a table after Connect asserts.
    EXPECT_THROW(plain->AddDS({"TMP_PR", false, "TMP_CO", "CL_NBR;CO_NBR"}), EAssertionFailed);
    plain->Unadvise(this);

    auto data = MakeData();
    try {
        data->GetDS("PR_BATCH");
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(e.Message().find("Dataset \"PR_BATCH\" is not found"), std::string::npos)
            << e.Message();
    }
    data->Connect(sim.Param());
    auto dbdt11 = data->CloneCompanyTable(Co(1, 11), "CUSTOM_DBDT");
    auto dbdt12 = data->CloneCompanyTable(Co(1, 12), "CUSTOM_DBDT");
    // Cloning company 21's table fetches client 2's data on the way, but the selection stays at
    // company 11.
    auto dbdt21 = data->CloneCompanyTable(Co(2, 21), "CUSTOM_DBDT");  // fetches client 2 on the way
    EXPECT_EQ(dbdt11->RowCount(), 3);
    EXPECT_EQ(TVelData::GetVelDBDTLevel(*dbdt11), '2');
    EXPECT_EQ(TVelData::GetVelDBDTLevel(*dbdt12), '0');
    EXPECT_EQ(TVelData::GetVelDBDTLevel(*dbdt21), '4');
    EXPECT_EQ(data->GetClCo().CoNbr, 11);  // clones do not move the selection
    data->Unadvise(this);
    EXPECT_THROW(data->Unadvise(this), EAssertionFailed);
}
