// TSwipeClockConnection against the time clock simulator over TLS: every operation, the
// service's failures, the API12 sessions, and what reaches the log.
#include <gtest/gtest.h>

#include <memory>

#include "TimeClockTestSupport.h"
#include "common/Exceptions.h"
#include "common/SettingsINI.h"
#include "support/Simulator.h"
#include "support/TimeClockSimEndpoints.h"
#include "timeclock/SwipeClockConnection.h"

using testing_support::SimulatorProcess;
using timeclock_test::TFakeEEData;
using timeclock_test::TRecordingLogger;

namespace {

// Every password used by the tests below. TearDown fails a test if any of them appears anywhere in
// its log.
const char* const kSecrets[] = {"Acme-Secret-01",   "Plus-Secret-02", "Northwind-Secret-11",
                                "Harbor-Secret-21", "Mig-Secret-03",  "Odd-Secret-04",
                                "tw-web-pw-1",      "pw101",          "new-web-pass",
                                "ess-secret-9",     "Wrong-Secret"};

// Fields in the order user name, password, site, SavePassword, as the settings tests read them
// back.
TSwipeClockConnectionParam ClassicSite() {
    return {"acme.api", "Acme-Secret-01", "1001", true};
}
TSwipeClockConnectionParam PlusSite() {
    return {"plus.api", "Plus-Secret-02", "2002", false};
}

TDateTime Date(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// One simulator serves the whole suite, started and deleted by the static suite hooks. Each test
// resets it and gets its own recording logger, because log_ is a per-instance member.
class SwipeClockConnectionTest : public ::testing::Test {
  protected:
    // Starting once avoids the simulator startup, which may take up to 20 seconds, before every
    // test. Faults and data therefore persist between tests unless SetUp resets them.
    static void SetUpTestSuite() { sim_ = new SimulatorProcess("timeclock_server.py"); }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override { sim_->Reset(); }
    void TearDown() override {
        // Asks the simulator for the requests it refused. Tests that expect a refusal clear
        // expectAllAccepted_ first.
        if (expectAllAccepted_) {
            EXPECT_EQ(sim_->Control("refused"), R"({"refused": []})");
        }
        // Checks the whole log text, so a secret hidden in request details or context is caught
        // too.
        std::string all = log_->AllText();
        for (const char* secret : kSecrets)
            EXPECT_EQ(all.find(secret), std::string::npos) << "in the log: " << secret;
    }

    TSwipeClockEndpoints Endpoints() const {
        return testing_support::TimeClockSimEndpoints(sim_->BaseUrl(), sim_->CaFile());
    }
    // Endpoints are taken by value, so a test can change the timeout or size limit before
    // connecting.
    std::unique_ptr<TSwipeClockConnection> Connect(const TSwipeClockConnectionParam& param,
                                                   TSwipeClockEndpoints endpoints) {
        return std::make_unique<TSwipeClockConnection>(param, log_, std::move(endpoints));
    }
    std::unique_ptr<TSwipeClockConnection> Connect(const TSwipeClockConnectionParam& param) {
        return Connect(param, Endpoints());
    }
    // The message of the error an operation raises, checking that it was logged once.
    template <typename F>
    std::string ErrorOf(F operation) {
        try {
            operation();
        } catch (const EqzException& e) {
            EXPECT_EQ(log_->Count("exception", e.what()), 1) << e.what();
            return e.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }
    static int CountOf(const std::string& text, const std::string& part) {
        int n = 0;
        // Restarting at p+1 counts overlapping matches: "aa" occurs twice in "aaa".
        for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
        return n;
    }
    // Counts the recorded requests whose method is POST.
    int RequestCount() const { return CountOf(sim_->Received(), "\"method\": \"POST\""); }

    static SimulatorProcess* sim_;
    std::shared_ptr<TRecordingLogger> log_ = std::make_shared<TRecordingLogger>();
    bool expectAllAccepted_ = true;
};
SimulatorProcess* SwipeClockConnectionTest::sim_ = nullptr;

TEST_F(SwipeClockConnectionTest, GetEmployeesReadsTheListLeniently) {
    auto connection = Connect(ClassicSite());
    TXMLNewDataSet list = connection->GetEmployees();
    // The simulator's list for this site has seven employees.
    ASSERT_EQ(list.Count(), 7);
    // The inline schema is gone: the first child of the list is an employee.
    EXPECT_STREQ(list.Doc()->DocumentElement().first_child().name(), "Employees");
    EXPECT_EQ(list.Employees(0).EmployeeCode(), "1001");
    EXPECT_EQ(list.Employees(0).Employee(), 1);
    EXPECT_TRUE(list.Employees(2).ExportBlock());
    // Lenient reading: missing values come back as empty text or false, not as errors.
    EXPECT_EQ(list.Employees(3).EmployeeCode(), "");
    EXPECT_FALSE(list.Employees(6).Has("ExportBlock"));
    EXPECT_FALSE(list.Employees(6).ExportBlock());
    EXPECT_EQ(list.Employees(6).Password(), "");
    // A finished call leaves no service open.
    EXPECT_FALSE(connection->IsServiceOpen());

    EXPECT_EQ(log_->Count("enter", "TimeWorks: Get Employees"), 1);
    const auto* component = log_->Find("context", "Component");
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->Details, "TimeWorks connection");
    for (const char* debug : {"got FService", "attached logger", "set auth", "GetEmployees request",
                              "GetEmployees response", "GetEmployees result"})
        EXPECT_EQ(log_->Count("debug", debug), 1) << debug;
    EXPECT_NE(log_->Find("debug", "GetEmployees request")->Details.find("<userName>acme.api"),
              std::string::npos);
    // Depth back at 0 means every block the connection entered was left.
    EXPECT_EQ(log_->Depth, 0);

    std::string received = sim_->Received();
    // The partner header is sent, and the SOAP action is built from the endpoint namespace.
    EXPECT_NE(received.find("\"X-Associated-Partner\": \"Velmora\""), std::string::npos);
    EXPECT_NE(received.find("https://secure.swipeclock.com/scci/GetEmployees"), std::string::npos);
}

TEST_F(SwipeClockConnectionTest, GetSiteCardsForAPeriod) {
    auto connection = Connect(ClassicSite());
    TXMLResponseType response = connection->GetSiteCards(Date(2026, 11, 2), Date(2026, 11, 15));
    TXMLCardReportType report = response.CardReport();
    EXPECT_EQ(report.BeginDate(), "2026-11-02");
    EXPECT_EQ(report.Site().SiteName(), "ACME Manufacturing");
    EXPECT_EQ(report.Site().PayCodeCategories(), "REG|OT1|OT2|VAC|BONUS");
    TXMLCardsType cards = report.Cards();
    ASSERT_EQ(cards.Count(), 3);
    TXMLPunchesType punches = cards.Card(0).Punches();
    ASSERT_EQ(punches.Count(), 3);
    EXPECT_DOUBLE_EQ(punches.Punch(0).OT1Hours(), 1.5);
    EXPECT_EQ(punches.Punch(2).Type(), "Pay");
    EXPECT_EQ(cards.Card(2).Punches().Count(), 1);  // its December punch is outside the period
    // The period dates are logged as yyyy/mm/dd.
    EXPECT_EQ(log_->Find("context", "Period begin")->Details, "2026/11/02");
    EXPECT_EQ(log_->Find("context", "Period end")->Details, "2026/11/15");
}

TEST_F(SwipeClockConnectionTest, EmptyResultsGiveEmptyDocuments) {
    auto connection = Connect(ClassicSite());
    // The fault is set again before the second call, so each call meets its own empty result.
    sim_->Control("fault", R"({"kind": "empty_result"})");
    TXMLNewDataSet list = connection->GetEmployees();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Doc()->HasDocumentElement());
    sim_->Control("fault", R"({"kind": "empty_result"})");
    TXMLResponseType cards = connection->GetSiteCards(Date(2026, 11, 2), Date(2026, 11, 15));
    EXPECT_FALSE(cards.HasResponse());
    // Empty results are not errors, so nothing is logged as an exception.
    EXPECT_EQ(log_->Count("exception", ""), 0);
}

TEST_F(SwipeClockConnectionTest, ServiceFailuresBecomeErrors) {
    auto connection = Connect(ClassicSite());
    sim_->Control("fault",
                  R"({"kind": "error_document", "number": "17", "description": "Site locked"})");
    // An error document becomes "(number): description".
    EXPECT_EQ(ErrorOf([&] { connection->GetEmployees(); }), "TimeWorks error (17): Site locked");
    EXPECT_FALSE(connection->IsServiceOpen());

    sim_->Control("fault", R"({"kind": "soap_fault", "text": "Server is busy"})");
    std::string fault =
        ErrorOf([&] { connection->GetSiteCards(Date(2026, 11, 2), Date(2026, 11, 15)); });
    // A SOAP fault names the server as host:port and ends with the fault code in brackets.
    EXPECT_EQ(fault, "TimeWorks service fault (127.0.0.1:" + std::to_string(sim_->Port()) +
                         "): Server is busy [soap:Client]");
    EXPECT_EQ(log_->Depth, 0);

    sim_->Control("fault", R"({"kind": "wrongtype"})");
    // A wrong content type, HTTP 500, invalid UTF-8 and a dropped connection each become one
    // logged error.
    EXPECT_NE(ErrorOf([&] {
                  connection->GetEmployees();
              }).find("is not XML (Content-Type \"image/png\")"),
              std::string::npos);

    sim_->Control("fault", R"({"kind": "http500"})");
    EXPECT_NE(ErrorOf([&] { connection->GetEmployees(); }).find("HTTP status 500"),
              std::string::npos);

    sim_->Control("fault", R"({"kind": "badutf8"})");
    EXPECT_NE(ErrorOf([&] { connection->GetEmployees(); }).find("not valid UTF-8"),
              std::string::npos);

    sim_->Control("fault", R"({"kind": "drop"})");
    EXPECT_NE(ErrorOf([&] { connection->GetEmployees(); }).find("HTTPS request to 127.0.0.1"),
              std::string::npos);
    EXPECT_FALSE(connection->IsServiceOpen());
    EXPECT_EQ(log_->Depth, 0);
}

// A fault in chunked transfer encoding reads whole, in chunks of any size; a redirect says
// where it points (redirects are not followed).
TEST_F(SwipeClockConnectionTest, ChunkedFaultsAndRedirects) {
    auto connection = Connect(ClassicSite());
    const std::string server = "127.0.0.1:" + std::to_string(sim_->Port());
    const std::string text(300, 'x');
    // One-byte chunks, uneven chunks, and one chunk larger than the whole fault all have to give
    // the same complete 300-character text.
    for (int chunk : {1, 7, 4096}) {
        sim_->Control("fault", R"({"kind": "chunked_fault", "text": "Busy )" + text +
                                   R"(", "chunk": )" + std::to_string(chunk) + "}");
        EXPECT_EQ(ErrorOf([&] { connection->GetEmployees(); }),
                  "TimeWorks service fault (" + server + "): Busy " + text + " [soap:Client]")
            << chunk;
    }
    sim_->Control("fault",
                  R"({"kind": "redirect", "status": 302, "location": "https://moved.example/ws"})");
    // The redirect is not followed; the message gives its status and target.
    EXPECT_EQ(
        ErrorOf([&] { connection->GetEmployees(); }),
        "The answer of " + server + " is a redirect (HTTP status 302) to https://moved.example/ws");
    EXPECT_FALSE(connection->IsServiceOpen());
    EXPECT_EQ(log_->Depth, 0);
}

