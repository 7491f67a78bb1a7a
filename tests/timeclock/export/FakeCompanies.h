/*
 * Builds in-memory payroll companies and option sets for the export tests. Person adds an employee
 * through TFakePayroll::Add and fills the name, hire and termination columns. ConsolidatedCompany
 * and SiteCompany then give single employees departments, branches, card numbers, rates and
 * additional fields. Both install a Filter that returns false for anyone whose POSITION_STATUS is
 * "X". Each builder returns its payroll by value, so a test can change its copy freely.
 */
#pragma once

// The payroll companies of the time clock simulator's export sites, held in memory.
#include "FakePayroll.h"
#include "timeclock/export/EEExportOptions.h"

namespace export_test {

// Returns a reference into payroll.Employees, which stays valid only until the next Add, since Add
// pushes onto that vector.
inline TFakeEmployee& Person(TFakePayroll& payroll, const std::string& code,
                             const std::string& first, const std::string& last,
                             const std::string& hired, const std::string& terminationCode = "A",
                             const std::string& terminated = "") {
    TFakeEmployee& e = payroll.Add(code, terminationCode);
    e.Fields["FIRST_NAME"] = first;
    e.Fields["LAST_NAME"] = last;
    e.Fields["CURRENT_HIRE_DATE"] = hired;
    // FieldDate reads an empty termination date back as a default TDateTime.
    e.Fields["CURRENT_TERMINATION_DATE"] = terminated;
    return e;
}

// The consolidated company CO1 of site 5005.
inline TFakePayroll ConsolidatedCompany() {
    TFakePayroll p;
    p.CompanyCode = "CO1";
    // The pointer is re-aimed after every Person call and used only before the next one, for the
    // reason given at Person.
    TFakeEmployee* e = &Person(p, "100", "Amy", "Archer", "2019-03-01");
    e->Fields["CUSTOM_DEPARTMENT_NUMBER"] = "D1";
    e->Rates = {{18.5, "", TDateTime()}};
    e = &Person(p, "101", "Ben", "Bakerman", "2018-01-15");
    e->Fields["CUSTOM_DEPARTMENT_NUMBER"] = "D1";
    e->Fields["TIME_CLOCK_NUMBER"] = "101";
    e->Rates = {{19, "", TDateTime()}};
    e->Additional = {{"SC_PASSWORD", "new-pass-101"}, {"SC_LOGIN_ID", "bbaker"}};
    Person(p, "103", "Cal", "Gone", "2017-05-05", "T", "2026-10-15");
    Person(p, "104", "Dee", "Left", "2017-05-05", "T", "2026-02-01");
    e = &Person(p, "105", "Nina", "Neu", "2026-11-01");
    e->Fields["CUSTOM_DEPARTMENT_NUMBER"] = "D2";
    e->Fields["TIME_CLOCK_NUMBER"] = "5105";
    // With two rates, Rates() reports {20, 21.25, 0, 0}.
    e->Rates = {{20, "", TDateTime()}, {21.25, "", TDateTime()}};
    e->Additional = {{"SC_SUPERVISOR", "Sam"}, {"SC_PASSWORD", "pw105-long"}};
    e = &Person(p, "106", "Rita", "Rejected", "2026-11-01");
    // The Filter below returns false for this employee.
    e->Fields["POSITION_STATUS"] = "X";
    Person(p, "107", "Gil", "Badrate", "2020-02-02");
    // FieldDate hands this blank hire date to the synchronizer as a default TDateTime.
    Person(p, "900", "Oscar", "Other", "");
    p.Filter = [](const TFakeEmployee& e) {
        auto found = e.Fields.find("POSITION_STATUS");
        return found == e.Fields.end() || found->second != "X";
    };
    return p;
}

// Turns on rates and departments only; every other option keeps its default.
inline TEEExportOptions RatesAndDepartments() {
    TEEExportOptions options;
    options.ExportRates = options.ExportDepartment = true;
    return options;
}

// The company that owns site 6006.
inline TFakePayroll SiteCompany() {
    TFakePayroll p;
    // Every site employee is hired 2020-01-01 and placed on branch B1 unless changed afterwards.
    auto add = [&](const std::string& code, const std::string& first, const std::string& last,
                   const std::string& terminationCode = "A",
                   const std::string& terminated = "") -> TFakeEmployee& {
        TFakeEmployee& e = Person(p, code, first, last, "2020-01-01", terminationCode, terminated);
        e.Fields["CUSTOM_BRANCH_NUMBER"] = "B1";
        return e;
    };
    TFakeEmployee* e = &add("200", "Alice", "Able");
    e->Fields["EMAIL"] = "alice@x";
    e->Fields["PHONE"] = "555-0200";
    e->Additional = {{"TWP_SUPERVISOR", "Sue"}, {"TWP_HOME1", "H1"}};
    e = &add("201", "Bob", "Baker");
    e->Fields["EMAIL"] = "new@x";
    e->Fields["PHONE"] = "555-0201";
    e->Additional = {{"TWP_HOME1", "H1"}, {"TWP_ESSPASSWORD", "ess-201-pw"}};
    add("202", "Carl", "Cole", "T", "2026-10-31");
    add("203", "Dina", "Dunn", "T", "2026-10-31");
    add("204", "Eve", "Eng", "T", "2026-10-31");
    add("205", "Finn", "Fox");
    add("206", "Gus", "Gray", "T", "2026-02-01");
    add("207", "Hana", "Hill");
    add("208", "Hal", "One");
    // Terminated and also refused by the Filter.
    add("209", "Jo", "Jett", "T", "2026-03-01").Fields["POSITION_STATUS"] = "X";
    add("210", "Lou", "Rejected").Fields["POSITION_STATUS"] = "X";
    add("211", "Kim", "Kent");
    // Employee 300 is added twice with identical fields, and LocateEE finds only the first of the
    // two.
    for (int copy = 0; copy < 2; ++copy) {
        e = &add("300", "Pat", "New");
        e->Fields["CUSTOM_BRANCH_NUMBER"] = "B2";
        e->Fields["EMAIL"] = "pat@x";
        e->Additional = {{"TWP_ESSPASSWORD", "ess-300-pw"}};
    }
    add("301", "Quinn", "Newer");
    add("302", "Rex", "Retired", "T", "2026-01-31");
    p.Filter = [](const TFakeEmployee& e) {
        auto found = e.Fields.find("POSITION_STATUS");
        return found == e.Fields.end() || found->second != "X";
    };
    return p;
}

inline TEEExportOptions BranchOnly() {
    TEEExportOptions options;
    options.ExportBranch = true;
    return options;
}

}  // namespace export_test
