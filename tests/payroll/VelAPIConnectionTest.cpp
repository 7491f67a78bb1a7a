/*
 * Tests the payroll server connection against a simulated server held by TPayrollSim. Each test
 * steers the simulator through Control commands such as fail, lose, fault, style, data and
 * expire_sessions. It then checks the outcome (results, or errors caught by ErrorOf) and the log
 * trail that a TTestLogger sink collects. The tests cover how the login splits the user name at
 * '@' and masks the password, how far session recovery goes, that the import call is sent only
 * once, that error texts name the method and server, and code tables filled from the server.
 * Several case loops reset the simulator first so that one case's faults do not reach the next.
 */
#include <gtest/gtest.h>

#include "PayrollTestSupport.h"
#include "common/AppConstants.h"
#include "payroll/VelAPIConnection.h"
#include "support/TestSupport.h"

using namespace payroll_testing;

namespace {

// Counts the occurrences of part in text. Overlapping hits count, because each search resumes one
// character past the last hit: "aaa" holds "aa" twice.
int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

using testing_support::ErrorOf;

// One line for employee 101 that the strict simulator accepts, with the fixed options.
TTimeClockImportData OneLineImport() {
    TTimeClockImportData data;
    // The employee number keeps its leading spaces, and the TCImport test expects "   101" to
    // reach the server unchanged. The trailing \r\n ends the only record.
    data.Data =
        "\"   101\",Ann "
        "Adams,\"\",\"\",\"\",E,01,0,8,26,12,02,\"\",\"\",\"\",\"\",10,B1,,,,,,,,,,,,\r\n";
    // With all three options at 1, the full TCImport test below expects them logged as "Custom #",
    // "Partial" and "Comma delimited".
    data.LookupOption = 1;
    data.DBDTOption = 1;
    data.FileFormat = 1;
    return data;
}

}  // namespace

// A user name with one '@' is split: the part before it goes second in the login params and the
// part after it goes last. A trailing '@' drops the empty part. A name with two '@' is sent whole,
// and the server refuses it with error 101.
TEST(VelAPIConnection, LoginParametersFollowTheAtSignRule) {
    TPayrollSim sim;
    struct Case {
        std::string Username, Password;
        bool LogsIn;
        std::string ExpectedTail;  // the login params after the key and the empty text
    } cases[] = {
        {"operator", "Payr0ll!", true, R"("operator", "Payr0ll!"])"},
        {"bureau@northwind", "B&<pw>\"x", true, R"("bureau", "B&<pw>\"x", "northwind"])"},
        {"operator@", "Payr0ll!", true, R"("operator", "Payr0ll!"])"},
        {"a@b@c", "pw", false, R"("a@b@c", "pw"])"},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset simulator, so the connect call searched for below is this
        // case's own.
        sim.Process.Reset();
        TTestLogger log;
        // ErrorOf yields "(no error)" when the lambda does not throw, which the check below relies
        // on. The connection is a temporary, so it is also destroyed inside the lambda.
        std::string error = ErrorOf([&] {
            CreateRawVelAPIConnection(sim.Param(c.Username, c.Password), log.Logger,
                                      sim.Environment());
        });
        EXPECT_EQ(error == "(no error)", c.LogsIn) << c.Username << ": " << error;
        std::string calls = sim.Calls();
        // The connect params start with the application key and an empty string, then the tail
        // from the case.
        std::string head = R"({"method": "vel.sb.connect", "params": [")" +
                           AppConstants().ApplicationKey + R"(", "", )";
        EXPECT_NE(calls.find(head + c.ExpectedTail), std::string::npos) << c.Username << "\n"
                                                                        << calls;
        // The user name is logged exactly as typed, with the '@' part included.
        EXPECT_EQ(log.Sink->Count("item Username=" + c.Username), 1);
        // The password never reaches the log, not even in the raw bytes sent.
        for (const std::string& detail : log.Sink->Details) {
            EXPECT_EQ(detail.find(c.Password), std::string::npos);
            // The second password also appears in the sent XML in entity-escaped form, so that
            // form must be absent from every log detail too.
            EXPECT_EQ(detail.find("B&amp;&lt;pw"), std::string::npos);
        }
        // At least one raw log detail must show the password replaced by asterisks inside its
        // XML-RPC string element.
        bool masked = false;
        for (const std::string& detail : log.Sink->Details)
            masked = masked || detail.find("<string>********</string>") != std::string::npos;
        EXPECT_TRUE(masked);
        // A refused login reports the code, the server text, the method and the simulator's host
        // and port.
        if (!c.LogsIn) {
            EXPECT_EQ(error,
                      "Velmora server returned error: (101) Invalid user name or password. "
                      "vel.sb.connect at 127.0.0.1:" +
                          std::to_string(sim.Process.Port()));
        }
    }
}

