/*
 * Talks to two SOAP services of the time clock. Employee web service calls open with
 * BeginConnection, which stores the credentials that StartEmployeeRequest puts into each request's
 * AuthHeader, and close through a TOnExit guard running EndConnection. API12 calls open with
 * BeginConnection3, which logs in with CreateSessionSelectClient and keeps the session id for the
 * following request, and close with EndConnection3. Each call builds a TSoapRequest, posts it
 * through CallEmployeeService or CallApi12, which check the answer's element name, and reads the
 * <operation>Result child; API12 results then pass CheclAPI12Result, and EqzExceptions go through
 * the logger's PassthroughException.
 */
#include "timeclock/SwipeClockConnection.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

const char* const kComponent = "TimeWorks connection";
const char* const kApplicationID = "VelTimeWorks";

// Runs a closing step when the scope is left, whatever way.
template <typename F>
class TOnExit {
  public:
    explicit TOnExit(F f) : f_(std::move(f)) {}
    // Exceptions from the closing step are swallowed, so a failure while closing can neither
    // replace an exception already unwinding nor end the program.
    ~TOnExit() {
        try {
            f_();
        } catch (...) {
        }
    }
    TOnExit(const TOnExit&) = delete;
    TOnExit& operator=(const TOnExit&) = delete;

  private:
    F f_;
};

std::string SoapDateTime(TDateTime value) {
    return FormatDateTimeIso(value);
}

std::string ShortDate(TDateTime value) {
    TDateParts p = DecodeDateTime(value);
    // Month and day are unpadded and the year takes four digits: Month 3, Day 5, Year 987 give
    // "3/5/0987".
    return Format("%d/%d/%04d", p.Month, p.Day, p.Year);
}

// The `<operation>Result` child of a response element.
pugi::xml_node ResultElement(pugi::xml_node response, const std::string& operation) {
    // Looked up by local name, so the prefix of the result element does not matter; a missing one
    // fails naming "<operation>Result".
    pugi::xml_node result = ChildByLocalName(response, operation + "Result");
    if (!result)
        throw EqzException(
            Format("The answer to %s has no element \"%sResult\"", operation, operation));
    return result;
}

}  // namespace

TSwipeClockConnection::TSwipeClockConnection(const TSwipeClockConnectionParam& param,
                                             ICommonLoggerPtr logger,
                                             TSwipeClockEndpoints endpoints)
    : TTCConnectionBase(std::move(logger)), param_(param), endpoints_(std::move(endpoints)) {}

TXMLDocPtr TSwipeClockConnection::ToXMLDoc(std::string text, const std::string& operationName,
                                           TXMLTextParser parse) {
    // After the base parse, the first child of the root whose local name is "schema" is removed,
    // leaving the data elements; only that first one is removed.
    TXMLDocPtr doc = TTCConnectionBase::ToXMLDoc(std::move(text), operationName, parse);
    pugi::xml_node root = doc->DocumentElement();
    if (root && root.first_child()) {
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element && LocalName(child) == "schema") {
                root.remove_child(child);
                break;
            }
        }
    }
    return doc;
}

