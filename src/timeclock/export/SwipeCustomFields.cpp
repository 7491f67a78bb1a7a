/*
 * Builds a table of extra per-employee fields from a time cards XML document.
 * PutGlueCustomFieldToDS walks the cards, skips employees outside the period and hands each
 * Employee element to ReadRow. ReadRow fills one TSwipeCustomFieldsRow from attributes, child
 * texts, clock numbers and per-period employee variables. The table keeps its rows in a vector
 * with a code-to-index map, so lookups are by exact code and the first row for a code stays.
 * GetClockNumbers and ToCommaText turn the clock number children into one sorted, comma-joined
 * text.
 */
#include "timeclock/export/SwipeCustomFields.h"

#include <algorithm>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/PlusDocuments.h"

// The pointer points into rows_, and an Add that makes the vector grow may move the rows, so do
// not keep it across an Add.
const TSwipeCustomFieldsRow* TSwipeCustomFields::Find(const std::string& code) const {
    auto found = byCode_.find(code);
    return found == byCode_.end() ? nullptr : &rows_[found->second];
}

// The index stored is the position the row is about to take, so byCode_ and rows_ stay in step.
// For example, with 3 rows the new row is stored under index 3.
bool TSwipeCustomFields::Add(TSwipeCustomFieldsRow row) {
    if (byCode_.count(row.EeCode)) return false;
    byCode_.emplace(row.EeCode, rows_.size());
    rows_.push_back(std::move(row));
    return true;
}

// Both containers are cleared together so that no index in byCode_ outlives its row.
void TSwipeCustomFields::Clear() {
    rows_.clear();
    byCode_.clear();
}

// Items are joined by commas with no spaces. For example, the items A1, B 2 and x"y give A1,"B
// 2","x""y".
std::string ToCommaText(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (i > 0) text += ",";
        // The cast to unsigned char keeps bytes above 127 from comparing below space, so non-ASCII
        // text is not quoted.
        const bool quote = std::any_of(item.begin(), item.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
        });
        text += quote ? "\"" + ReplaceAll(item, "\"", "\"\"") + "\"" : item;
    }
    return text;
}

// Only element children count, so text or comment nodes between them are ignored. The stable sort
// keeps document order for items that compare equal, and a node with no children gives an empty
// text.
std::string GetClockNumbers(pugi::xml_node clockNumbers) {
    std::vector<std::string> items;
    for (pugi::xml_node child : clockNumbers.children())
        if (child.type() == pugi::node_element) items.push_back(NodeText(child));
    std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        return CompareText(a, b) < 0;
    });
    return ToCommaText(items);
}

namespace {

bool ReadYesNo(std::string_view text) {
    return IsTrueText(text);
}

// Reads a date that may carry a time; an empty text is no date.
bool ReadOptionalDate(pugi::xml_node employee, const char* name, TDateTime& date) {
    // DateOf drops any time part, so the period checks compare whole days. On empty text the date
    // argument is left untouched.
    const std::string text = Trim(OptionalChildText(employee, name));
    if (text.empty()) return false;
    date = DateOf(StdDateTimeToDateTime(text));
    return true;
}

// Home, Department and Location variables are numbered 1 to 9 and stored at k-1, while PayRate
// runs 0 to 9 and is stored at k. Every variable is read as of periodEnd.
TSwipeCustomFieldsRow ReadRow(pugi::xml_node employee, const std::string& code,
                              TDateTime periodEnd) {
    auto var = [&](const std::string& name) { return GetEEVar(employee, name, periodEnd); };
    auto childText = [&](const char* name) { return Trim(OptionalChildText(employee, name)); };

    TSwipeCustomFieldsRow row;
    row.EeCode = code;
    row.WebClockEnabled = ReadYesNo(Trim(employee.attribute("WebClockEnabled").value()));
    row.MobileEnabled = ReadYesNo(childText("MobileEnabled"));
    row.MobilePunchEnabled = ReadYesNo(childText("MobilePunchEnabled"));
    row.GeoDataEnabled = ReadYesNo(childText("GeoDataEnabled"));
    row.Email = childText("Email");
    row.Phone = childText("Phone");
    // A failure while reading clock numbers leaves that field empty but keeps the row.
    try {
        row.ClockNumbers = GetClockNumbers(employee.child("ClockNumbers"));
    } catch (const std::exception&) {
        row.ClockNumbers.clear();
    }
    for (int k = 1; k <= 9; ++k) {
        row.Home[k - 1] = var(Format("Home%d", k));
        row.Departments[k - 1] = var(Format("Department%d", k));
        row.Locations[k - 1] = var(Format("Location%d", k));
    }
    row.Department = var("Department");
    for (int k = 0; k <= 9; ++k) {
        double rate = 0;
        // A rate that does not parse is taken as 0, which also undoes anything the failed parse
        // left in rate.
        if (!TryStrToFloat(var(Format("PayRate%d", k)), rate)) rate = 0;
        row.PayRate[k] = rate;
    }
    return row;
}

}  // namespace

// Nothing is read when the document has no root element or the root has no TimeCards child.
void PutGlueCustomFieldToDS(ICommonLogger& logger, const TXMLDoc& document, TDateTime periodBegin,
                            TDateTime periodEnd, TSwipeCustomFields& table) {
    pugi::xml_node root = document.DocumentElement();
    if (!root || !root.child("TimeCards")) return;
    TLogBlockScope block(
        logger, "Getting custom fields from TWP time cards report (GetUnfinalizedPayroll)");
    try {
        const TXMLChildElements cards = TimeCardItems(document);
        // Each card gets its own log block with its code as context, so a failing card is logged
        // under its code and the loop goes on to the next card.
        for (int i = 0; i < cards.Count(); ++i) {
            const TXMLElement item = cards.Item(i);  // read now, dropped after the card
            const pugi::xml_node card = item.Node;
            TLogBlockScope cardBlock(logger, "Converting TimeWorks Plus card to Velmora format");
            try {
                pugi::xml_node employee = RequiredChild(card, "Employee");
                const std::string code = Trim(employee.attribute("EmployeeCode").value());
                logger.LogContextItem("Employee Code", code);

                TDateTime date;
                // Both checks compare by day, so an employee whose end date is the period's first
                // day is still read. The same date variable is reused for BeginDate.
                if (ReadOptionalDate(employee, "EndDate", date) && date < DateOf(periodBegin)) {
                    logger.LogDebug("Employee end date is before period begin date");
                    continue;
                }
                if (ReadOptionalDate(employee, "BeginDate", date) && date > DateOf(periodEnd)) {
                    logger.LogDebug("Employee begin date is after period end date");
                    continue;
                }
                // The date checks run before this duplicate test. A later card for a code already
                // read is skipped here, which is what makes the first card of a code win.
                if (code.empty() || table.Find(code)) continue;
                TSwipeCustomFieldsRow row;
                try {
                    row = ReadRow(employee, code, DateOf(periodEnd));
                } catch (const std::exception&) {
                    continue;  // the row is dropped without a message
                }
                // The result of Add is ignored because the Find above already ensured the code is
                // new.
                table.Add(std::move(row));
            } catch (...) {
                logger.PassthroughException();
            }
        }
    } catch (...) {
        // Failures outside any single card, such as while listing the cards, go to the logger's
        // PassthroughException.
        logger.PassthroughException();
    }
}