TEST_F(SwipeClockConnectionTest, OversizedAnswersAreRefused) {
    TSwipeClockEndpoints endpoints = Endpoints();
    // The limit is set below the size of the employee list, so the first read must fail.
    endpoints.MaxResponseBytes = 2000;
    auto connection = Connect(ClassicSite(), endpoints);
    EXPECT_NE(ErrorOf([&] { connection->GetEmployees(); }).find("larger than 2000 bytes"),
              std::string::npos);
}

TEST_F(SwipeClockConnectionTest, WrongPasswordIsRefusedByTheService) {
    // The service refuses the login, so the refused list is not empty and its check is turned off.
    expectAllAccepted_ = false;
    auto connection = Connect({"acme.api", "Wrong-Secret", "1001", false});
    EXPECT_NE(ErrorOf([&] { connection->GetEmployees(); }).find("Authentication failed"),
              std::string::npos);
}

TEST_F(SwipeClockConnectionTest, ATimeoutStopsTheCall) {
    TSwipeClockEndpoints endpoints = Endpoints();
    // A 1-second timeout against a 10-second delay.
    endpoints.TimeoutMs = 1000;
    auto connection = Connect(ClassicSite(), endpoints);
    sim_->Control("fault", R"({"kind": "delay", "seconds": 10})");
    EXPECT_NE(ErrorOf([&] { connection->GetEmployees(); }).find("timed out"), std::string::npos);
    EXPECT_FALSE(connection->IsServiceOpen());
}