void TSwipeClockConnection::CheckXML(const TXMLDoc& doc) {
    pugi::xml_node root = doc.DocumentElement();
    // Only a root named exactly "error" counts as an error answer; a missing number or description
    // shows as "?" in the message.
    if (!root || std::string_view(root.name()) != "error") return;
    pugi::xml_node number = root.child("number");
    pugi::xml_node description = root.child("description");
    throw EqzException(Format("TimeWorks error (%s): %s", number ? NodeText(number) : "?",
                              description ? NodeText(description) : "?"));
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TSwipeClockConnection::BeginConnection() {
    Logger().LogContextItem("Component", kComponent);
    // CallEmployeeService asserts this flag together with authHeader_.
    serviceOpen_ = true;
    Logger().LogDebug("got FService");
    SetHTTPTimeoutsAndPartnerHeader(endpoints_.TimeoutMs, kSwipeClockPartnerHeader);
    Logger().LogDebug("attached logger");
    // StartEmployeeRequest dereferences authHeader_, so each employee request must be built after
    // BeginConnection.
    authHeader_ = AuthHeader{param_.UserName, param_.Password, param_.Site};
    Logger().LogDebug("set auth");
}

void TSwipeClockConnection::EndConnection() {
    // Drops the stored credentials with the flag, so a request built after closing trips the
    // assertion in CallEmployeeService.
    authHeader_.reset();
    serviceOpen_ = false;
}

void TSwipeClockConnection::BeginConnection3() {
    Logger().LogContextItem("Component", kComponent);
    // The flag is set before the login call because CallApi12 asserts it.
    api12Open_ = true;
    SetHTTPTimeoutsAndPartnerHeader(endpoints_.TimeoutMs, kSwipeClockPartnerHeader);
    try {
        TLogBlockScope block(Logger(), "TimeWorks: CreateSessionSelectClient");
        try {
            TSoapRequest request;
            pugi::xml_node op =
                request.SetBodyElement("CreateSessionSelectClient", endpoints_.Api12Namespace);
            TSoapRequest::AddText(op, "login", param_.UserName);
            request.MarkSecret(TSoapRequest::AddText(op, "password", param_.Password));
            // An empty second factor is still sent, as an empty element.
            TSoapRequest::AddText(op, "secondFactor", "");
            TSoapRequest::AddText(op, "matchfield", "MC2ID");
            TSoapRequest::AddText(op, "clientID", param_.Site);
            pugi::xml_document answer;
            pugi::xml_node response = CallApi12(request, "CreateSessionSelectClient", answer);
            CreateSessionResult result;
            ReadCreateSessionResult(ResultElement(response, "CreateSessionSelectClient"), result);
            CheclAPI12Result(result, "CreateSessionSelectClient");
            // A result that passed CheclAPI12Result but holds a blank session id is still a
            // failure.
            if (Trim(result.SessionID).empty())
                throw EqzException(
                    "TimeWorks API CreateSessionSelectClient failed: no session identifier.");
            sessionId_ = result.SessionID;
        } catch (const EqzException&) {
            // The inner catch hands the EqzException to the logger; the outer catch-all then
            // clears session state on any failure and rethrows, so a failed open never leaves
            // api12Open_ set.
            Logger().PassthroughException();
        }
    } catch (...) {
        EndConnection3();
        throw;
    }
}

void TSwipeClockConnection::EndConnection3() {
    // Only local state is cleared; no request is sent to end the session.
    sessionId_.clear();
    api12Open_ = false;
}

pugi::xml_node TSwipeClockConnection::CallEmployeeService(TSoapRequest& request,
                                                          const char* operation,
                                                          pugi::xml_document& answer) {
    QZ_ASSERT("SwipeClockConnection", serviceOpen_ && authHeader_.has_value());
    const std::string& ns = endpoints_.EmployeeServiceNamespace;
    // The SOAPAction joins namespace and operation with "/", unlike CallApi12, which joins them
    // with no separator.
    std::string body = PostSoap(endpoints_.EmployeeServiceUrl, ns + "/" + operation, operation,
                                request, endpoints_.CertificateFile, endpoints_.MaxResponseBytes);
    pugi::xml_node response =
        ReadSoapAnswer(answer, body, ServerOfUrl(endpoints_.EmployeeServiceUrl));
    // The answer must be "<operation>Response" by local name; the returned node lives in answer,
    // which the caller owns.
    if (LocalName(response) != std::string(operation) + "Response")
        throw EqzException(Format("Unexpected answer to %s: \"%s\"", operation, response.name()));
    return response;
}

pugi::xml_node TSwipeClockConnection::CallApi12(TSoapRequest& request, const char* operation,
                                                pugi::xml_document& answer) {
    QZ_ASSERT("SwipeClockConnection", api12Open_);
    std::string body =
        PostSoap(endpoints_.Api12Url, endpoints_.Api12Namespace + operation, operation, request,
                 endpoints_.CertificateFile, endpoints_.MaxResponseBytes);
    pugi::xml_node response = ReadSoapAnswer(answer, body, ServerOfUrl(endpoints_.Api12Url));
    if (LocalName(response) != std::string(operation) + "Response")
        throw EqzException(Format("Unexpected answer to %s: \"%s\"", operation, response.name()));
    return response;
}

namespace {

// The request of an employee web service call with its AuthHeader.
pugi::xml_node StartEmployeeRequest(TSoapRequest& request, const AuthHeader& auth,
                                    const std::string& ns, const char* operation) {
    // The AuthHeader goes into the header before the body is set; its password is marked secret so
    // the logged request shows the mask.
    pugi::xml_node header = request.AddHeaderElement("AuthHeader", ns);
    TSoapRequest::AddText(header, "userName", auth.userName);
    request.MarkSecret(TSoapRequest::AddText(header, "password", auth.password));
    TSoapRequest::AddText(header, "site", auth.site);
    return request.SetBodyElement(operation, ns);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Employee web service operations

TXMLNewDataSet TSwipeClockConnection::GetEmployees() {
    TLogBlockScope block(Logger(), "TimeWorks: Get Employees");
    try {
        std::string text;
        {
            // The guard is made before BeginConnection, so EndConnection runs even when opening
            // fails; the block ends before parsing, so the connection is closed and the SOAP
            // answer freed first.
            TOnExit close([this] { EndConnection(); });
            BeginConnection();
            TSoapRequest request;
            StartEmployeeRequest(request, *authHeader_, endpoints_.EmployeeServiceNamespace,
                                 "GetEmployees");
            pugi::xml_document answer;
            pugi::xml_node response = CallEmployeeService(request, "GetEmployees", answer);
            // The result element holds an XML document as text, parsed a second time by ToXMLDoc
            // below.
            text = NodeText(ResultElement(response, "GetEmployees"));
        }
        TXMLDocPtr doc = ToXMLDoc(std::move(text), "GetEmployees");
        // Enabled on this dataset only; the site cards document built below does not set it.
        doc->SetCreateMissingOnAccess(true);
        return TXMLNewDataSet(doc);
    } catch (const EqzException&) {
        Logger().PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}

TXMLResponseType TSwipeClockConnection::GetSiteCards(TDateTime periodBegin, TDateTime periodEnd) {
    TLogBlockScope block(Logger(), "TimeWorks: Get Site Cards");
    try {
        std::string text;
        {
            TOnExit close([this] { EndConnection(); });
            BeginConnection();
            const std::string begin = DateToSwipeClockDate(periodBegin);
            const std::string end = DateToSwipeClockDate(periodEnd);
            Logger().LogContextItem("Period begin", begin);
            Logger().LogContextItem("Period end", end);
            TSoapRequest request;
            pugi::xml_node op = StartEmployeeRequest(
                request, *authHeader_, endpoints_.EmployeeServiceNamespace, "GetSiteCards");
            TSoapRequest::AddText(op, "startDate", begin);
            TSoapRequest::AddText(op, "endDate", end);
            pugi::xml_document answer;
            pugi::xml_node response = CallEmployeeService(request, "GetSiteCards", answer);
            text = NodeText(ResultElement(response, "GetSiteCards"));
        }
        // ParseSiteCardsText keeps the cards as text, read one at a time through TXMLCardsType.
        return TXMLResponseType(ToXMLDoc(std::move(text), "GetSiteCards", ParseSiteCardsText));
    } catch (const EqzException&) {
        Logger().PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}

void TSwipeClockConnection::RemoveEmployee(const std::string& employeeCode,
                                           TDateTime terminationDate) {
    TLogBlockScope block(Logger(), "TimeWorks: Remove Employee");
    try {
        // Context items are logged before opening, so they appear even when the connection fails.
        Logger().LogContextItem("Employee Code", employeeCode);
        Logger().LogContextItem("Termination date", DateToSwipeClockDate(terminationDate));
        TOnExit close([this] { EndConnection(); });
        BeginConnection();
        TSoapRequest request;
        pugi::xml_node op = StartEmployeeRequest(
            request, *authHeader_, endpoints_.EmployeeServiceNamespace, "RemoveEmployee");
        TSoapRequest::AddText(op, "employeeCode", employeeCode);
        // The date is sent as delDate in the same form as the logged context item.
        TSoapRequest::AddText(op, "delDate", DateToSwipeClockDate(terminationDate));
        pugi::xml_document answer;
        CallEmployeeService(request, "RemoveEmployee", answer);
    } catch (const EqzException&) {
        Logger().PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}

void TSwipeClockConnection::SendEmployee(const char* operation, const TSwipeClockEmployeeParams& p,
                                         bool withEmployee) {
    // The caller must have opened the connection: *authHeader_ requires BeginConnection. Fields go
    // in this fixed order, and empty values give empty elements.
    TSoapRequest request;
    pugi::xml_node op =
        StartEmployeeRequest(request, *authHeader_, endpoints_.EmployeeServiceNamespace, operation);
    auto add = [&op](const char* name, const std::string& value) {
        return TSoapRequest::AddText(op, name, value);
    };
    add("employeeCode", p.EmployeeCode);
    // The numeric employee element is sent only when withEmployee is set, which only the
    // UpdateEmployee callers do.
    if (withEmployee) add("employee", std::to_string(p.Employee));
    add("lastName", p.LastName);
    add("firstName", p.FirstName);
    add("middleName", p.MiddleName);
    add("designation", p.Designation);
    add("title", p.Title);
    // The SSN is marked for MaskSSN and the password as a secret, so the logged request hides
    // both.
    request.MarkSSN(add("ssn", p.SSN));
    add("dept", p.Dept);
    add("location", p.Location);
    add("supervisor", p.Supervisor);
    add("startDate", p.StartDate);
    add("lunch", std::to_string(p.Lunch));
    add("lunchHours", SingleText(p.LunchHours));
    add("payRate0", p.PayRate0);
    add("payRate1", p.PayRate1);
    add("payRate2", p.PayRate2);
    add("payRate3", p.PayRate3);
    add("cardnum1", p.CardNum1);
    add("cardNum2", p.CardNum2);
    add("cardNum3", p.CardNum3);
    request.MarkSecret(add("password", p.Password));
    add("options", p.Options);
    add("home1", p.Home1);
    add("home2", p.Home2);
    add("home3", p.Home3);
    add("schedule", p.Schedule);
    add("exportBlock", std::to_string(p.ExportBlock));
    pugi::xml_document answer;
    CallEmployeeService(request, operation, answer);
}

void TSwipeClockConnection::AddEmployee(ISwipeClockEEData& ee, const TSwipeClockEEOptions& options,
                                        bool consolidated) {
    TLogBlockScope block(Logger(), "TimeWorks: Add Employee");
    try {
        TOnExit close([this] { EndConnection(); });
        BeginConnection();
        // The parameters are built after the connection is open, with the logger passed in.
        SendEmployee("AddEmployee", MakeAddEmployeeParams(ee, options, consolidated, Logger()),
                     false);
    } catch (const EqzException&) {
        Logger().PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}

void TSwipeClockConnection::UpdateEmployee(const TXMLEmployees& tw, ISwipeClockEEData& ee,
                                           const TSwipeClockEEOptions& options) {
    TLogBlockScope block(Logger(), "TimeWorks: Update Employee");
    try {
        TOnExit close([this] { EndConnection(); });
        BeginConnection();
        SendEmployee("UpdateEmployee", MakeUpdateEmployeeParams(tw, ee, options, Logger()), true);
    } catch (const EqzException&) {
        Logger().PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}

void TSwipeClockConnection::AddEmployee(const TSwipeClockEmployeeParams& params) {
    TLogBlockScope block(Logger(), "TimeWorks: Add Employee");
    try {
        TOnExit close([this] { EndConnection(); });
        BeginConnection();
        SendEmployee("AddEmployee", params, false);
    } catch (const EqzException&) {
        Logger().PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}

void TSwipeClockConnection::UpdateEmployee(const TSwipeClockEmployeeParams& params) {
    TLogBlockScope block(Logger(), "TimeWorks: Update Employee");
    try {
        TOnExit close([this] { EndConnection(); });
        BeginConnection();
        SendEmployee("UpdateEmployee", params, true);
    } catch (const EqzException&) {
        Logger().PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}

// ---------------------------------------------------------------------------------------------
// API12 operations

void TSwipeClockConnection::CheclAPI12Result(const ApiResult& result,
                                             const std::string& operationName) {
    // Non-empty Comments win over everything: the message then gives FailureReason with the
    // comments, even for an UpdateEmployeeFields result.
    if (!result.Success) {
        if (!result.Comments.empty())
            throw EqzException(Format("TimeWorks API %s failed: %s (%s).", operationName,
                                      result.FailureReason, result.Comments));
        // Otherwise an UpdateEmployeeFields result lists each failed identifier with its field
        // messages after the reason.
        if (auto* update = dynamic_cast<const UpdateEmployeeFieldsApiResult*>(&result)) {
            std::string text = "Failure Reason: " + result.FailureReason;
            for (const EmployeeUpdateFailures& failures : update->ValidationFailuresList) {
                text += "\n\rFailure ID: " + failures.Identifier;
                for (const ValidationFailure& failure : failures.FieldValidationFailures)
                    text += "\n\r  Field: " + failure.field + ", Message: " + failure.message;
            }
            throw EqzException(Format("TimeWorks API %s failed: %s.", operationName, text));
        }
        throw EqzException(
            Format("TimeWorks API %s failed: %s.", operationName, result.FailureReason));
    }
    // A successful result with comments is logged as an event, not thrown.
    if (!result.Comments.empty())
        Logger().LogEventFmt("TimeWorks API %s: %s", operationName, result.Comments);
}

GetSiteRuleSetApiResultPtr TSwipeClockConnection::GetSiteRuleSet() {
    TLogBlockScope block(Logger(), "TimeWorks: GetSiteRuleSet");
    try {
        // BeginConnection3 comes before the guard because it undoes itself when it fails; after it
        // succeeds the guard clears the session state on every exit.
        BeginConnection3();
        TOnExit close([this] { EndConnection3(); });
        TSoapRequest request;
        pugi::xml_node op = request.SetBodyElement("GetSiteRuleSet", endpoints_.Api12Namespace);
        TSoapRequest::AddText(op, "sessionid", sessionId_);
        pugi::xml_document answer;
        pugi::xml_node response = CallApi12(request, "GetSiteRuleSet", answer);
        // The result is filled and checked before being returned through
        // GetSiteRuleSetApiResultPtr.
        auto result = std::make_unique<GetSiteRuleSetApiResult>();
        ReadGetSiteRuleSetApiResult(ResultElement(response, "GetSiteRuleSet"), *result);
        CheclAPI12Result(*result, "GetSiteRuleSet");
        return result;
    } catch (const EqzException&) {
        Logger().PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}

TXMLDocPtr TSwipeClockConnection::GetUnfinalizedPayroll(TDateTime periodBegin,
                                                        TDateTime periodEnd) {
    TLogBlockScope block(Logger(), "SwipeClock: GetUnfinalizedPayroll");
    try {
        BeginConnection3();
        TOnExit close([this] { EndConnection3(); });
        // Context is logged in the short form while the request carries the SoapDateTime form.
        Logger().LogContextItem("Period begin", ShortDate(periodBegin));
        Logger().LogContextItem("Period end", ShortDate(periodEnd));
        TSoapRequest request;
        pugi::xml_node op =
            request.SetBodyElement("GetUnfinalizedPayroll", endpoints_.Api12Namespace);
        TSoapRequest::AddText(op, "sessionID", sessionId_);
        TSoapRequest::AddText(op, "BeginDate", SoapDateTime(periodBegin));
        TSoapRequest::AddText(op, "EndDate", SoapDateTime(periodEnd));
        GetUnfinalizedPayrollResult result;
        {
            pugi::xml_document answer;
            pugi::xml_node response = CallApi12(request, "GetUnfinalizedPayroll", answer);
            ReadGetUnfinalizedPayrollResult(ResultElement(response, "GetUnfinalizedPayroll"),
                                            result);
        }
        CheclAPI12Result(result, "GetUnfinalizedPayroll");
        // The document is in the response logged just before.
        Logger().LogDebug("GetUnfinalizedPayroll result",
                          Format("%d characters, as in the response above",
                                 static_cast<long long>(result.UnfinalizedPayrollDocument.size())));
        // The document text is moved into the parser, labelled for its error messages.
        return ParsePlusTimeCardsText(std::move(result.UnfinalizedPayrollDocument),
                                      "GetUnfinalizedPayroll result");
    } catch (const EqzException&) {
        Logger().PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}

void TSwipeClockConnection::UpdateEmployeeFields_api12(ISwipeClockEEData& ee,
                                                       const std::vector<FieldToUpdate>& fields,
                                                       const TSwipeClockEEOptions& /*options*/,
                                                       bool addIfNotFound) {
    TLogBlockScope block(Logger(), "TimeWorks: Update Employee Fields (API12)");
    try {
        Logger().LogContextItem("AddIfNotFound", addIfNotFound ? "True" : "False");
        BeginConnection3();
        TOnExit close([this] { EndConnection3(); });
        EmployeeFieldsToUpdate employee;
        employee.FieldsToUpdate = fields;
        // The employee is matched by the trimmed CUSTOM_EMPLOYEE_NUMBER field, sent with the
        // employee code identity field below.
        employee.Identifier = Trim(ee.FieldText("CUSTOM_EMPLOYEE_NUMBER"));
        TSoapRequest request;
        pugi::xml_node op =
            request.SetBodyElement("UpdateEmployeeFields", endpoints_.Api12Namespace);
        TSoapRequest::AddText(op, "sessionID", sessionId_);
        TSoapRequest::AddText(op, "ApplicationID", kApplicationID);
        TSoapRequest::AddText(op, "AddIfNotFound", addIfNotFound ? "true" : "false");
        TSoapRequest::AddText(op, "IdentityField",
                              EmployeeIdentifierFieldName(EmployeeIdentifierField::EMPLOYEECODE));
        pugi::xml_node employees = op.append_child("Employees");
        // The request's secret and SSN lists are passed in so the written fields that hold such
        // values are masked in the logged request.
        WriteEmployeeFieldsToUpdate(employees.append_child("EmployeeFieldsToUpdate"), employee,
                                    request.Secrets(), &request.SSNs());
        // Added after Employees, so it follows them in the operation element.
        TSoapRequest::AddText(op, "OptionalSecondaryIdentityField",
                              SecondaryIdentifierFieldName(SecondaryIdentifierField::NOTUSED));
        pugi::xml_document answer;
        pugi::xml_node response = CallApi12(request, "UpdateEmployeeFields", answer);
        UpdateEmployeeFieldsApiResult result;
        ReadUpdateEmployeeFieldsApiResult(ResultElement(response, "UpdateEmployeeFields"), result);
        CheclAPI12Result(result, "UpdateEmployeeFields");
        Logger().LogDebug("UpdateEmployeeFields FailureReason", result.FailureReason);
        Logger().LogDebug("UpdateEmployeeFields Comments", result.Comments);
    } catch (const EqzException&) {
        Logger().PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}

// Opens a connection of its own for one GetSiteRuleSet call and maps the rule set's glue status to
// a database type; the wait indicator is optional and shown only while the call runs.
TTCDatabaseType GetDatabaseType(const TSwipeClockConnectionParam& param,
                                const ICommonLoggerPtr& logger, IWaitIndicator* wait,
                                const TSwipeClockEndpoints& endpoints) {
    TLogBlockScope block(*logger, "Getting TimeWorks database type");
    try {
        std::optional<TWaitScope> waitScope;
        if (wait) waitScope.emplace(*wait, "Getting data from TimeWorks");
        TSwipeClockConnection connection(param, logger, endpoints);
        GetSiteRuleSetApiResultPtr ruleSet = connection.GetSiteRuleSet();
        return GlueStatusToDatabaseType(ruleSet->GlueStatus);
    } catch (const EqzException&) {
        logger->PassthroughException();
        throw;  // not reached: the logger rethrows
    }
}
