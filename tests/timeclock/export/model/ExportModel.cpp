/*
 * Predicts what a synchronizer run should leave in the time clock records and checks an observed
 * run against that prediction. Project starts from the records before the run and the in-memory
 * payroll scenario. It builds the expected content of each record, by record number, and each
 * record to be created, by code, using Standing to decide which payroll employee a code stands
 * for. Each expected element carries a TSame rule, so Mismatch can compare it as text, date,
 * number or flag. CheckRun first uses CheckWrites to test each sent operation against the plan and
 * the payroll. It then compares the after-state with the projection and requires that a second
 * analysis plans nothing.
 */
#include "ExportModel.h"

#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "common/TextUtils.h"

namespace export_model {

namespace {

// ---- values ---------------------------------------------------------------------------------

// How two values of one element are the same: as stored text, as trimmed text, as a date, as a
// number (blank is 0), as a flag (absent is false); Any: whatever the value.
enum class TSame { Exact, Trimmed, Date, Number, Flag, Any };

// Trims, keeps the first ten characters and turns slashes at positions 4 and 7 into dashes, so
// "2026/09/30 08:00" becomes "2026-09-30". Shorter text comes back trimmed and otherwise
// unchanged.
std::string DateOf(const std::string& text) {
    const std::string t = Trim(text);
    if (t.size() < 10) return t;
    std::string date = t.substr(0, 10);
    if (date[4] == '/' && date[7] == '/') date[4] = date[7] = '-';
    return date;
}

// Blank reads as 0, so a blank record value matches "0.0". Unparsable text yields nullopt, and
// Same then never matches, even for two equal strings such as "abc" and "abc".
std::optional<double> NumberOf(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return 0.0;
    double value = 0;
    if (!TryStrToFloat(t, value)) return std::nullopt;
    return value;
}

// Only these three exact spellings are true; "TRUE", " true" and blank are all false.
bool FlagOf(const std::string& text) {
    return text == "true" || text == "1" || text == "True";
}

bool Same(TSame kind, const std::string& a, const std::string& b) {
    switch (kind) {
        case TSame::Exact:
            return a == b;
        case TSame::Trimmed:
            return Trim(a) == Trim(b);
        case TSame::Date:
            return DateOf(a) == DateOf(b);
        case TSame::Number: {
            const auto x = NumberOf(a), y = NumberOf(b);
            // The 1e-9 tolerance lets "19" and "19.0" compare equal.
            return x && y && std::fabs(*x - *y) <= 1e-9;
        }
        case TSame::Flag:
            return FlagOf(a) == FlagOf(b);
        case TSame::Any:
            return true;
    }
    return false;
}

// XML 1.0 cannot carry these, so the service never receives them.
bool Unsendable(const std::string& text) {
    // Any control byte other than tab, line feed or carriage return makes the text unsendable.
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    return false;
}
// A rate of magnitude 1e15 or more counts as unsendable.
bool RateUnsendable(double rate) {
    return std::fabs(rate) >= 1e15;
}

// A missing element reads as empty, so absent and blank compare the same.
std::string Get(const TRecord& r, const char* name) {
    auto found = r.find(name);
    return found == r.end() ? std::string() : found->second;
}

// ---- the payroll side -------------------------------------------------------------------------

const std::set<std::string> kStatusCodes = {"A", "I", "C", "L", "F", "R", "E", "T",
                                            "Y", "V", "S", "D", "P", "M", "Z"};

// Status values outside this set make Standing treat the code as unclear.
std::string Column(const TFakeEmployee& e, const char* name) {
    auto found = e.Fields.find(name);
    return found == e.Fields.end() ? std::string() : found->second;
}
std::optional<std::string> Additional(const TFakeEmployee& e, const char* name) {
    auto found = e.Additional.find(name);
    if (found == e.Additional.end()) return std::nullopt;
    return found->second;
}
std::string AdditionalOrBlank(const TFakeEmployee& e, const char* name) {
    return Additional(e, name).value_or("");
}
// Exactly "A", untrimmed.
bool Active(const TFakeEmployee& e) {
    return Column(e, "CURRENT_TERMINATION_CODE") == "A";
}
// Rates beyond the list read as 0, so four rate slots always exist.
double RateAt(const TFakeEmployee& e, size_t i) {
    return i < e.Rates.size() ? e.Rates[i].Rate : 0;
}

// The payroll employee a code stands for; nullptr when there is none, or when the payroll does
// not say clearly who it is (a status that is no code, several active rows).
const TFakeEmployee* Standing(const TScenario& s, const std::string& code) {
    // Collects every row with the trimmed code, and any row with an unknown status gives nullptr.
    // A single row is returned whether or not it is active. With several rows, two or more active
    // give nullptr, one active row wins, and with none active the first row stands.
    std::vector<const TFakeEmployee*> rows;
    for (const TFakeEmployee& e : s.Payroll.Employees)
        if (Trim(Column(e, "CUSTOM_EMPLOYEE_NUMBER")) == code) rows.push_back(&e);
    if (rows.empty()) return nullptr;
    int active = 0;
    for (const TFakeEmployee* e : rows) {
        if (!kStatusCodes.count(Column(*e, "CURRENT_TERMINATION_CODE"))) return nullptr;
        active += Active(*e) ? 1 : 0;
    }
    if (rows.size() == 1) return rows[0];
    if (active > 1) return nullptr;
    for (const TFakeEmployee* e : rows)
        if (Active(*e)) return e;
    return rows[0];
}

// An unclear or unknown code is never taken as terminated.
bool PayrollSaysTerminated(const TScenario& s, const std::string& code) {
    const TFakeEmployee* e = Standing(s, code);
    return e && !Active(*e);
}

// ---- what a record should hold ------------------------------------------------------------------

struct TExpected {
    // Element name to comparison rule and expected value. Elements not listed are not checked at
    // all.
    std::map<std::string, std::pair<TSame, std::string>> Elements;
    // Set when a value the service cannot receive would be sent; Project then keeps the record
    // unchanged or expects no creation.
    bool Unsendable = false;

