// The time clock simulator is as strict as the service about the calls that change employees:
// a write whose parameters are missing, out of order or malformed is refused and changes
// nothing. Requests are written by hand here, since the connection never sends such calls.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ExportSimSupport.h"
#include "common/Exceptions.h"
#include "payroll/HttpsTransport.h"

namespace {

using export_test::TTimeClockSim;
using TParams = std::vector<std::pair<std::string, std::string>>;

// In SOAPAction the employee service namespace is joined to the operation with a slash, while the
// api12 namespace is joined directly.
const char* kEmployeeNs = "https://secure.swipeclock.com/scci";
const char* kApi12Ns = "http://www.swipeclock.com/pg/api12/";

// A complete AddEmployee parameter list in the order the simulator expects. Each case changes one
// thing in it.
TParams AddEmployeeParams() {
    TParams p = {{"employeeCode", "880"},
                 {"lastName", "Lee"},
                 {"firstName", "Lou"},
                 {"middleName", ""},
                 {"designation", ""},
                 {"title", ""},
                 {"ssn", ""},
                 {"dept", ""},
                 {"location", "C8"},
                 {"supervisor", ""},
                 {"startDate", "2026/11/20"},
                 {"lunch", "0"},
                 {"lunchHours", "0"},
                 {"payRate0", "0.0"},
                 {"payRate1", "0.0"},
                 {"payRate2", "0.0"},
                 {"payRate3", "0.0"},
                 {"cardnum1", "880"},
                 {"cardNum2", ""},
                 {"cardNum3", ""},
                 {"password", ""},
                 {"options", ""},
                 {"home1", ""},
                 {"home2", ""},
                 {"home3", ""},
                 {"schedule", ""},
                 {"exportBlock", "0"}};
    return p;
}

TParams UpdateEmployeeParams() {
    // UpdateEmployee takes the same list with code 800 and the employee record number placed
    // second, right after employeeCode.
    TParams p = AddEmployeeParams();
    p[0].second = "800";
    p.insert(p.begin() + 1, {"employee", "80"});
    return p;
}

std::string Elements(const TParams& params) {
    std::string xml;
    // Values go in as given, so a case can send whatever text the simulator must judge.
    for (const auto& [name, value] : params) xml += "<" + name + ">" + value + "</" + name + ">";
    return xml;
}

std::string Envelope(const std::string& header, const std::string& body) {
    // api12 calls pass an empty header here; employee service calls pass the AuthHeader.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header>" +
           header + "</soap:Header><soap:Body>" + body + "</soap:Body></soap:Envelope>";
}

// One FieldsToUpdate entry; order lets a case put the elements out of order.
std::string Field(const std::string& name, const std::string& value,
                  const std::string& date = "2026/11/20", bool outOfOrder = false) {
    // By default the elements come in the order EffectiveDate, FieldName, Value; outOfOrder swaps
    // the first two.
    const std::string effective = "<EffectiveDate>" + date + "</EffectiveDate>";
    const std::string fieldName = "<FieldName>" + name + "</FieldName>";
    return "<FieldToUpdate>" + (outOfOrder ? fieldName + effective : effective + fieldName) +
           "<Value>" + value + "</Value></FieldToUpdate>";
}

std::string UpdateFieldsBody(const std::string& fields, const std::string& identifier = "700") {
    // The employee is looked up by its code (EMPLOYEECODE), 700 by default, and AddIfNotFound is
    // false.
    return std::string("<UpdateEmployeeFields xmlns=\"") + kApi12Ns +
           "\"><sessionID>any</sessionID><ApplicationID>VelTimeWorks</ApplicationID>"
           "<AddIfNotFound>false</AddIfNotFound><IdentityField>EMPLOYEECODE</IdentityField>"
           "<Employees><EmployeeFieldsToUpdate><FieldsToUpdate>" +
           fields + "</FieldsToUpdate><Identifier>" + identifier +
           "</Identifier><OptionalSecondaryIdentifier/></EmployeeFieldsToUpdate></Employees>"
           "<OptionalSecondaryIdentityField>NOTUSED</OptionalSecondaryIdentityField>"
           "</UpdateEmployeeFields>";
}

// Api12 picks the URL, the header and the SOAPAction form used for the request.
struct TCall {
    const char* Name;
    bool Api12;
    std::string Operation;
    std::string Body;     // the operation element
    const char* Refusal;  // part of the reason the simulator gives
};

std::string EmployeeCall(const std::string& operation, const TParams& params) {
    return "<" + operation + " xmlns=\"" + kEmployeeNs + "\">" + Elements(params) + "</" +
           operation + ">";
}

TParams With(TParams params, const std::string& name, const std::string& value) {
    // Every parameter with that name gets the value; a name not in the list leaves the list
    // unchanged.
    for (auto& param : params)
        if (param.first == name) param.second = value;
    return params;
}

TParams Without(TParams params, const std::string& name) {
    // Removes every parameter with that name, which leaves a gap in the expected sequence.
    std::erase_if(params, [&](const auto& param) { return param.first == name; });
    return params;
}

TEST(SimulatorWriteCallsTest, MalformedWritesAreRefusedAndChangeNothing) {
    TTimeClockSim sim("plan_sites.json");
    TParams swapped = AddEmployeeParams();
    // Swaps lastName and firstName, so every parameter is present but two are out of order.
    std::swap(swapped[1], swapped[2]);
    // The refusals checked here: a blank code counts as missing, field names clash regardless of
    // case (HOME1 and Home1), flags must be True or False, and an empty integer or date is
    // malformed rather than absent.
    const TCall calls[] = {
        {"names out of order", false, "AddEmployee", EmployeeCall("AddEmployee", swapped),
         "AddEmployee: parameters"},
        {"a parameter missing", false, "AddEmployee",
         EmployeeCall("AddEmployee", Without(AddEmployeeParams(), "exportBlock")),
         "AddEmployee: parameters"},
        {"integer malformed", false, "AddEmployee",
         EmployeeCall("AddEmployee", With(AddEmployeeParams(), "lunch", "half")),
         "Parameter lunch: 'half' is not an integer"},
        {"date in another form", false, "AddEmployee",
         EmployeeCall("AddEmployee", With(AddEmployeeParams(), "startDate", "2026-11-20")),
         "Parameter startDate: '2026-11-20' is not a yyyy/mm/dd date"},
        {"decimal with an exponent", false, "AddEmployee",
         EmployeeCall("AddEmployee", With(AddEmployeeParams(), "payRate0", "1e3")),
         "Parameter payRate0: '1e3' is not a decimal"},
        {"update without a record number", false, "UpdateEmployee",
         EmployeeCall("UpdateEmployee", With(UpdateEmployeeParams(), "employee", "")),
         "Parameter employee: '' is not an integer"},
        {"update without a code", false, "UpdateEmployee",
         EmployeeCall("UpdateEmployee", With(UpdateEmployeeParams(), "employeeCode", " ")),
         "Employee code is required"},
        {"removal without a date", false, "RemoveEmployee",
         EmployeeCall("RemoveEmployee", {{"employeeCode", "800"}, {"delDate", ""}}),
         "Parameter delDate: '' is not a yyyy/mm/dd date"},
        {"field date malformed", true, "UpdateEmployeeFields",
         UpdateFieldsBody(Field("StartDate", "11/20/2026")),
         "Parameter StartDate: '11/20/2026' is not a yyyy/mm/dd date"},
        {"rate malformed", true, "UpdateEmployeeFields",
         UpdateFieldsBody(Field("PAYRATE0", "12,5")), "Field PAYRATE0: '12,5' is not a decimal"},
        {"flag not in the service's form", true, "UpdateEmployeeFields",
         UpdateFieldsBody(Field("WEBCLOCKENABLED", "Y")),
         "Field WEBCLOCKENABLED: 'Y' is not True or False"},
        {"field given twice", true, "UpdateEmployeeFields",
         UpdateFieldsBody(Field("HOME1", "a") + Field("Home1", "b")),
         "FieldsToUpdate: field Home1 is given twice"},
        {"field elements out of order", true, "UpdateEmployeeFields",
         UpdateFieldsBody(Field("HOME1", "a", "2026/11/20", true)),
         "FieldToUpdate: elements ['FieldName', 'EffectiveDate', 'Value'] out of order"},
        {"no identifier", true, "UpdateEmployeeFields", UpdateFieldsBody(Field("HOME1", "a"), " "),
         "EmployeeFieldsToUpdate: Identifier is empty"},
    };
    // Credentials of the consolidated site 8008, the same as PlanConsolidatedSite in
    // PlanSupport.h; only employee service calls carry them.
    const std::string auth = std::string("<AuthHeader xmlns=\"") + kEmployeeNs +
                             "\"><userName>cons.api</userName><password>Cons-Secret-8</password>"
                             "<site>8008</site></AuthHeader>";
    // Endpoints are read from the simulator on every post. The api12 URL goes with an empty
    // header, and the employee service URL goes with the AuthHeader.
    auto post = [&](bool api12, const std::string& operation, const std::string& body) {
        THttpsRequest request;
        const TSwipeClockEndpoints endpoints = sim.Endpoints();
        request.Url = api12 ? endpoints.Api12Url : endpoints.EmployeeServiceUrl;
        request.CertificateFile = endpoints.CertificateFile;
        request.Body = Envelope(api12 ? "" : auth, body);
        request.Headers = {
            "Content-Type: text/xml; charset=utf-8",
            "SOAPAction: \"" +
                (api12 ? kApi12Ns + operation : std::string(kEmployeeNs) + "/" + operation) + "\"",
            "X-Associated-Partner: Velmora"};
        // A refused call surfaces here as an EqzException.
        HttpsPost(request);
    };
    for (const TCall& call : calls) {
        SCOPED_TRACE(call.Name);
        // Reset clears what earlier cases left, so each case must produce exactly one refusal and
        // no change of its own.
        sim.Process().Reset();
        EXPECT_THROW(post(call.Api12, call.Operation, call.Body), EqzException);
        // The control channel lists the refusals since the last reset as a JSON array under
        // "refused".
        const TJson refused = TJson::Parse(sim.Process().Control("refused"))["refused"];
        ASSERT_EQ(refused.Size(), 1u);
        EXPECT_NE(refused[0].Text().find(call.Refusal), std::string::npos) << refused[0].Text();
        // A refused write must leave the simulator's recorded changes empty.
        EXPECT_EQ(sim.Changes().Size(), 0u);
    }

    // The same requests well formed are accepted.
    sim.Process().Reset();
    // The unaltered lists are accepted: one AddEmployee and one UpdateEmployee make two changes
    // and no refusal.
    post(false, "AddEmployee", EmployeeCall("AddEmployee", AddEmployeeParams()));
    post(false, "UpdateEmployee", EmployeeCall("UpdateEmployee", UpdateEmployeeParams()));
    EXPECT_EQ(sim.Changes().Size(), 2u);
    EXPECT_EQ(sim.Process().Control("refused"), R"({"refused": []})");
}

}  // namespace
