/*
 * Builds a random payroll company and time clock site from one seed. MakeScenario draws the mode
 * and the export options first. It then adds payroll employees for codes from E00 upward and makes
 * time clock records for those codes and a few beyond them, some copying payroll names, before
 * shuffling the records. Every value comes from one TRandom consumed in a fixed order, so the same
 * seed always yields the same scenario, and inserting or reordering any draw changes every later
 * value for that seed. RecordsJson writes the records as the JSON array the simulator reads.
 */
#include "RandomCompany.h"

#include <cstdio>

#include "common/DateTime.h"
#include "common/TextUtils.h"

namespace export_model {

// Advances the state by a fixed step and mixes the result with shifts, XORs and multiplies, so the
// sequence depends only on the seed; Below, Chance and Pick each consume exactly one call.
uint64_t TRandom::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

namespace {

// Names cover blanks around the text, an empty name, a quote, an ampersand, angle brackets, a tab
// and non-ASCII letters; Name picks from here 97% of the time.
const std::vector<std::string> kNames = {
    "Archer", "Baker", "Cole", "Dunn",     "O'Neil", "Zoë",      "Smith ", " Lee",
    "",       "Ng",    "Kâhu", "Quote\"s", "A&B",    "Tab\tbed", "<tag>",  "Åsa"};
// Names holding control characters, drawn 3% of the time; MakeRecord replaces those with \x01 or
// \x02 by "Plain", so the line break can still reach a record.
const std::vector<std::string> kOddNames = {"Bad\x01Name", "Line\nBreak", "Nul\x02l"};
const std::vector<std::string> kDates = {"2019-03-01", "2020-01-15", "2026-11-01", "2001-12-31"};
// Record start dates include a date-time form and an empty text next to plain dates.
const std::vector<std::string> kRecordDates = {"2019-03-01", "2020-01-15", "2019-03-01T00:00:00",
                                               "2001-12-31", ""};
const std::vector<std::string> kKnownInactive = {"T", "R", "L", "V", "M"};
// Statuses other than a plain A: lower case, empty, padded with a blank, or an unknown letter.
const std::vector<std::string> kOddStatuses = {"a", "", " A", "Q", "A "};
const std::vector<std::string> kShortTexts = {"", "D1", "D2", "x", " D1 ", "Ä9"};
// Rates span zero, a tiny and a very large value and one with six decimals; AddPayrollEmployee may
// also replace a pick with 1e21.
const std::vector<double> kRates = {0, 12.5, 19, 18.5, 15.123456, 0.1, 1e-7, 250000};

// Zero-padded code, e.g. 7 gives E07 and 12 gives E12.
std::string Code(int i) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "E%02d", i);
    return buffer;
}

std::string Name(TRandom& random) {
    return random.Chance(3) ? random.Pick(kOddNames) : random.Pick(kNames);
}

void AddPayrollEmployee(TRandom& random, TScenario& s, const std::string& code) {
    std::string status = "A";
    // Rolls 0–69 keep status A (70%), 70–89 pick a known inactive letter (20%), and 90–99 pick an
    // odd status (10%).
    const int roll = random.Below(100);
    if (roll >= 70 && roll < 90) status = random.Pick(kKnownInactive);
    if (roll >= 90) status = random.Pick(kOddStatuses);
    // One employee in ten gets its code padded with a blank on each side, e.g. " E03 ".
    TFakeEmployee& e = s.Payroll.Add(random.Chance(10) ? " " + code + " " : code, status);
    e.Fields["FIRST_NAME"] = Name(random);
    e.Fields["LAST_NAME"] = Name(random);
    e.Fields["MIDDLE_INITIAL"] = random.Pick(std::vector<std::string>{"", "Q", "R", " "});
    e.Fields["CURRENT_HIRE_DATE"] = random.Chance(10) ? "" : random.Pick(kDates);
    // Only a non-A status can carry the termination date, and 20% of those go without one.
    if (status != "A" && random.Chance(80)) e.Fields["CURRENT_TERMINATION_DATE"] = "2026-10-15";
    if (random.Chance(60))
        e.Fields["SOCIAL_SECURITY_NUMBER"] = random.Chance(50) ? "123-45-6789" : "987654321";
    e.Fields["CUSTOM_DEPARTMENT_NUMBER"] = random.Pick(kShortTexts);
    e.Fields["CUSTOM_BRANCH_NUMBER"] = random.Pick(kShortTexts);
    if (random.Chance(50))
        e.Fields["TIME_CLOCK_NUMBER"] =
            random.Pick(std::vector<std::string>{"", "5" + code, " 77 "});
    if (random.Chance(40)) e.Fields["EMAIL"] = "e" + code + "@example.com";
    // The phone takes the code's digits, e.g. E07 gives 555-0107.
    if (random.Chance(40)) e.Fields["PHONE"] = "555-01" + code.substr(1);
    const std::vector<std::string> additional = {"SC_PASSWORD",    "SC_LOGIN_ID", "SC_SUPERVISOR",
                                                 "TWP_SUPERVISOR", "TWP_HOME1",   "TWP_HOME2"};
    // Each of the six additional-info names is set half the time, to a picked value or, 3% of the
    // time, to a name with control characters.
    for (const std::string& name : additional) {
        if (!random.Chance(50)) continue;
        std::string value =
            random.Pick(std::vector<std::string>{"", "Sam", "pass-word-9", "short", " v "});
        if (random.Chance(3)) value = random.Pick(kOddNames);
        e.Additional[name] = value;
    }
    // Zero to four rates; rate i is dated the first of month 1+i of 2024, so the dates rise from
    // January to April, and one rate in four becomes 1e21.
    const int rates = random.Below(5);
    for (int i = 0; i < rates; ++i) {
        double rate = random.Pick(kRates);
        if (random.Chance(4)) rate = 1e21;
        e.Rates.push_back({rate, random.Pick(kShortTexts), EncodeDate(2024, 1 + i, 1)});
    }
}

