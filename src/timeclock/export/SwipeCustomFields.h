#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/DateTime.h"
#include "log/Logger.h"
#include "timeclock/XMLDoc.h"

// The TimeWorks Plus fields of an employee that the employees list does not carry, read from
// the site's unfinalized time cards. One row per employee code; the first card of a code wins.
struct TSwipeCustomFieldsRow {
    std::string EeCode;
    std::string Email;
    bool WebClockEnabled = false;
    bool MobilePunchEnabled = false;
    bool MobileEnabled = false;
    std::string ClockNumbers;
    bool GeoDataEnabled = false;
    std::string Phone;
    std::array<double, 10> PayRate{};
    std::array<std::string, 9> Home;  // Home1 .. Home9
    std::string Department;
    std::array<std::string, 9> Departments;  // Department1 .. Department9
    std::array<std::string, 9> Locations;    // Location1 .. Location9
};

class TSwipeCustomFields {
  public:
    // The row whose code equals code exactly; nullptr when there is none.
    const TSwipeCustomFieldsRow* Find(const std::string& code) const;
    // False (and nothing added) when a row with that code exists already.
    bool Add(TSwipeCustomFieldsRow row);
    int Count() const { return static_cast<int>(rows_.size()); }
    void Clear();

  private:
    std::vector<TSwipeCustomFieldsRow> rows_;
    std::unordered_map<std::string, size_t> byCode_;
};

// Fills the table from a time cards document for the period [periodBegin, periodEnd] (dates):
// cards of employees who left before the period or start after it are skipped. A failing card
// is logged and passed on.
void PutGlueCustomFieldToDS(ICommonLogger& logger, const TXMLDoc& document, TDateTime periodBegin,
                            TDateTime periodEnd, TSwipeCustomFields& table);

// The texts of the children of a "ClockNumbers" element, sorted without regard to case and
// joined by commas; items with blanks, control characters, commas or double quotes are
// double-quoted (inner quotes doubled). Empty when there are none.
std::string GetClockNumbers(pugi::xml_node clockNumbers);

// Comma text of a list of items, quoted as above.
std::string ToCommaText(const std::vector<std::string>& items);