TFakeEEData NewEmployee() {
    TFakeEEData ee;
    // The employee number is padded with spaces; the added employee below reads back as "1100",
    // trimmed.
    ee.Fields = {{"CUSTOM_EMPLOYEE_NUMBER", " 1100 "},
                 {"LAST_NAME", "Newman"},
                 {"FIRST_NAME", "Nick"},
                 {"MIDDLE_INITIAL", "N"},
                 {"TIME_CLOCK_NUMBER", "7100"},
                 {"CUSTOM_BRANCH_NUMBER", "03"}};
    ee.Dates = {{"CURRENT_HIRE_DATE", EncodeDate(2026, 11, 1)}};
    ee.Additional = {{"SC_PASSWORD", TVariant("new-web-pass")}, {"SC_LOGIN_ID", TVariant("nnew")}};
    // The first rate becomes PayRate0, read back as "17.25".
    ee.Rates4 = {17.25, 0, 0, 0};
    return ee;
}

TEST_F(SwipeClockConnectionTest, AddUpdateAndRemoveEmployees) {
    auto connection = Connect(ClassicSite());
    TFakeEEData ee = NewEmployee();
    TSwipeClockEEOptions options;
    options.ExportRates = true;
    connection->AddEmployee(ee, options, true);

    // A second reading sees the new employee.
    TXMLNewDataSet list = connection->GetEmployees();
    // The seven employees plus the one just added.
    ASSERT_EQ(list.Count(), 8);
    TXMLEmployees added = list.Employees(7);
    EXPECT_EQ(added.EmployeeCode(), "1100");
    EXPECT_EQ(added.Location(), "077");
    EXPECT_EQ(added.CardNumber1(), "7100");
    EXPECT_EQ(added.StartDate(), "2026-11-01");
    EXPECT_EQ(added.PayRate0(), "17.25");

    // Update John Smith, clearing his supervisor.
    TFakeEEData john;
    john.Fields = {
        {"CUSTOM_EMPLOYEE_NUMBER", "1001"}, {"LAST_NAME", "Smith"}, {"FIRST_NAME", "Jon"}};
    // An empty supervisor, together with AllowClearingOfSupervisor, sends an empty value; the
    // change record below shows "supervisor": "".
    john.Additional = {{"SC_SUPERVISOR", TVariant("")}};
    TSwipeClockEEOptions clear;
    clear.AllowClearingOfSupervisor = true;
    connection->UpdateEmployee(list.Employees(0), john, clear);
    connection->RemoveEmployee("1002", Date(2026, 11, 20));

    std::string changes = sim_->Control("changes");
    EXPECT_NE(changes.find("\"operation\": \"AddEmployee\""), std::string::npos);
    EXPECT_NE(changes.find("\"password\": \"new-web-pass\""), std::string::npos);
    EXPECT_NE(changes.find("\"supervisor\": \"\""), std::string::npos);
    EXPECT_NE(changes.find("\"delDate\": \"2026-11-20\""), std::string::npos);
    list = connection->GetEmployees();
    EXPECT_EQ(list.Employees(0).FirstName(), "Jon");
    EXPECT_EQ(list.Employees(0).Supervisor(), "");
    EXPECT_EQ(list.Employees(0).Password(), "tw-web-pw-1");  // kept: no SC_PASSWORD
    // Removing an employee sets its end date to the termination date.
    EXPECT_EQ(list.Employees(1).EndDate(), "2026-11-20");

    for (const char* block :
         {"TimeWorks: Add Employee", "TimeWorks: Update Employee", "TimeWorks: Remove Employee"})
        EXPECT_EQ(log_->Count("enter", block), 1) << block;
    EXPECT_EQ(log_->Find("context", "Termination date")->Details, "2026/11/20");
    // The password is masked in the logged request.
    EXPECT_NE(log_->Find("debug", "AddEmployee request")->Details.find("<password>********"),
              std::string::npos);
}