// The connection lives in an inner block, so its destructor logs out at the closing brace, before
// the log checks run.
TEST(VelAPIConnection, OperationsLogTheirBlocksAndLogOutAtTheEnd) {
    TPayrollSim sim;
    TTestLogger log;
    {
        IVelAPIConnectionPtr connection =
            CreateVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
        EXPECT_EQ(connection->VelVersion(), "18.04.2.1");
        EXPECT_EQ(connection->VelMajorVer(), "18");
        EXPECT_EQ(connection->VelMinorVer(), "04");
        connection->OpenClient(1);
    }
    EXPECT_EQ(log.Sink->Count("> Connecting to Velmora"), 1);
    EXPECT_EQ(log.Sink->Count("item Component=Velmora connection"),
              3);  // login, code tables query, open client
    EXPECT_EQ(log.Sink->Count("> Opening Velmora client database"), 1);
    EXPECT_EQ(log.Sink->Count("item Internal Cl#=1"), 1);
    EXPECT_EQ(log.Sink->Count("item API method name=vel.sb.openClient"), 1);
    EXPECT_EQ(log.Sink->Count("> Velmora query"), 1);
    // Query calls keep their raw bytes out of the log; other calls log them.
    EXPECT_EQ(log.Sink->Count("Debug: SentLog"), 3);  // connect, openClient, disconnect
    EXPECT_NE(log.Sink->DetailsOf("Debug: ReceivedLog").find("<methodResponse>"),
              std::string::npos);
    // There is one timing entry per call: connect, code tables query, openClient and disconnect
    // make 4.
    EXPECT_EQ(log.Sink->CountStartingWith("Debug: Time elapsed: "), 4);
    // The simulator counts exactly one logout, made when the connection went out of scope.
    EXPECT_NE(sim.Process.Control("sessions").find(R"("logouts": 1)"), std::string::npos);
}

// A recovered session is no error: the expired session shows as a debug entry only.
TEST(VelAPIConnection, ReconnectsOnceWhenTheSessionExpired) {
    TPayrollSim sim;
    TTestLogger log;
    IVelAPIConnectionPtr connection =
        CreateStableVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
    const std::string server = "127.0.0.1:" + std::to_string(sim.Process.Port());

    // After this, the session is invalid, so the next call fails and the connection logs in once
    // more. That is why "Connecting" appears twice.
    sim.Process.Control("expire_sessions");
    TDataSetPtr clients = connection->RunQuery(sim.QueryFile("TMP_CL.rwq"));
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(clients->RowCount(), 2);
    EXPECT_EQ(log.Sink->Count("Event: Reconnecting to Velmora"), 1);
    EXPECT_EQ(log.Sink->Count("Event: Reconnected to Velmora"), 1);
    EXPECT_EQ(log.Sink->Count("> Connecting to Velmora"), 2);

    // The whole operation runs again: TCImport opens the client again after the reconnect.
    sim.Process.Control("fail", R"({"method": "vel.sb.TCImport", "count": 1})");
    TTCImportResult result = connection->TCImport(Batch5001(), OneLineImport());
    EXPECT_EQ(result.RejectedRecords, 0);
    EXPECT_NE(result.LogFile.find("1 line(s) imported into batch 5001"), std::string::npos)
        << result.LogFile;
    EXPECT_EQ(log.Sink->Count("> Opening Velmora client database"), 2);
    EXPECT_EQ(log.Sink->Count("Event: Reconnecting to Velmora"), 2);
    // The recovered failure shows only as one Debug entry naming the method and server, never as
    // an Exception.
    EXPECT_EQ(log.Sink->CountStartingWith("Exception:"), 0) << log.Sink->All();
    EXPECT_EQ(log.Sink->Count("Debug: Velmora server returned error: (810) Wrong session. "
                              "vel.sb.TCImport at " +
                              server),
              1)
        << log.Sink->All();

    // A second expiry within one operation, and 810 with another text, pass out.
    sim.Process.Control("fail", R"({"method": "vel.sb.openClient", "count": 2})");
    EXPECT_EQ(ErrorOf([&] { connection->OpenClient(2); }),
              "Velmora server returned error: (810) Wrong session. vel.sb.openClient at " + server);
    EXPECT_EQ(log.Sink->Count("Event: Reconnecting to Velmora"), 3);
    // Code 810 with the text "wrong session" is not taken as an expired session: no reconnect
    // follows and the count stays at 3.
    sim.Process.Control("fail",
                        R"({"method": "vel.sb.openClient", "code": 810, "text": "wrong session"})");
    const std::string other =
        "Velmora server returned error: (810) wrong session. vel.sb.openClient at " + server;
    EXPECT_EQ(ErrorOf([&] { connection->OpenClient(2); }), other);
    EXPECT_EQ(log.Sink->Count("Event: Reconnecting to Velmora"), 3);
    // Each failure is logged once however many blocks it passed.
    EXPECT_EQ(log.Sink->Count("Exception: " + other), 1);
}