// Builds one record numbered number for code; like is the payroll employee with that trimmed code,
// or null when the code has none, and then both names are random.
TRecord MakeRecord(TRandom& random, TScenario& s, const std::string& code, int number,
                   const TFakeEmployee* like) {
    TRecord r;
    // The record number is decimal text here; RecordsJson writes it unquoted.
    r["Employee"] = std::to_string(number);
    // A code with blanks around it is matched trimmed; only an update by record number (the
    // consolidated mode's) can reach such a record, so site mode gets none.
    if (!random.Chance(3))
        r["EmployeeCode"] = s.Consolidated && random.Chance(5) ? code + " " : code;
    // With a payroll match, 70% of records copy its name unchanged and the rest get a random one;
    // a result holding \x01 or \x02 becomes "Plain", but a line break is kept.
    auto copyOr = [&](const char* element, const std::string& payrollValue) {
        r[element] = like && random.Chance(70) ? payrollValue : Name(random);
        if (r[element].find_first_of("\x01\x02") != std::string::npos) r[element] = "Plain";
    };
    // Returns the payroll field's text, or empty when there is no match or the field is absent.
    auto field = [&](const char* column) {
        if (!like) return std::string();
        auto found = like->Fields.find(column);
        return found == like->Fields.end() ? std::string() : found->second;
    };
    copyOr("FirstName", field("FIRST_NAME"));
    copyOr("LastName", field("LAST_NAME"));
    r["MiddleName"] = random.Pick(std::vector<std::string>{"", "Q", "Z"});
    r["Designation"] = random.Pick(std::vector<std::string>{"", "Driver", "Clerk"});
    r["Title"] = random.Pick(std::vector<std::string>{"", "Mr", "Dr"});
    r["SSN"] = random.Pick(std::vector<std::string>{"", "123456789", "111223333"});
    r["Department"] = random.Pick(kShortTexts);
    // In consolidated mode the location is mostly the company code CO1, sometimes padded and
    // lower-cased, and one pick in five is OTHER; site mode uses the short texts.
    r["Location"] =
        s.Consolidated
            ? random.Pick(std::vector<std::string>{"CO1", "CO1", "CO1", " co1 ", "OTHER"})
            : random.Pick(kShortTexts);
    r["Supervisor"] = random.Pick(std::vector<std::string>{"", "Sam", "Sue"});
    r["StartDate"] = random.Pick(kRecordDates);
    if (random.Chance(25))
        r["EndDate"] = random.Pick(std::vector<std::string>{"2026-10-15", "2026-01-01"});
    r["LunchMinutes"] = random.Pick(std::vector<std::string>{"0", "30", "45"});
    r["AutoLunchHours"] = random.Pick(std::vector<std::string>{"0", "0.5", "0.75"});
    for (const char* rate : {"PayRate0", "PayRate1", "PayRate2", "PayRate3"})
        r[rate] = random.Pick(std::vector<std::string>{"0", "12.5", "19", "18.5", "", "19.0000"});
    r["CardNumber1"] = random.Pick(std::vector<std::string>{"", code, "5" + code});
    r["CardNumber2"] = random.Pick(std::vector<std::string>{"", "login", "pass-word-9"});
    r["CardNumber3"] = random.Pick(std::vector<std::string>{"", "C3"});
    r["Password"] = random.Pick(std::vector<std::string>{"", "pass-word-9", "old-secret"});
    r["Home1"] = random.Pick(std::vector<std::string>{"", "J1", "Sam"});
    r["Home2"] = random.Pick(std::vector<std::string>{"", "J2"});
    r["Home3"] = random.Pick(std::vector<std::string>{"", "J3"});
    r["Schedule"] = random.Pick(std::vector<std::string>{"", "DAY", "NIGHT"});
    r["Options"] = random.Pick(std::vector<std::string>{"", "OPT", "A,B"});
    // ExportBlock is absent from 20% of records, so the element is left out of the JSON; when
    // present, it is true one time in five.
    if (random.Chance(80)) r["ExportBlock"] = random.Chance(20) ? "true" : "false";
    return r;
}