TEST_F(SwipeClockConnectionTest, AddingAnExistingCodeFails) {
    expectAllAccepted_ = false;
    auto connection = Connect(ClassicSite());
    TFakeEEData ee = NewEmployee();
    ee.Fields["CUSTOM_EMPLOYEE_NUMBER"] = "1001";
    EXPECT_NE(ErrorOf([&] { connection->AddEmployee(ee, {}, false); }).find("already exists"),
              std::string::npos);
}

// Each API12 operation takes two requests, a session request and then the operation. The count
// goes from 2 to 4 after the second operation.
TEST_F(SwipeClockConnectionTest, EveryApi12OperationOpensItsOwnSession) {
    auto connection = Connect(PlusSite());
    GetSiteRuleSetApiResultPtr rules = connection->GetSiteRuleSet();
    EXPECT_FALSE(connection->HasSession());
    EXPECT_EQ(RequestCount(), 2);
    // GlueStatus is returned with its spaces, yet it still maps to tcdbPlus.
    EXPECT_EQ(rules->GlueStatus, " native ");
    EXPECT_EQ(GlueStatusToDatabaseType(rules->GlueStatus), tcdbPlus);
    EXPECT_EQ(rules->SiteNumber, 2002);
    EXPECT_EQ(rules->ActiveRuleSetRevisionNumber, 7);
    ASSERT_EQ(rules->ActiveRuleSet.RuleDefinitions.size(), 3u);
    EXPECT_EQ(rules->ActiveRuleSet.RuleDefinitions[0].EmpSelectorConfiguration.Selection,
              "AllEmployees");
    const RuleDefinition* prompts = FindRule(*rules, kRuleClockPrompts);
    ASSERT_NE(prompts, nullptr);
    EXPECT_EQ(ReadClockPrompts(prompts->XmlConfiguration).size(), 2u);
    TValueBag bag = ReadValueBag(FindRule(*rules, kRulePayCodeTranslation)->Configuration);
    EXPECT_EQ(GetValueBagItem(bag, "default"), "E01");

    TXMLDocPtr cards = connection->GetUnfinalizedPayroll(Date(2026, 11, 2), Date(2026, 11, 15));
    EXPECT_EQ(RequestCount(), 4);
    const TXMLChildElements timeCards = TimeCardItems(*cards);
    ASSERT_GT(timeCards.Count(), 0);
    const TXMLElement first = timeCards.Item(0);
    pugi::xml_node alice = first.Node.child("Employee");
    EXPECT_EQ(GetEEVar(alice, "Location", Date(2026, 11, 15)), "B3");
    EXPECT_EQ(GetEEVar(alice, "Department", Date(2026, 11, 15)), "D10");
    // API12 calls log the period as m/d/yyyy, not yyyy/mm/dd as the classic calls do.
    EXPECT_EQ(log_->Find("context", "Period begin")->Details, "11/2/2026");
    EXPECT_EQ(log_->Count("debug", "GetUnfinalizedPayroll result"), 1);

    std::string sessions = sim_->Control("sessions");
    // Each session recorded by the simulator carries exactly one operation.
    EXPECT_EQ(CountOf(sessions, "\"operations\": [\"GetSiteRuleSet\"]"), 1);
    EXPECT_EQ(CountOf(sessions, "\"operations\": [\"GetUnfinalizedPayroll\"]"), 1);
    EXPECT_EQ(log_->Count("enter", "TimeWorks: CreateSessionSelectClient"), 2);
    EXPECT_EQ(log_->Count("enter", "SwipeClock: GetUnfinalizedPayroll"), 1);
    EXPECT_NE(log_->Find("debug", "CreateSessionSelectClient request")
                  ->Details.find("<password>********</password>"),
              std::string::npos);
}

