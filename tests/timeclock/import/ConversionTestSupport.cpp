/*
 * Builds the XML text of time clock documents for tests: classic punches, cards and site card
 * reports, and TimeWorks Plus lines, time cards and the time card list. Each is built from a map
 * of the values a test cares about, laid over fixed defaults. Element text and attribute values go
 * through Escape, while text from other helpers, such as punches inside a card, is pasted in
 * unchanged, so callers nest the helpers' results. Parse turns the final text into a document, and
 * Codes builds a code set.
 */
#include "ConversionTestSupport.h"

#include <utility>

namespace import_testing {

namespace {

// Replaces the four characters &, <, > and double quote with entities, which is enough for element
// text and for attribute values inside double quotes; apostrophes stay as they are.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Element(const std::string& name, const std::string& value) {
    // Only the value is escaped; the element name is used as given.
    return "<" + name + ">" + Escape(value) + "</" + name + ">";
}

// Elements in the given order, each from the values or its default.
std::string Elements(const std::vector<std::pair<std::string, std::string>>& defaults,
                     const TValues& values) {
    std::string out;
    // Walks the defaults, not the values, so elements keep the fixed order and a name missing from
    // the defaults is ignored. The value "<absent>" drops the element altogether: {"Hours",
    // "<absent>"} gives a punch without an Hours element.
    for (const auto& [name, fallback] : defaults) {
        auto it = values.find(name);
        if (it != values.end() && it->second == "<absent>") continue;
        out += Element(name, it == values.end() ? fallback : it->second);
    }
    return out;
}

std::string Attributes(const TValues& values) {
    std::string out;
    // std::map iterates by name, so attributes come out in alphabetical order, each led by a space
    // so they can follow the tag name.
    for (const auto& [name, value] : values) out += " " + name + "=\"" + Escape(value) + "\"";
    return out;
}

std::string Variables(const TValues& variables) {
    // An empty map still gives an empty Variables element.
    std::string out = "<Variables>";
    for (const auto& [name, value] : variables)
        out += "<Variable name=\"" + Escape(name) + "\">" + Escape(value) + "</Variable>";
    return out + "</Variables>";
}

}  // namespace

std::string ClassicPunch(const TValues& values) {
    // The defaults make one 8-hour REG punch on 2026-12-02 from 08:00 to 16:00 at pay rate 15,
    // with no overtime and no pay.
    static const std::vector<std::pair<std::string, std::string>> defaults = {
        {"id", "1"},
        {"PunchDate", "2026-12-02"},
        {"Type", "Times"},
        {"InDT", "2026-12-02T08:00:00"},
        {"InUnrounded", ""},
        {"OutDT", "2026-12-02T16:00:00"},
        {"OutUnrounded", ""},
        {"LunchMinutes", "0"},
        {"Hours", "8"},
        {"NonOTHours", "8"},
        {"OT1Hours", "0"},
        {"OT1Category", "OT1"},
        {"OT1PayRate", "0"},
        {"OT2Hours", "0"},
        {"OT2Category", "OT2"},
        {"OT2PayRate", "0"},
        {"PayRate", "15"},
        {"ApplicablePayRate", "15"},
        {"Category", "REG"},
        {"I", "0"},
        {"J", "0"},
        {"K", "0"},
        {"X", ""},
        {"Y", ""},
        {"Z", ""},
        {"Pay", "0"}};
    return "<Punch>" + Elements(defaults, values) + "</Punch>";
}

std::string ClassicCard(const TValues& employee, const std::vector<std::string>& punches) {
    static const std::vector<std::pair<std::string, std::string>> defaults = {
        {"FullName", "Ann Adams"},
        {"FirstName", "Ann"},
        {"LastName", "Adams"},
        {"SSN", "123456789"},
        {"EmployeeCode", "101"},
        {"HomeDepartment", "100"},
        {"HomeLocation", "01"},
        {"HomeSupervisor", "Sue"},
        {"CardNumber1", ""},
        {"CardNumber2", ""},
        {"CardNumber3", ""},
        {"Home1", ""},
        {"Home2", ""},
        {"Home3", ""},
        {"PayRate0", "0"},
        {"PayRate1", "0"},
        {"PayRate2", "0"},
        {"PayRate3", "0"}};
    // Punches are appended unescaped, in the given order.
    std::string out = "<Card><Employee>" + Elements(defaults, employee) + "</Employee><Punches>";
    for (const auto& punch : punches) out += punch;
    return out + "</Punches></Card>";
}