// A query retried in a new session runs in the client database the old session had open, on
// every path that makes a new session: a reconnect, an 810 at the login itself, and the login
// of the next operation after a failed re-login.
TEST(VelAPIConnection, TheClientDatabaseSurvivesANewSession) {
    TPayrollSim sim;
    TTestLogger log;
    IVelAPIConnectionPtr connection =
        CreateStableVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
    TXmlRpcValue params = TXmlRpcValue::Struct();
    params.Add("CL_NBR", TXmlRpcValue::Int(2));
    // Returns -1 when RunQuery yields no dataset, so a missing dataset is told apart from an empty
    // one.
    auto batchesOfClient2 = [&] {
        TDataSetPtr batches = connection->RunQuery(sim.QueryFile("PR_BATCH.rwq"), params);
        return batches ? batches->RowCount() : -1;
    };
    // Client 2 is opened before any fault. A retried query can only find client 2's 2 batches if
    // the new session reopened that client.
    connection->OpenClient(2);
    // The first fault fails the query once. The second also fails the re-login, which covers the
    // path where the login itself fails and must be repeated.
    const char* faults[] = {
        R"({"method": "vel.runQBQuery"})",
        R"({"method": "vel.runQBQuery"}|{"method": "vel.sb.connect"})",
    };
    for (const std::string fault : faults) {
        SCOPED_TRACE(fault);
        // '|' separates several fail commands that are set up together for one case.
        for (const std::string& one : SplitString(fault, '|')) sim.Process.Control("fail", one);
        EXPECT_EQ(batchesOfClient2(), 2);
    }

    // The re-login is refused: a clear error, and the next operation logs in and goes on.
    sim.Process.Control("fail", R"({"method": "vel.runQBQuery"})");
    // The query fails and then the re-login is refused with code 101, so the error names
    // vel.sb.connect rather than the query.
    sim.Process.Control("fail",
                        R"({"method": "vel.sb.connect", "code": 101, "text": "Password expired"})");
    EXPECT_EQ(
        ErrorOf([&] { batchesOfClient2(); }),
        "Velmora server returned error: (101) Password expired. vel.sb.connect at 127.0.0.1:" +
            std::to_string(sim.Process.Port()));
    // The next operation logs in afresh and still reads client 2's batches.
    EXPECT_EQ(batchesOfClient2(), 2);
    EXPECT_EQ(connection->VelVersion(), "18.04.2.1");
    // Only the refused re-login is logged as an Exception.
    EXPECT_EQ(log.Sink->CountStartingWith("Exception:"), 1) << log.Sink->All();
}

// Faults reach the client in an HTTP 500 answer and in chunks; they are faults all the same.
TEST(VelAPIConnection, FaultsInErrorAnswersAndChunkedAnswersAreFaults) {
    TPayrollSim sim;
    // The styles are: an HTTP 500 status, a chunked body, and both together.
    const char* styles[] = {R"({"fault_status": 500})", R"({"chunked": true})",
                            R"({"fault_status": 500, "chunked": true})"};
    for (const char* style : styles) {
        SCOPED_TRACE(style);
        sim.Process.Reset();
        TTestLogger log;
        IVelAPIConnectionPtr connection =
            CreateStableVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
        sim.Process.Control("style", style);
        // In every style the failing openClient is recovered by one reconnect, which shows the
        // fault was read from the body.
        sim.Process.Control("fail", R"({"method": "vel.sb.openClient"})");
        connection->OpenClient(1);
        EXPECT_EQ(log.Sink->Count("Event: Reconnected to Velmora"), 1);
        TDataSetPtr clients = connection->RunQuery(sim.QueryFile("TMP_CL.rwq"));
        ASSERT_NE(clients, nullptr);
        EXPECT_EQ(clients->RowCount(), 2);
        // A real server error still reaches the caller as EVelAPIError in every style.
        EXPECT_THROW(connection->OpenClient(77), EVelAPIError);
    }
}