// Two sites read as classic and one as plus. A fourth site's GlueStatus is unknown and raises an
// error. The "enter" count of 4 includes the failed call.
TEST_F(SwipeClockConnectionTest, DatabaseTypeOfEachSite) {
    EXPECT_EQ(GetDatabaseType(ClassicSite(), log_, nullptr, Endpoints()), tcdbClassic);
    EXPECT_EQ(GetDatabaseType(PlusSite(), log_, nullptr, Endpoints()), tcdbPlus);
    EXPECT_EQ(
        GetDatabaseType({"mig.api", "Mig-Secret-03", "3003", false}, log_, nullptr, Endpoints()),
        tcdbClassic);
    EXPECT_EQ(ErrorOf([&] {
                  GetDatabaseType({"odd.api", "Odd-Secret-04", "4004", false}, log_, nullptr,
                                  Endpoints());
              }),
              "Unknown GlueStatus: <Archived>");
    EXPECT_EQ(log_->Count("enter", "Getting TimeWorks database type"), 4);
}

TEST_F(SwipeClockConnectionTest, UnsuccessfulApi12Results) {
    auto connection = Connect(PlusSite());
    struct Case {
        const char* fault;
        const char* expected;
    };
    // A reason with comments gives "Locked (Try later).". With no reason the text is just "failed:
    // .". A failed session request is reported under its own operation name.
    const Case cases[] = {
        {R"({"kind": "api12_failure", "operation": "GetSiteRuleSet", "failure_reason": "Locked",
             "comments": "Try later"})",
         "TimeWorks API GetSiteRuleSet failed: Locked (Try later)."},
        {R"({"kind": "api12_failure", "operation": "GetSiteRuleSet"})",
         "TimeWorks API GetSiteRuleSet failed: ."},
        {R"({"kind": "api12_failure", "operation": "CreateSessionSelectClient",
             "failure_reason": "Expired"})",
         "TimeWorks API CreateSessionSelectClient failed: Expired."},
    };
    for (const Case& c : cases) {
        sim_->Control("fault", c.fault);
        EXPECT_EQ(ErrorOf([&] { connection->GetSiteRuleSet(); }), c.expected);
        // No session remains after a failure.
        EXPECT_FALSE(connection->HasSession());
    }
    EXPECT_EQ(log_->Depth, 0);
}