void Quote(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

}  // namespace

TScenario MakeScenario(uint64_t seed) {
    TRandom random(seed);
    TScenario s;
    s.Seed = seed;
    s.Consolidated = random.Chance(50);
    s.PlusSite = random.Chance(50);
    s.Payroll.CompanyCode = "CO1";
    TEEExportOptions& o = s.Options;
    o.ExportSSN = random.Chance(50);
    o.ExportRates = random.Chance(50);
    o.ExportBranch = random.Chance(50);
    o.ExportDepartment = random.Chance(50);
    o.AllowClearingOfCardNumber1 = random.Chance(30);
    o.AllowClearingOfSupervisor = random.Chance(30);
    o.AllowClearingOfWebPassword = random.Chance(30);
    o.AllowClearingOfWebLogin = random.Chance(30);
    o.UseTimeClockNumber = random.Chance(40);
    o.UseEeAddInfo = random.Chance(40);
    o.UseEeCode = random.Chance(40);

    // Between 6 and 19 codes; each gets a payroll employee 85% of the time and, independently, a
    // second one with the same code 8% of the time, so a code has zero, one or two.
    const int codes = 6 + random.Below(14);
    for (int i = 0; i < codes; ++i) {
        const std::string code = Code(i);
        if (random.Chance(85)) AddPayrollEmployee(random, s, code);
        if (random.Chance(8)) AddPayrollEmployee(random, s, code);  // a payroll duplicate
    }
    int number = 1;
    // The three codes past the payroll's range never find a match, so their records have no
    // payroll employee.
    for (int i = 0; i < codes + 3; ++i) {
        const std::string code = Code(i);
        const TFakeEmployee* like = nullptr;
        // The last payroll employee whose trimmed number equals the code wins, so with a payroll
        // duplicate the record resembles the later one.
        for (const TFakeEmployee& e : s.Payroll.Employees)
            if (Trim(e.Fields.at("CUSTOM_EMPLOYEE_NUMBER")) == code) like = &e;
        // A matched code gets a record 65% of the time and an unmatched one 40%; 10% of those get
        // a second record with the next number, a time clock duplicate.
        if (!random.Chance(like ? 65 : 40)) continue;
        s.Records.push_back(MakeRecord(random, s, code, number++, like));
        if (random.Chance(10)) s.Records.push_back(MakeRecord(random, s, code, number++, like));
    }
    // The service lists its records in its own order.
    for (size_t i = s.Records.size(); i > 1; --i)
        std::swap(s.Records[i - 1],
                  s.Records[static_cast<size_t>(random.Below(static_cast<int>(i)))]);
    return s;
}

// Names the seed, the mode, the site and both list sizes on one line, which is enough to replay
// the scenario with MakeScenario.
std::string TScenario::Describe() const {
    return Format("seed %llu: %s mode, %s site, %d payroll employees, %d time clock records",
                  static_cast<unsigned long long>(Seed), Consolidated ? "consolidated" : "site",
                  PlusSite ? "TimeWorks Plus" : "classic",
                  static_cast<long long>(Payroll.Employees.size()),
                  static_cast<long long>(Records.size()));
}

// Writes each record's elements in the map's name order; Employee and ExportBlock go out bare as a
// JSON number and a boolean and the rest as strings, e.g. {"Employee":3,"FirstName":"Ann"}; an
// empty list gives [].
std::string RecordsJson(const std::vector<TRecord>& records) {
    std::string out = "[";
    for (size_t i = 0; i < records.size(); ++i) {
        if (i > 0) out += ',';
        out += '{';
        bool first = true;
        for (const auto& [name, value] : records[i]) {
            if (!first) out += ',';
            first = false;
            Quote(out, name);
            out += ':';
            if (name == "Employee")
                out += value;  // the service's record number is an integer
            else if (name == "ExportBlock")
                out += value;  // true / false
            else
                Quote(out, value);
        }
        out += '}';
    }
    return out + "]";
}

}  // namespace export_model