// The import call has no stall limit, and an answer lost after the request left is reported
// as such, never by sending the import again.
TEST(VelAPIConnection, TheImportCallIsSentOnceWhateverHappensToItsAnswer) {
    TPayrollSim sim;
    TVelServerEnvironment environment = sim.Environment();
    environment.StallSeconds = 1;  // queries give up after one silent second; the import waits
    TTestLogger log;
    IVelAPIConnectionPtr connection =
        CreateStableVelAPIConnection(sim.Param(), log.Logger, environment);
    // The 2.5 s delay is past the 1 s stall limit, yet the import still succeeds because the
    // import call does not stall out.
    sim.Process.Control("lose", R"({"method": "vel.sb.TCImport", "how": "delay", "seconds": 2.5})");
    EXPECT_EQ(connection->TCImport(Batch5001(), OneLineImport()).RejectedRecords, 0);

    // The answer is dropped after the server took the call, replaced by an HTTP 500 after it, or
    // dropped before the call arrived. Each of these must raise EVelImportAnswerLost.
    const char* losses[] = {R"({"method": "vel.sb.TCImport", "when": "after", "how": "drop"})",
                            R"({"method": "vel.sb.TCImport", "when": "after", "how": "http500"})",
                            R"({"method": "vel.sb.TCImport", "when": "before", "how": "drop"})"};
    for (const char* loss : losses) {
        SCOPED_TRACE(loss);
        sim.Process.Control("lose", loss);
        // A snapshot of the calls so far lets the difference below count only this attempt's
        // sends, which must be exactly 1.
        const std::string calls = sim.Calls();
        EXPECT_THROW(connection->TCImport(Batch5001(), OneLineImport()), EVelImportAnswerLost);
        EXPECT_EQ(CountOf(sim.Calls(), "vel.sb.TCImport") - CountOf(calls, "vel.sb.TCImport"), 1);
    }
    // Three imports were recorded: the delayed one and the two losses "after". The "before" loss
    // never reached the server.
    EXPECT_EQ(CountOf(sim.Process.Control("imports"), "\"batch\": 5001"), 3);
}

// The session is expired while the connection is alive, so its destructor logs out of a dead
// session. That logout must still send vel.disconnect and log no Warning or Exception.
TEST(VelAPIConnection, LogoutOfAnExpiredSessionIsQuiet) {
    TPayrollSim sim;
    TTestLogger log;
    {
        IVelAPIConnectionPtr connection =
            CreateRawVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
        sim.Process.Control("expire_sessions");
    }
    EXPECT_EQ(log.Sink->CountStartingWith("Warning:"), 0) << log.Sink->All();
    EXPECT_EQ(log.Sink->CountStartingWith("Exception:"), 0);
    EXPECT_NE(sim.Calls().find("vel.disconnect"), std::string::npos);
}