TEST_F(SwipeClockConnectionTest, FailedSessionSendsNothingMore) {
    auto connection = Connect({"plus.api", "Wrong-Secret", "2002", false});
    EXPECT_EQ(
        ErrorOf([&] { connection->GetUnfinalizedPayroll(Date(2026, 11, 2), Date(2026, 11, 15)); }),
        "TimeWorks API CreateSessionSelectClient failed: Invalid login or client.");
    // Only the session request was sent; the operation itself never went out.
    EXPECT_EQ(RequestCount(), 1);
    EXPECT_FALSE(connection->HasSession());
}

TEST_F(SwipeClockConnectionTest, UpdateEmployeeFieldsSendsOneEmployee) {
    auto connection = Connect(PlusSite());
    TFakeEEData ee;
    // The padded number is sent trimmed, as "2001".
    ee.Fields = {{"CUSTOM_EMPLOYEE_NUMBER", " 2001 "}};
    std::vector<FieldToUpdate> fields = {{"2026/11/16", "FirstName", "Alicia"},
                                         {"2026/11/16", "HOME1", "H7"},
                                         {"2026/11/16", "PASSWORD", "ess-secret-9"}};
    connection->UpdateEmployeeFields_api12(ee, fields, {}, false);
    // One session request plus one UpdateEmployeeFields.
    EXPECT_EQ(RequestCount(), 2);
    std::string changes = sim_->Control("changes");
    EXPECT_NE(changes.find("\"Identifier\": \"2001\""), std::string::npos);
    EXPECT_NE(changes.find("\"Value\": \"ess-secret-9\""), std::string::npos);
    EXPECT_EQ(log_->Find("context", "AddIfNotFound")->Details, "False");
    EXPECT_EQ(log_->Count("debug", "UpdateEmployeeFields FailureReason"), 1);
    EXPECT_EQ(log_->Count("debug", "UpdateEmployeeFields Comments"), 1);
    // The next reading sees the change.
    EXPECT_EQ(connection->GetEmployees().Employees(0).FirstName(), "Alicia");

    // An unknown employee without AddIfNotFound, and an unknown field: the service's failures.
    ee.Fields["CUSTOM_EMPLOYEE_NUMBER"] = "9999";
    std::string error = ErrorOf([&] {
        connection->UpdateEmployeeFields_api12(ee, {{"2026/11/16", "Shoe", "42"}}, {}, false);
    });
    // Failure lines are joined with "\n\r", and each field message is indented by two spaces.
    EXPECT_EQ(error,
              "TimeWorks API UpdateEmployeeFields failed: Failure Reason: Validation failed"
              "\n\rFailure ID: 9999\n\r  Field: Shoe, Message: Unknown field"
              "\n\r  Field: EmployeeCode, Message: Employee not found.");
    // With the last argument true, the unknown employee is added, and the list grows to 5.
    connection->UpdateEmployeeFields_api12(ee, {{"2026/11/16", "LastName", "Added"}}, {}, true);
    EXPECT_EQ(connection->GetEmployees().Count(), 5);
}

