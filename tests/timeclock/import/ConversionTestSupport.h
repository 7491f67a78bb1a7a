#pragma once

#include <map>
#include <string>
#include <vector>

#include "payroll/EEFilter.h"
#include "timeclock/XMLDoc.h"

namespace import_testing {

// Small documents of the time clock service, built from the values a test cares about.
using TValues = std::map<std::string, std::string>;

// One classic punch: every element of a punch, with the given values over neutral defaults.
std::string ClassicPunch(const TValues& values);
// One classic card: the employee's elements (defaults for the rest) and its punches.
std::string ClassicCard(const TValues& employee, const std::vector<std::string>& punches);
// The site cards document of a site with those pay code lists and cards.
std::string ClassicSiteCards(const std::string& categories, const std::string& codes,
                             const std::vector<std::string>& cards);

struct TPlusState {
    std::string EffectiveDate;  // empty: none
    TValues Variables;
};
// One TimeWorks Plus line: attributes and child elements by name (ReportingDate, PostDate,
// InDT, OutDT), and its variables.
std::string PlusLine(const TValues& attributes, const TValues& elements, const TValues& variables);
// One time card: Employee attributes, optional BeginDate/EndDate, the states, the lines.
std::string PlusCard(const TValues& attributes, const TValues& dates,
                     const std::vector<TPlusState>& states, const std::vector<std::string>& lines);
std::string PlusTimeCards(const std::vector<std::string>& cards);

TXMLDocPtr Parse(const std::string& text);

// A set of codes written as a list.
TStringSet Codes(std::initializer_list<std::string> codes);

}  // namespace import_testing