TEST(VelAPIConnection, BadAnswersGiveErrorsNamingTheMethodAndServer) {
    TPayrollSim sim;
    const std::string server = "127.0.0.1:" + std::to_string(sim.Process.Port());
    // 70 nested value/array levels exceed the depth limit of 64 that the expected message names.
    std::string deep;
    for (int i = 0; i < 70; ++i) deep += "<value><array><data>";
    for (int i = 0; i < 70; ++i) deep += "</data></array></value>";
    struct Case {
        std::string Fault;
        const char* Expected;
    } cases[] = {
        {R"({"kind": "http500"})", "HTTP status 500"},
        {R"({"kind": "drop"})", "HTTPS request to"},
        {R"({"kind": "wrongtype"})", "not XML"},
        {R"({"kind": "badutf8"})", "not valid UTF-8"},
        {R"({"kind": "raw", "body": "<methodResponse><params>"})", "Malformed XML-RPC answer"},
        {R"({"kind": "raw", "body": "<methodResponse><params><param>)" + deep +
             R"(</param></params></methodResponse>"})",
         "nested deeper than 64"},
        {R"({"kind": "raw", "body": "<methodResponse><params><param><value><struct><member><name>DATASET</name><value><struct>)"
         R"(<member><name>meta</name><value><struct><member><name>f0</name><value><struct><member><name>tb</name><value>T</value>)"
         R"(</member><member><name>nm</name><value>X</value></member></struct></value></member></struct></value></member>)"
         R"(<member><name>val</name><value>x</value></member></struct></value></member></struct></value></param></params></methodResponse>"})",
         "DATASET meta column"},
    };
    // Each case gets a reset simulator and a fresh connection, so one fault does not affect the
    // next.
    for (const Case& c : cases) {
        TTestLogger log;
        sim.Process.Reset();
        IVelAPIConnectionPtr connection =
            CreateStableVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
        sim.Process.Control("fault", c.Fault);
        std::string error = ErrorOf([&] { connection->RunQuery(sim.QueryFile("TMP_CL.rwq")); });
        EXPECT_NE(error.find(c.Expected), std::string::npos) << c.Fault << "\n" << error;
        EXPECT_NE(error.find("vel.runQBQuery"), std::string::npos) << error;
        EXPECT_NE(error.find(server), std::string::npos) << error;
        // Each error is logged exactly once as an Exception, with the same text that was thrown.
        EXPECT_EQ(log.Sink->Count("Exception: " + error), 1) << log.Sink->All();
        EXPECT_EQ(log.Sink->Count("Event: Reconnecting to Velmora"),
                  0);  // transport errors are not retried
    }
    // A slow server beyond the time limit.
    TTestLogger log;
    TVelServerEnvironment impatient = sim.Environment();
    // A 1000 ms limit against a 3 s server delay must end in a "timed out" error that names the
    // method and server.
    impatient.TimeoutMs = 1000;
    IVelAPIConnectionPtr connection =
        CreateStableVelAPIConnection(sim.Param(), log.Logger, impatient);
    sim.Process.Control("fault", R"({"kind": "delay", "seconds": 3})");
    std::string error = ErrorOf([&] { connection->OpenClient(1); });
    EXPECT_NE(error.find("vel.sb.openClient: HTTPS request to " + server + " failed: timed out"),
              std::string::npos)
        << error;
}

TEST(VelAPIConnection, CodeTablesComeFromTheServerWhenTheQueryFileExists) {
    TPayrollSim sim;
    TTestLogger log;
    // Resetting the combo choices first means the built-in lists captured next can be compared
    // after the server has replaced them.
    ResetComboChoices();
    const std::string builtInStatus = TerminationCodeChoices();
    const std::string builtInPosition = PositionStatusChoices();
    // Only rows for table EE and field CURRENT_TERMINATION_CODE are kept, as NAME tab CODE joined
    // by \r. That gives "Working\tA\rGone\tT", and the CO row is dropped.
    sim.Process.Control("data", R"({"key": "field_constants", "rows": [
        {"TABLE_NAME": "EE", "FIELD_NAME": "CURRENT_TERMINATION_CODE", "NAME": "Working", "CODE": "A"},
        {"TABLE_NAME": "CO", "FIELD_NAME": "CURRENT_TERMINATION_CODE", "NAME": "Other table", "CODE": "X"},
        {"TABLE_NAME": "EE", "FIELD_NAME": "CURRENT_TERMINATION_CODE", "NAME": "Gone", "CODE": "T"}]})");
    CreateVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
    EXPECT_EQ(TerminationCodeChoices(), "Working\tA\rGone\tT");
    EXPECT_EQ(PositionStatusChoices(), "");  // no rows for EE/POSITION_STATUS

    // Without the file the built-in tables stay.
    ResetComboChoices();
    testing_support::TempDir empty;
    TVelServerEnvironment environment = sim.Environment();
    // An empty temporary directory holds no query file, so no server table is loaded and the
    // built-in lists stay.
    environment.QueryDirectory = empty.Path().string();
    CreateVelAPIConnection(sim.Param(), log.Logger, environment);
    EXPECT_EQ(TerminationCodeChoices(), builtInStatus);
    EXPECT_EQ(PositionStatusChoices(), builtInPosition);
    EXPECT_EQ(GetVelNameByCode("M", builtInStatus), "Terminated");
    EXPECT_EQ(GetVelNameByCode("m", builtInStatus), "???");
    EXPECT_EQ(GetVelNameByCode("1", builtInPosition), "1099");
}

