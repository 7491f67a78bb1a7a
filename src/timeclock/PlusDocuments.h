#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "timeclock/Api12Types.h"
#include "timeclock/XMLDoc.h"

// Readers of the TimeWorks Plus documents: the unfinalized payroll time cards, the rule set
// of a site and the XML configurations its rules carry.

// ---- time cards (UnfinalizedPayrollDocument) ----

// The `TimeCards` element of a time cards document; empty node when the document has no
// document element; an error naming "TimeCards" when the document element lacks it.
pugi::xml_node TimeCardsElement(const TXMLDoc& doc);
// Parses a time cards document keeping its time cards as text, to be read one at a time.
TXMLDocPtr ParsePlusTimeCardsText(std::string&& text, std::string_view what);
// The time cards: the element children of `TimeCards`, read one at a time when the document
// keeps them as text; none when the document has no document element. doc must outlive it.
TXMLChildElements TimeCardItems(const TXMLDoc& doc);

// The first variable of a `Variables` element whose `name` attribute equals name (both trimmed,
// without regard to case); empty node when there is none.
pugi::xml_node FindVar(pugi::xml_node variables, std::string_view name);
bool HasVar(pugi::xml_node variables, std::string_view name);
// The trimmed value of the variable, empty when there is none.
std::string GetVar(pugi::xml_node variables, std::string_view name);

// The value of an employee variable effective at the period end: of the states under the
// employee's required `States` element that hold the variable, the latest whose
// `EffectiveDate` (absent or empty: the earliest date) is not after periodEnd; a later state
// in document order wins a tie. Empty when no state applies.
std::string GetEEVar(pugi::xml_node employee, std::string_view name, TDateTime periodEnd);

// Number held by an attribute (such as "NonOTSeconds"); an absent or non-numeric attribute is
// a conversion error naming it.
double AttributeToFloat(pugi::xml_node node, const char* name);

// ---- site status ----

enum TTCDatabaseType { tcdbClassic = 0, tcdbPlus = 1 };

// "Not", "Testing", "Migrating" -> classic; "Native", "Migrated" -> Plus (trimmed, without
// regard to case); anything else fails with "Unknown GlueStatus: <%s>".
TTCDatabaseType GlueStatusToDatabaseType(const std::string& glueStatus);

// ---- rules ----

inline constexpr const char* kRulePayCodeTranslation = "PayCodeTranslation";
inline constexpr const char* kRulePunchCategories = "PunchCategories";
inline constexpr const char* kRuleClockPrompts = "ClockPrompts";

// The first rule whose trimmed ClassName equals the trimmed name without regard to case;
// nullptr when there is none.
const RuleDefinition* FindRule(const GetSiteRuleSetApiResult& ruleSet, std::string_view name);

// A value bag: the elements of a `Configuration` fragment, each a name and a value.
struct TValueBagItem {
    std::string Name;
    std::string Value;
};
using TValueBag = std::vector<TValueBagItem>;
// Parses the fragment (wrapped into one parent element); a malformed fragment is an error.
TValueBag ReadValueBag(std::string_view configuration);
// The value of the first item whose trimmed name equals the trimmed name (any case); found
// tells whether there was one.
std::string GetValueBagItem(const TValueBag& bag, std::string_view name, bool* found = nullptr);

// One category definition of the "PunchCategories" rule.
struct TPunchCategoryDef {
    std::string BaseCategory;
    std::string OT1Name;
    std::string OT2Name;
};
std::vector<TPunchCategoryDef> ReadPunchCategories(std::string_view xmlConfiguration);

// One prompt of the "ClockPrompts" rule; prompts that are neither labor nor numeric are left
// out.
enum class TClockPromptKind { Labor, Numeric };
struct TClockPrompt {
    TClockPromptKind Kind = TClockPromptKind::Labor;
    std::string PromptAssignment;
    std::string VariableName;
    std::string HeaderName;
};
std::vector<TClockPrompt> ReadClockPrompts(std::string_view xmlConfiguration);