std::string ClassicSiteCards(const std::string& categories, const std::string& codes,
                             const std::vector<std::string>& cards) {
    // The period 2026-12-01 to 2026-12-14 and site 1 are fixed. Both code lists are escaped into
    // element text, so they are passed as plain text, and PayCodes comes before PayCodeCategories
    // whatever the argument order.
    std::string out =
        "<response><CardReport><BeginDate>2026-12-01</BeginDate><EndDate>2026-12-14</EndDate>"
        "<Site><SiteNumber>1</SiteNumber><ClientTag>T</ClientTag><SiteName>Test site</SiteName>"
        "<UseMinuteRounding>0</UseMinuteRounding><Idefinition>Miles</Idefinition>"
        "<Jdefinition>Tips</Jdefinition><Kdefinition>Pieces</Kdefinition>"
        "<Xdefinition>Job</Xdefinition><Ydefinition>Shift</Ydefinition>"
        "<Zdefinition>Team</Zdefinition>" +
        Element("PayCodes", codes) + Element("PayCodeCategories", categories) +
        "<DateTimeUTC/><DateTimeSiteLocal/></Site><Cards>";
    for (const auto& card : cards) out += card;
    return out + "</Cards></CardReport></response>";
}

std::string PlusLine(const TValues& attributes, const TValues& elements, const TValues& variables) {
    TValues attrs = {{"IsDeleted", "false"},   {"TimeCardLineKind", "Normal"},
                     {"BaseCategory", ""},     {"NonOTSeconds", "0"},
                     {"OT1Seconds", "0"},      {"OT2Seconds", "0"},
                     {"InIsMissing", "false"}, {"OutIsMissing", "false"}};
    // "<absent>" removes a default attribute; any other value replaces a default or adds a new
    // attribute.
    for (const auto& [name, value] : attributes) {
        if (value == "<absent>")
            attrs.erase(name);
        else
            attrs[name] = value;
    }
    std::string out = "<Line" + Attributes(attrs) + ">";
    // Only these four elements are written, in this order and only when given; an empty value
    // gives an empty element, and any other key is ignored.
    for (const char* name : {"ReportingDate", "PostDate", "InDT", "OutDT"}) {
        auto it = elements.find(name);
        if (it != elements.end()) out += Element(name, it->second);
    }
    return out + Variables(variables) + "</Line>";
}

std::string PlusCard(const TValues& attributes, const TValues& dates,
                     const std::vector<TPlusState>& states, const std::vector<std::string>& lines) {
    std::string out = "<TimeCard><Employee" + Attributes(attributes) + ">";
    for (const char* name : {"BeginDate", "EndDate"}) {
        auto it = dates.find(name);
        if (it != dates.end()) out += Element(name, it->second);
    }
    out += "<States>";
    for (const auto& state : states) {
        out += "<State>";
        // A state without an effective date gets no EffectiveDate element.
        if (!state.EffectiveDate.empty()) out += Element("EffectiveDate", state.EffectiveDate);
        out += Variables(state.Variables) + "</State>";
    }
    out += "</States></Employee><Lines>";
    for (const auto& line : lines) out += line;
    return out + "</Lines></TimeCard>";
}

std::string PlusTimeCards(const std::vector<std::string>& cards) {
    std::string out = "<UnfinalizedPayroll><TimeCards>";
    for (const auto& card : cards) out += card;
    return out + "</TimeCards></UnfinalizedPayroll>";
}

TXMLDocPtr Parse(const std::string& text) {
    // "test document" is the name handed to ParseXMLText together with the text.
    return ParseXMLText(text, "test document");
}

TStringSet Codes(std::initializer_list<std::string> codes) {
    TStringSet set;
    for (const auto& code : codes) set.Add(code);
    return set;
}

}  // namespace import_testing