    void Set(const std::string& name, TSame kind, const std::string& value) {
        Elements[name] = {kind, value};
    }
};

// The record left as it is, every element exactly.
TExpected Unchanged(const TRecord& r) {
    TExpected x;
    for (const auto& [name, value] : r) x.Set(name, TSame::Exact, value);
    return x;
}

// Keep-unless with the comparison's rule: the payroll value wins when it is not blank (or
// clearing is allowed) and differs.
bool Wins(const std::string& record, const std::string& payroll, bool clearing) {
    return (!Trim(payroll).empty() || clearing) && Trim(record) != Trim(payroll);
}

std::string CardNumber1(const TFakeEmployee& e) {
    const std::string clock = Trim(Column(e, "TIME_CLOCK_NUMBER"));
    return clock.empty() ? Trim(Column(e, "CUSTOM_EMPLOYEE_NUMBER")) : clock;
}
std::string SsnDigits(const TFakeEmployee& e) {
    return Trim(ReplaceAll(Column(e, "SOCIAL_SECURITY_NUMBER"), "-", ""));
}
const char* const kRateElements[] = {"PayRate0", "PayRate1", "PayRate2", "PayRate3"};

// Consolidated: UpdateEmployee rewrites the record; what the comparison finds changed takes the
// payroll value, everything else keeps the record's.
TExpected ConsolidatedUpdate(const TScenario& s, const TRecord& r, const TFakeEmployee& e) {
    const TEEExportOptions& o = s.Options;
    // Starts from the record itself, and take overrides only the elements that differ under their
    // rule.
    TExpected x = Unchanged(r);
    bool changed = false;
    auto take = [&](const char* name, TSame kind, const std::string& value) {
        if (!Same(kind, Get(r, name), value)) {
            x.Set(name, kind, value);
            changed = true;
        }
    };
    take("LastName", TSame::Trimmed, Column(e, "LAST_NAME"));
    take("FirstName", TSame::Trimmed, Column(e, "FIRST_NAME"));
    take("MiddleName", TSame::Trimmed, Column(e, "MIDDLE_INITIAL"));
    if (o.ExportSSN) take("SSN", TSame::Trimmed, SsnDigits(e));
    take("StartDate", TSame::Date, DateOf(Column(e, "CURRENT_HIRE_DATE")));
    // " co1 " against "CO1" differs, so the expected location becomes "CO1".
    take("Location", TSame::Trimmed, s.Payroll.CompanyCode);  // trimmed, case and all
    if (o.ExportRates)
        for (size_t i = 0; i < 4; ++i)
            take(kRateElements[i], TSame::Number, FloatToText(RateAt(e, i)));
    if (o.ExportDepartment)
        take("Department", TSame::Trimmed, Trim(Column(e, "CUSTOM_DEPARTMENT_NUMBER")));
    // Each element paired with its payroll value and its clearing option, and all of them decided
    // by Wins.
    const std::pair<const char*, std::pair<std::string, bool>> kept[] = {
        {"CardNumber1", {CardNumber1(e), o.AllowClearingOfCardNumber1}},
        {"Password", {AdditionalOrBlank(e, "SC_PASSWORD"), o.AllowClearingOfWebPassword}},
        {"CardNumber2", {AdditionalOrBlank(e, "SC_LOGIN_ID"), o.AllowClearingOfWebLogin}},
        {"Supervisor", {AdditionalOrBlank(e, "SC_SUPERVISOR"), o.AllowClearingOfSupervisor}}};
    for (const auto& [name, value] : kept)
        if (Wins(Get(r, name), value.first, value.second)) {
            x.Set(name, TSame::Trimmed, value.first);
            changed = true;
        }
    // Nothing changed means no write, so the record must stay exactly as it was.
    if (!changed) return Unchanged(r);

    // Rewritten: the service stores dates, rates and flags in its own form.
    for (auto& [name, expected] : x.Elements) {
        if (name == "StartDate") expected.first = TSame::Date;
        if (name.rfind("PayRate", 0) == 0 || name == "AutoLunchHours")
            expected.first = TSame::Number;
    }
    // The block flag must survive the rewrite, judged as a flag.
    x.Set("ExportBlock", TSame::Flag, Get(r, "ExportBlock"));
    // Numeric elements are judged by magnitude and all others by their characters.
    for (const auto& [name, expected] : x.Elements) {
        if (expected.first == TSame::Number) {
            const auto n = NumberOf(expected.second);
            if (n && RateUnsendable(*n)) x.Unsendable = true;
        } else if (Unsendable(expected.second)) {
            x.Unsendable = true;
        }
    }
    return x;
}

// A new record must match the payroll exactly, with zero rates when rates are not exported, blanks
// for the listed elements and ExportBlock false.
TExpected ConsolidatedCreate(const TScenario& s, const TFakeEmployee& e, const std::string& code) {
    const TEEExportOptions& o = s.Options;
    TExpected x;
    x.Set("EmployeeCode", TSame::Exact, code);
    x.Set("LastName", TSame::Exact, Column(e, "LAST_NAME"));
    x.Set("FirstName", TSame::Exact, Column(e, "FIRST_NAME"));
    x.Set("MiddleName", TSame::Exact, Column(e, "MIDDLE_INITIAL"));
    x.Set("SSN", TSame::Exact, o.ExportSSN ? SsnDigits(e) : "");
    x.Set("Department", TSame::Exact,
          o.ExportDepartment ? Trim(Column(e, "CUSTOM_DEPARTMENT_NUMBER")) : "");
    x.Set("Location", TSame::Exact, s.Payroll.CompanyCode);
    x.Set("Supervisor", TSame::Exact, AdditionalOrBlank(e, "SC_SUPERVISOR"));
    x.Set("StartDate", TSame::Date, DateOf(Column(e, "CURRENT_HIRE_DATE")));
    for (size_t i = 0; i < 4; ++i)
        x.Set(kRateElements[i], TSame::Number, FloatToText(o.ExportRates ? RateAt(e, i) : 0));
    x.Set("CardNumber1", TSame::Exact, CardNumber1(e));
    x.Set("CardNumber2", TSame::Exact, AdditionalOrBlank(e, "SC_LOGIN_ID"));
    x.Set("Password", TSame::Exact, AdditionalOrBlank(e, "SC_PASSWORD"));
    for (const char* blank :
         {"Designation", "Title", "CardNumber3", "Options", "Home1", "Home2", "Home3", "Schedule"})
        x.Set(blank, TSame::Exact, "");
    x.Set("ExportBlock", TSame::Flag, "false");
    for (const auto& [name, expected] : x.Elements)
        if (Unsendable(expected.second)) x.Unsendable = true;
    // The raw rates are checked, since FloatToText may not keep very large values readable.
    for (size_t i = 0; i < 4 && o.ExportRates; ++i)
        if (RateUnsendable(RateAt(e, i))) x.Unsendable = true;
    return x;
}

// Site mode: the fields of the employees list that the comparison covers before the time card
// report's (the test's sites have no time cards yet).
struct TSiteValues {
    // Only the elements the comparison reads; the rule and the payroll value for each.
    std::map<std::string, std::pair<TSame, std::string>> Compared;  // element -> payroll value
    bool Unsendable = false;
};

TSiteValues SiteValues(const TScenario& s, const TFakeEmployee& e) {
    const TEEExportOptions& o = s.Options;
    TSiteValues v;
    v.Compared["LastName"] = {TSame::Trimmed, Column(e, "LAST_NAME")};
    v.Compared["FirstName"] = {TSame::Trimmed, Column(e, "FIRST_NAME")};
    v.Compared["MiddleName"] = {TSame::Trimmed, Column(e, "MIDDLE_INITIAL")};
    if (o.ExportSSN) v.Compared["SSN"] = {TSame::Trimmed, SsnDigits(e)};
    v.Compared["StartDate"] = {TSame::Date, DateOf(Column(e, "CURRENT_HIRE_DATE"))};
    // An active employee's record must have no end date.
    v.Compared["EndDate"] = {TSame::Date, ""};
    if (o.ExportBranch)
        v.Compared["Location"] = {TSame::Trimmed, Trim(Column(e, "CUSTOM_BRANCH_NUMBER"))};
    for (const auto& [name, value] : v.Compared)
        if (Unsendable(value.second)) v.Unsendable = true;
    // Sent as well, with values the comparison may not see.
    for (const char* name : {"TWP_SUPERVISOR", "TWP_HOME1", "TWP_HOME2"})
        if (Unsendable(AdditionalOrBlank(e, name))) v.Unsendable = true;
    // Up to ten rates are checked, and only when rates are exported.
    for (size_t i = 0; i < e.Rates.size() && i < 10 && o.ExportRates; ++i)
        if (RateUnsendable(e.Rates[i].Rate)) v.Unsendable = true;
    return v;
}

// Nullopt when the field is absent, or when it is blank and clearing is not allowed. Only then
// does the supervisor stay out of the expectation.
std::optional<std::string> SiteSupervisor(const TScenario& s, const TFakeEmployee& e) {
    const auto value = Additional(e, "TWP_SUPERVISOR");
    if (!value || (Trim(*value).empty() && !s.Options.AllowClearingOfSupervisor))
        return std::nullopt;
    return *value;
}

// The record changes only if a compared element or the supervisor differs. Otherwise it must stay
// exactly as it was.
TExpected SiteUpdate(const TScenario& s, const TRecord& r, const TFakeEmployee& e) {
    const TSiteValues v = SiteValues(s, e);
    TExpected x = Unchanged(r);
    bool changed = false;
    for (const auto& [name, value] : v.Compared)
        if (!Same(value.first, Get(r, name.c_str()), value.second)) {
            x.Set(name, value.first, value.second);
            changed = true;
        }
    if (const auto supervisor = SiteSupervisor(s, e);
        supervisor && Trim(*supervisor) != Trim(Get(r, "Supervisor"))) {
        x.Set("Supervisor", TSame::Trimmed, *supervisor);
        changed = true;
    }
    if (!changed) return Unchanged(r);
    // Fields whose current value the comparison could not read are sent too.
    for (const char* name :
         {"PayRate0", "PayRate1", "PayRate2", "PayRate3", "Department", "Home1", "Home2", "Home3"})
        x.Set(name, TSame::Any, "");
    x.Unsendable = v.Unsendable;
    return x;
}

// A new site record must hold the compared payroll values, plus the supervisor when SiteSupervisor
// allows it.
TExpected SiteCreate(const TScenario& s, const TFakeEmployee& e, const std::string& code) {
    const TSiteValues v = SiteValues(s, e);
    TExpected x;
    x.Set("EmployeeCode", TSame::Exact, code);
    for (const auto& [name, value] : v.Compared) x.Set(name, value.first, value.second);
    if (const auto supervisor = SiteSupervisor(s, e))
        x.Set("Supervisor", TSame::Trimmed, *supervisor);
    x.Unsendable = v.Unsendable;
    return x;
}

// ---- the projection --------------------------------------------------------------------------

struct TProjection {
    std::map<std::string, TExpected> ByNumber;  // record number -> expected record
    std::map<std::string, TExpected> Created;   // code -> expected new record
};

// Every record first expects to stay unchanged. In consolidated mode, records at another location
// are set aside, and their codes are kept so that no payroll employee with such a code is expected
// to be created. Records without an EmployeeCode join neither group.
TProjection Project(const TScenario& s, const std::vector<TRecord>& before,
                    const std::string& today) {
    TProjection p;
    std::vector<const TRecord*> ours;
    std::set<std::string> otherCompanies;
    for (const TRecord& r : before) {
        p.ByNumber[Get(r, "Employee")] = Unchanged(r);
        if (s.Consolidated && !SameText(Trim(Get(r, "Location")), s.Payroll.CompanyCode)) {
            if (r.count("EmployeeCode")) otherCompanies.insert(Trim(Get(r, "EmployeeCode")));
            continue;
        }
        if (r.count("EmployeeCode")) ours.push_back(&r);
    }
    // Active means a blank EndDate.
    std::map<std::string, std::vector<const TRecord*>> active, inactive;
    for (const TRecord* r : ours) {
        const std::string code = Trim(Get(*r, "EmployeeCode"));
        (Trim(Get(*r, "EndDate")).empty() ? active : inactive)[code].push_back(r);
    }
    std::set<std::string> codes;
    for (const TRecord* r : ours) codes.insert(Trim(Get(*r, "EmployeeCode")));

    for (const std::string& code : codes) {
        const TFakeEmployee* e = Standing(s, code);
        // An unclear payroll employee, or several active records for one code, leaves every record
        // of that code unchanged.
        if (!e || active[code].size() > 1) continue;  // nothing is changed for this code
        // The active record is preferred; otherwise the first inactive one is used.
        const TRecord& r = active[code].empty() ? *inactive[code].front() : *active[code].front();
        TExpected x = Unchanged(r);
        if (Active(*e)) {
            x = s.Consolidated ? ConsolidatedUpdate(s, r, *e) : SiteUpdate(s, r, *e);
        } else if (!s.Consolidated) {
            const std::string terminated = DateOf(Column(*e, "CURRENT_TERMINATION_DATE"));
            if (!active[code].empty())
                x.Set("EndDate", TSame::Date, terminated.empty() ? today : terminated);
            else if (!terminated.empty() && DateOf(Get(r, "EndDate")) != terminated)
                x.Set("EndDate", TSame::Date, terminated);
        }
        // An unsendable expectation is dropped, so the record stays expected as it was.
        if (!x.Unsendable) p.ByNumber[Get(r, "Employee")] = x;
    }
    std::set<std::string> payrollCodes;
    for (const TFakeEmployee& e : s.Payroll.Employees)
        payrollCodes.insert(Trim(Column(e, "CUSTOM_EMPLOYEE_NUMBER")));
    // Only active, clearly standing employees with a non-blank code are candidates. They must also
    // have no record of their own and must not belong to another company.
    for (const std::string& code : payrollCodes) {
        const TFakeEmployee* e = Standing(s, code);
        if (code.empty() || !e || !Active(*e) || codes.count(code) || otherCompanies.count(code))
            continue;
        TExpected x = s.Consolidated ? ConsolidatedCreate(s, *e, code) : SiteCreate(s, *e, code);
        if (!x.Unsendable) p.Created[code] = x;
    }
    return p;
}

// Lists every element whose value differs under its rule, as "name is X, expected Y"; an empty
// string means a match.
std::string Mismatch(const TExpected& x, const TRecord& actual) {
    std::string text;
    for (const auto& [name, expected] : x.Elements) {
        const std::string value = Get(actual, name.c_str());
        if (!Same(expected.first, value, expected.second))
            text += Format(" %s is \"%s\", expected \"%s\";", name, value, expected.second);
    }
    return text;
}

// ---- write parameters -------------------------------------------------------------------------

struct TParam {
    const char* Name;
    const char* Element;
    TSame Kind;
    // Also filters the plan's changed fields: only changes with this label can cover a difference.
    const char* Label;  // the plan's label of a change to it; nullptr: never planned
    bool Private;       // the plan shows it masked
};

// Every parameter that UpdateEmployee sends, with the record element it overwrites and the rule
// for judging a real change.
const TParam kUpdateParams[] = {
    {"employeeCode", "EmployeeCode", TSame::Exact, nullptr, false},
    {"lastName", "LastName", TSame::Exact, "Last name", false},
    {"firstName", "FirstName", TSame::Exact, "First name", false},
    {"middleName", "MiddleName", TSame::Exact, "Middle initial", false},
    {"designation", "Designation", TSame::Exact, nullptr, false},
    {"title", "Title", TSame::Exact, nullptr, false},
    {"ssn", "SSN", TSame::Exact, "SSN", true},
    {"dept", "Department", TSame::Exact, "Department", false},
    {"location", "Location", TSame::Exact, "Location (company)", false},
    {"supervisor", "Supervisor", TSame::Exact, "Supervisor", false},
    {"startDate", "StartDate", TSame::Date, "Start date", false},
    {"lunch", "LunchMinutes", TSame::Number, nullptr, false},
    {"lunchHours", "AutoLunchHours", TSame::Number, nullptr, false},
    {"payRate0", "PayRate0", TSame::Number, "Default payrate", false},
    {"payRate1", "PayRate1", TSame::Number, "Payrate 1", false},
    {"payRate2", "PayRate2", TSame::Number, "Payrate 2", false},
    {"payRate3", "PayRate3", TSame::Number, "Payrate 3", false},
    {"cardnum1", "CardNumber1", TSame::Exact, "Card number 1", false},
    {"cardNum2", "CardNumber2", TSame::Exact, "Card number 2 (web login)", false},
    {"cardNum3", "CardNumber3", TSame::Exact, nullptr, false},
    {"password", "Password", TSame::Exact, "Password", true},
    {"options", "Options", TSame::Exact, nullptr, false},
    {"home1", "Home1", TSame::Exact, nullptr, false},
    {"home2", "Home2", TSame::Exact, nullptr, false},
    {"home3", "Home3", TSame::Exact, nullptr, false},
    {"schedule", "Schedule", TSame::Exact, nullptr, false},
    {"exportBlock", "ExportBlock", TSame::Flag, nullptr, false},
};

// Matches on kind and on the code after trimming; returns the first such action, or nullptr when
// there is no plan.
const TSyncActionInfo* Planned(const ISyncActionsRO* plan, TSyncActionKind kind,
                               const std::string& code) {
    for (int i = 0; plan && i < plan->Count(); ++i)
        if (plan->Get(i).Action == kind && plan->Get(i).Name == Trim(code)) return &plan->Get(i);
    return nullptr;
}

// Each UpdateEmployee parameter that differs from the record must be planned, and, unless private,
// must match the planned value. Adds and removals must be planned, and a removal needs a
// terminated employee and a site database. Each UpdateEmployeeFields call must be planned, and
// setting an EndDate needs a terminated employee.
void CheckWrites(const TScenario& s, const TObservedRun& run, std::vector<std::string>& broken) {
    std::map<std::string, const TRecord*> byNumber;
    for (const TRecord& r : run.Before) byNumber[Get(r, "Employee")] = &r;
    for (size_t i = 0; i < run.Changes.Size(); ++i) {
        const TJson& change = run.Changes[i];
        const std::string operation = change["operation"].Text();
        const TJson& params = change["params"];
        if (operation == "UpdateEmployee") {
            const std::string number = params["employee"].Text();
            const TRecord* r = byNumber.count(number) ? byNumber[number] : nullptr;
            if (!r) {
                broken.push_back("UpdateEmployee of record " + number + ", which did not exist");
                continue;
            }
            const TSyncActionInfo* action =
                Planned(run.Plan, TSyncActionKind::Update, Get(*r, "EmployeeCode"));
            for (const TParam& param : kUpdateParams) {
                std::string sent = params[param.Name].Text();
                std::string old = Get(*r, param.Element);
                // A blank old number reads as 0, so sending "0.0" over a blank is not a change.
                if (param.Kind == TSame::Number && Trim(old).empty()) old = "0";
                if (Same(param.Kind, sent, old)) continue;
                const TChangedFieldRec* planned = nullptr;
                // Without a matching action, the loop runs over an empty temporary list and
                // nothing counts as planned.
                for (const TChangedFieldRec& c :
                     action ? action->ChangedFields : TChangedFieldRecs())
                    if (param.Label && c.FieldName == param.Label) planned = &c;
                if (!planned)
                    broken.push_back(Format(
                        "UpdateEmployee of %s sends %s \"%s\" over \"%s\", a change the plan does "
                        "not list",
                        Get(*r, "EmployeeCode"), param.Name, param.Private ? "(private)" : sent,
                        param.Private ? "(private)" : old));
                else if (!param.Private && !Same(param.Kind, sent, planned->NewValue))
                    broken.push_back(
                        Format("UpdateEmployee of %s sends %s \"%s\" while the plan shows \"%s\"",
                               Get(*r, "EmployeeCode"), param.Name, sent, planned->NewValue));
            }
        } else if (operation == "AddEmployee") {
            if (!Planned(run.Plan, TSyncActionKind::Create, params["employeeCode"].Text()))
                broken.push_back("AddEmployee of " + params["employeeCode"].Text() +
                                 " was not planned");
        } else if (operation == "RemoveEmployee") {
            const std::string code = params["employeeCode"].Text();
            if (s.Consolidated)
                broken.push_back("RemoveEmployee of " + code + " in a consolidated database");
            if (!Planned(run.Plan, TSyncActionKind::Delete, code))
                broken.push_back("RemoveEmployee of " + code + " was not planned");
            if (!PayrollSaysTerminated(s, code))
                broken.push_back("RemoveEmployee of " + code +
                                 ", whom the payroll does not say is terminated");
        } else if (operation == "UpdateEmployeeFields") {
            const std::string code = params["Identifier"].Text();
            const bool create = params["AddIfNotFound"].Bool();
            const TSyncActionInfo* action =
                Planned(run.Plan, create ? TSyncActionKind::Create : TSyncActionKind::Update, code);
            if (!action) {
                broken.push_back("UpdateEmployeeFields of " + code + " was not planned");
                continue;
            }
            // Creations are checked against the model's after-state, not field by field here.
            if (create) continue;
            const TJson& fields = params["Fields"];
            for (size_t f = 0; f < fields.Size(); ++f) {
                const std::string name = fields[f]["FieldName"].Text();
                const std::string value = fields[f]["Value"].Text();
                bool planned = false;
                for (const TChangedFieldRec& c : action->ChangedFields)
                    planned = planned || (SameText(c.Target, name) && c.TargetValue == value);
                if (!planned)
                    broken.push_back(Format(
                        "UpdateEmployeeFields of %s sends %s, a change the plan does not list",
                        code, name));
                if (SameText(name, "EndDate") && !Trim(value).empty() &&
                    !PayrollSaysTerminated(s, code))
                    broken.push_back("UpdateEmployeeFields ends " + code +
                                     ", whom the payroll does not say is terminated");
            }
        }
    }
}

}  // namespace

// Returns one line per broken rule; an empty result means the run matched the model.
std::vector<std::string> CheckRun(const TScenario& s, const TObservedRun& run) {
    std::vector<std::string> broken;
    CheckWrites(s, run, broken);

    const TProjection projection = Project(s, run.Before, run.Today);
    std::map<std::string, const TRecord*> after;
    std::map<std::string, std::vector<const TRecord*>> newByCode;
    std::set<std::string> beforeNumbers;
    for (const TRecord& r : run.Before) beforeNumbers.insert(Get(r, "Employee"));
    for (const TRecord& r : run.After) {
        after[Get(r, "Employee")] = &r;
        if (!beforeNumbers.count(Get(r, "Employee")))
            newByCode[Trim(Get(r, "EmployeeCode"))].push_back(&r);
    }
    for (const TRecord& r : run.Before) {
        const std::string number = Get(r, "Employee");
        const std::string code = Get(r, "EmployeeCode");
        if (!after.count(number)) {
            broken.push_back("record " + number + " (" + code + ") is gone");
            continue;
        }
        // Project enters every before-record, so the lookup by number cannot miss.
        const std::string mismatch = Mismatch(projection.ByNumber.at(number), *after[number]);
        if (!mismatch.empty()) broken.push_back("record " + number + " (" + code + "):" + mismatch);
        // No active record ends unless the payroll says the employee is terminated.
        if (Trim(Get(r, "EndDate")).empty() && !Trim(Get(*after[number], "EndDate")).empty() &&
            !PayrollSaysTerminated(s, Trim(code)))
            broken.push_back("record " + number + " (" + code +
                             ") was terminated, the payroll does not say so");
    }
    for (const auto& [code, expected] : projection.Created) {
        auto found = newByCode.find(code);
        // Each expected creation needs exactly one new record with that code; zero or two both
        // fail.
        if (found == newByCode.end() || found->second.size() != 1) {
            broken.push_back("employee " + code + " was not created once");
            continue;
        }
        const std::string mismatch = Mismatch(expected, *found->second.front());
        if (!mismatch.empty()) broken.push_back("new record " + code + ":" + mismatch);
    }
    // Any new record whose code the model does not expect is reported.
    for (const auto& [code, records] : newByCode)
        if (!projection.Created.count(code))
            broken.push_back("record for " + code + " was created, the model creates none");

    // After apply, a second analysis must find nothing left to do.
    if (run.SecondPlan && run.SecondPlan->Count() > 0)
        broken.push_back("the second run plans " + std::to_string(run.SecondPlan->Count()) +
                         " actions:\n" + run.SecondPlan->ToText());
    return broken;
}

}  // namespace export_model