TEST_F(SwipeClockConnectionTest, ValidationFailuresMakeASevenLineText) {
    auto connection = Connect(PlusSite());
    sim_->Control("fault", R"({"kind": "api12_failure", "operation": "UpdateEmployeeFields",
        "failure_reason": "Rejected", "validation": [
          {"identifier": "2001", "fields": [["SSN", "Too short"], ["EMAIL", "Invalid"]]},
          {"identifier": "2002", "fields": [["PHONE", "Invalid"], ["HOME1", "Unknown"]]}]})");
    TFakeEEData ee;
    ee.Fields = {{"CUSTOM_EMPLOYEE_NUMBER", "2001"}};
    std::string error = ErrorOf([&] {
        connection->UpdateEmployeeFields_api12(ee, {{"2026/11/16", "SSN", "1"}}, {}, false);
    });
    EXPECT_EQ(error,
              "TimeWorks API UpdateEmployeeFields failed: Failure Reason: Rejected"
              "\n\rFailure ID: 2001\n\r  Field: SSN, Message: Too short"
              "\n\r  Field: EMAIL, Message: Invalid"
              "\n\rFailure ID: 2002\n\r  Field: PHONE, Message: Invalid"
              "\n\r  Field: HOME1, Message: Unknown.");
    // Seven lines need six separators: the reason, two failure IDs, and four field messages.
    EXPECT_EQ(CountOf(error, "\n\r"), 6);
    // A rejected update leaves no change in the simulator.
    EXPECT_EQ(CountOf(sim_->Control("changes"), "UpdateEmployeeFields"), 0);
}

// The sites that match the payroll simulator's companies by employee code.
TEST_F(SwipeClockConnectionTest, PayrollCompanySitesAnswer) {
    auto northwind = Connect({"northwind.api", "Northwind-Secret-11", "NW01", false});
    // Each company site gets its database type first and is then read with the matching kind of
    // call.
    EXPECT_EQ(GetDatabaseType(northwind->Param(), log_, nullptr, Endpoints()), tcdbClassic);
    EXPECT_EQ(northwind->GetEmployees().Count(), 5);
    EXPECT_EQ(northwind->GetSiteCards(Date(2026, 11, 30), Date(2026, 12, 13))
                  .CardReport()
                  .Cards()
                  .Count(),
              3);
    auto harbor = Connect({"harbor.api", "Harbor-Secret-21", "HF01", false});
    EXPECT_EQ(GetDatabaseType(harbor->Param(), log_, nullptr, Endpoints()), tcdbPlus);
    TXMLDocPtr cards = harbor->GetUnfinalizedPayroll(Date(2026, 11, 30), Date(2026, 12, 13));
    EXPECT_EQ(TimeCardItems(*cards).Count(), 3);
}

// No simulator is needed: these checks call the connection's handlers directly with default
// endpoints.
TEST(SwipeClockConnectionChecks, SuccessfulResultWithCommentsIsLogged) {
    auto log = std::make_shared<TRecordingLogger>();
    TSwipeClockConnection connection(PlusSite(), log, TSwipeClockEndpoints{});
    ApiResult ok;
    ok.Success = true;
    ok.Comments = "2 fields ignored";
    connection.CheclAPI12Result(ok, "UpdateEmployeeFields");
    EXPECT_EQ(log->Count("event", "TimeWorks API UpdateEmployeeFields: 2 fields ignored"), 1);
    ok.Comments.clear();
    connection.CheclAPI12Result(ok, "UpdateEmployeeFields");
    // A successful result without comments adds no entry, so the log still holds only the first
    // event.
    EXPECT_EQ(log->Entries.size(), 1u);
}