TEST(VelAPIConnection, OperationsRefuseEmptyTaskIds) {
    TPayrollSim sim;
    TTestLogger log;
    IVelAPIConnectionPtr connection =
        CreateRawVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
    // Each task method refuses an empty id with an assertion.
    EXPECT_THROW(connection->IsTaskFinished(""), EAssertionFailed);
    EXPECT_THROW(connection->GetASCIIReport(""), EAssertionFailed);
    EXPECT_THROW(connection->GetPDFReport(""), EAssertionFailed);
    EXPECT_THROW(connection->DeleteTask(""), EAssertionFailed);
    EXPECT_THROW(connection->GetVelXImportResults(""), EAssertionFailed);
}

TEST(VelAPIConnection, TCImportSendsTheFileAndOptionsAndReadsTheResult) {
    TPayrollSim sim;
    TTestLogger log;
    IVelAPIConnectionPtr connection =
        CreateStableVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
    TTimeClockImportData data;
    data.Data =
        "\"   101\",Ann "
        "Adams,\"\",\"\",\"\",E,01,0,8,26,12,02,\"\",\"\",\"\",\"\",10,B1,\"\",\"\",\"\",\"\",\"\","
        "\"\",\"\",\"\","
        "20261202080000,20261202160000,\"\",\"\"\r\n"
        "999,Nobody,\"\",\"\",\"\",E,01,0,8,26,12,02,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
        "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
    data.LookupOption = 1;
    data.DBDTOption = 1;
    data.FileFormat = 1;
    data.UseEmployeePayRates = true;
    TTCImportResult result = connection->TCImport(Batch5001(), data);
    EXPECT_EQ(result.RejectedRecords, 1);
    EXPECT_NE(result.LogFile.find("Line 2 rejected: employee 999 not found"), std::string::npos)
        << result.LogFile;

    std::string imports = sim.Process.Control("imports");
    // The batch definition reaches the server as company 11, payroll 1101 and batch 5001.
    EXPECT_NE(imports.find(R"("co": 11, "pr": 1101, "batch": 5001)"), std::string::npos) << imports;
    // All six options are sent, and those not set in data are false.
    EXPECT_NE(
        imports.find(
            R"("options": {"LookupOption": 1, "DBDTOption": 1, "FourDigitYear": false, "FileFormat": 1, )"
            R"("AutoImportJobCodes": false, "UseEmployeePayRates": true})"),
        std::string::npos)
        << imports;
    // The first line's fields arrive as separate strings, with the leading spaces of "   101"
    // kept.
    EXPECT_NE(imports.find(
                  R"(["   101", "Ann Adams", "", "", "", "E", "01", "0", "8", "26", "12", "02")"),
              std::string::npos);

    // Each descriptive item about the import is logged exactly once.
    for (const char* item :
         {"item Client#=C100", "item Company#=NW01", "item Internal Client#=1",
          "item Internal Company#=11", "item Pr=12/18/2026 (run #1)", "item Internal Pr#=1101",
          "item Internal Batch#=5001", "item Look up employee by=Custom #",
          "item DBDT match=Partial", "item File format=Comma delimited",
          "item Use four digits for year=False", "item Auto import job codes=False",
          "item Use employee pay rates=True"})
        EXPECT_EQ(log.Sink->Count(item), 1) << item;
    // The import file is logged verbatim as a debug detail.
    EXPECT_EQ(log.Sink->DetailsOf("Debug: tc import file"), data.Data);
    EXPECT_EQ(log.Sink->Count("> Executing TC Import"), 1);

    // The batch now has earnings; a payroll that is not open refuses the import.
    TVelPayrollBatchDef processed = Batch5001();
    // Payroll 1102 with batch 5003 is not open, so the server refuses it with code 500 and the
    // error names vel.sb.TCImport.
    processed.PrNbr = 1102;
    processed.PrBatchNbr = 5003;
    EXPECT_EQ(ErrorOf([&] { connection->TCImport(processed, data); }),
              "Velmora server returned error: (500) Payroll 1102 is not open for changes. "
              "vel.sb.TCImport at 127.0.0.1:" +
                  std::to_string(sim.Process.Port()));
}