TEST(SwipeClockConnectionChecks, ErrorDocumentsAndSchema) {
    auto log = std::make_shared<TRecordingLogger>();
    TSwipeClockConnection connection(PlusSite(), log, TSwipeClockEndpoints{});
    // A missing number or description shows as "?".
    const std::pair<const char*, const char*> errors[] = {
        {"<error><number>5</number><description>Bad site</description></error>",
         "TimeWorks error (5): Bad site"},
        {"<error/>", "TimeWorks error (?): ?"},
    };
    for (const auto& [text, expected] : errors) {
        try {
            connection.ToXMLDoc(text, "GetEmployees");
            ADD_FAILURE() << text;
        } catch (const EqzException& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    // The inline xs:schema is removed, so the first child of the data set is the employee.
    TXMLDocPtr doc = connection.ToXMLDoc(
        "<NewDataSet><xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'/><Employees/>"
        "</NewDataSet>",
        "GetEmployees");
    EXPECT_STREQ(doc->DocumentElement().first_child().name(), "Employees");
    // The returned document does not create missing elements when they are accessed.
    EXPECT_FALSE(doc->CreateMissingOnAccess());
}

// The request handlers refuse to run before the timeout and the partner header are set.
class TProbeConnection : public TSwipeClockConnection {
  public:
    using TSwipeClockConnection::TSwipeClockConnection;
    void Prepare(THttpsRequest& request) {
        HandleBeforeExecute("Op", "<masked/>", request);
        HandlePartnerAndTimeoutBeforePost(request);
    }
};

TEST(SwipeClockConnectionChecks, TimeoutAndPartnerHeaderMustBeSetFirst) {
    auto log = std::make_shared<TRecordingLogger>();
    TProbeConnection connection(PlusSite(), log, TSwipeClockEndpoints{});
    // The timeout reads as -1 until it has been set.
    EXPECT_EQ(connection.HTTPTimeout(), -1);
    THttpsRequest request;
    EXPECT_THROW(connection.Prepare(request), EAssertionFailed);
    connection.SetHTTPTimeoutsAndPartnerHeader(1800000, "");
    // A timeout alone is not enough; an empty partner header still fails.
    EXPECT_THROW(connection.Prepare(request), EAssertionFailed);
    connection.SetHTTPTimeoutsAndPartnerHeader(1800000, kSwipeClockPartnerHeader);
    // The request is reset because the failed attempts may have partly filled it.
    request = {};
    connection.Prepare(request);
    EXPECT_EQ(request.ConnectTimeoutMs, 1800000);
    // The stall limit in seconds comes from the timeout in milliseconds: 1800000 / 1000 = 1800.
    EXPECT_EQ(request.StallSeconds, 1800);
    ASSERT_EQ(request.Headers.size(), 1u);
    EXPECT_EQ(request.Headers[0], "X-Associated-Partner: Velmora");
    EXPECT_EQ(log->Find("debug", "Op request")->Details, "<masked/>");
}

TEST(SwipeClockConnectionSettings, StoredWithAProtectedPassword) {
    auto settings = std::make_shared<TqzSettingsINI>("", "Root");
    const std::string node = "PerClientSettings\\5\\PerCompanySettings\\9";
    SaveConnectionSettings({"user", "Pa55word!", "1001", true}, *settings, node);
    const std::string path = node + "\\SwipeClockConnection\\";
    EXPECT_EQ(settings->GetAsString(path + "Username"), "user");
    // The password is stored only in an encoded form that does not contain the plain text.
    std::string hex = settings->GetAsString(path + "PasswordHex");
    EXPECT_FALSE(hex.empty());
    EXPECT_EQ(hex.find("Pa55word!"), std::string::npos);
    TSwipeClockConnectionParam loaded = LoadConnectionSettings(*settings, node);
    EXPECT_EQ(loaded.UserName, "user");
    EXPECT_EQ(loaded.Password, "Pa55word!");
    EXPECT_EQ(loaded.Site, "1001");
    EXPECT_TRUE(loaded.SavePassword);

    // Without SavePassword the password is not kept.
    SaveConnectionSettings({"user", "Pa55word!", "1001", false}, *settings, node);
    // With SavePassword false, the saved password loads as empty.
    EXPECT_EQ(LoadConnectionSettings(*settings, node).Password, "");

    // An older version's plain password wins and is removed by the next save.
    settings->SetAsString(path + "Password", "legacy");
    EXPECT_EQ(LoadConnectionSettings(*settings, node).Password, "legacy");
    SaveConnectionSettings(LoadConnectionSettings(*settings, node), *settings, node);
    EXPECT_EQ(settings->GetValueNames(node + "\\SwipeClockConnection").size(), 4u);

    // Empty node: the settings live at the top.
    SaveConnectionSettings({"top", "", "7", false}, *settings, "");
    EXPECT_EQ(settings->GetAsString("SwipeClockConnection\\Username"), "top");
}

TEST(SwipeClockConnectionSettings, SameSettingsCompareTrimmedValues) {
    // User name, password and site are compared after trimming and are case-sensitive;
    // SavePassword is ignored.
    TSwipeClockConnectionParam a{" user ", "pw ", "1001", true};
    EXPECT_TRUE(AreConnectionSettingsTheSame(a, {"user", " pw", " 1001 ", false}));
    EXPECT_FALSE(AreConnectionSettingsTheSame(a, {"User", "pw", "1001", true}));
    EXPECT_FALSE(AreConnectionSettingsTheSame(a, {"user", "pw", "1002", true}));
    EXPECT_FALSE(AreConnectionSettingsTheSame(a, {"user", "PW", "1001", true}));
}

}  // namespace
