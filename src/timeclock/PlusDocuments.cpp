/*
 * Reads the TimeWorks Plus documents. Time cards are parsed lazily and walked one item at a time
 * through TimeCardItems. Variables are looked up by trimmed, case-insensitive name, and an
 * employee variable is picked by its effective date against the period end. A rule set is searched
 * by class name, and its Configuration and XmlConfiguration texts are parsed into value bags,
 * punch categories and clock prompts.
 */
#include "timeclock/PlusDocuments.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"

pugi::xml_node TimeCardsElement(const TXMLDoc& doc) {
    pugi::xml_node root = doc.DocumentElement();
    if (!root) return {};
    // A present root without TimeCards is an error, while an empty document yields an empty node.
    return RequiredChild(root, "TimeCards");
}

TXMLDocPtr ParsePlusTimeCardsText(std::string&& text, std::string_view what) {
    // The lines are counted on the way: the conversion sizes its output by them.
    return ParseXMLItemsLazily(std::move(text), what, {"*", "TimeCards"}, "Line");
}

TXMLChildElements TimeCardItems(const TXMLDoc& doc) {
    return TXMLChildElements(&doc, TimeCardsElement(doc));
}

pugi::xml_node FindVar(pugi::xml_node variables, std::string_view name) {
    std::string_view wanted = TrimmedView(name);
    for (pugi::xml_node child = variables.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (SameText(TrimmedView(child.attribute("name").value()), wanted)) return child;
    }
    return {};
}

bool HasVar(pugi::xml_node variables, std::string_view name) {
    return !FindVar(variables, name).empty();
}

std::string GetVar(pugi::xml_node variables, std::string_view name) {
    std::string text = NodeText(FindVar(variables, name));
    std::string_view trimmed = TrimmedView(text);
    // The trimmed view is copied only when trimming removed something; otherwise the original
    // string is returned.
    return trimmed.size() == text.size() ? text : std::string(trimmed);
}

std::string GetEEVar(pugi::xml_node employee, std::string_view name, TDateTime periodEnd) {
    std::string result;
    TDateTime bestDate;
    pugi::xml_node states = RequiredChild(employee, "States");
    for (pugi::xml_node state = states.first_child(); state; state = state.next_sibling()) {
        if (state.type() != pugi::node_element) continue;
        pugi::xml_node variable = FindVar(RequiredChild(state, "Variables"), name);
        if (!variable) continue;
        std::string dateText = Trim(OptionalChildText(state, "EffectiveDate"));
        // A missing or blank date becomes the default TDateTime, the same value bestDate starts
        // with, so such a state can still be chosen.
        TDateTime date = dateText.empty() ? TDateTime() : StdDateToDate(dateText);
        // The >= makes a later state win a tie, and states dated after periodEnd are skipped. For
        // example, with states dated 1 Jan and 1 Mar and periodEnd 15 Feb, the 1 Jan value is
        // returned.
        if (date >= bestDate && date <= periodEnd) {
            result = Trim(NodeText(variable));
            bestDate = date;
        }
    }
    return result;
}

double AttributeToFloat(pugi::xml_node node, const char* name) {
    pugi::xml_attribute attr = node.attribute(name);
    if (!attr)
        throw EqzException(Format("XML attribute \"%s\" not found in \"%s\"", name, node.name()));
    return XmlTextToFloat(attr.value(), name);
}

TTCDatabaseType GlueStatusToDatabaseType(const std::string& glueStatus) {
    std::string status = Trim(glueStatus);
    for (const char* classic : {"Not", "Testing", "Migrating"})
        if (SameText(status, classic)) return tcdbClassic;
    for (const char* plus : {"Native", "Migrated"})
        if (SameText(status, plus)) return tcdbPlus;
    // The message shows the untrimmed text as received.
    throw EqzException(Format("Unknown GlueStatus: <%s>", glueStatus));
}

const RuleDefinition* FindRule(const GetSiteRuleSetApiResult& ruleSet, std::string_view name) {
    std::string wanted = Trim(name);
    for (const RuleDefinition& rule : ruleSet.ActiveRuleSet.RuleDefinitions)
        if (SameText(Trim(rule.ClassName), wanted)) return &rule;
    return nullptr;
}

TValueBag ReadValueBag(std::string_view configuration) {
    // A fragment may hold several top-level elements, which no XML document allows, so it is
    // wrapped in one parent element before parsing.
    std::string wrapped = "<whatever>";
    wrapped.append(configuration);
    wrapped += "</whatever>";
    TXMLDocPtr doc = ParseXMLText(std::move(wrapped), "rule configuration");
    TValueBag bag;
    for (pugi::xml_node item : doc->DocumentElement().children()) {
        if (item.type() != pugi::node_element) continue;
        // An item without a name attribute gets an empty name.
        bag.push_back({item.attribute("name").value(), NodeText(item)});
    }
    return bag;
}

std::string GetValueBagItem(const TValueBag& bag, std::string_view name, bool* found) {
    std::string wanted = Trim(name);
    for (const TValueBagItem& item : bag) {
        if (SameText(Trim(item.Name), wanted)) {
            if (found) *found = true;
            return item.Value;
        }
    }
    if (found) *found = false;
    return {};
}

std::vector<TPunchCategoryDef> ReadPunchCategories(std::string_view xmlConfiguration) {
    std::vector<TPunchCategoryDef> result;
    // Unlike ReadValueBag, this text is parsed as is, so it must be a complete document with one
    // root element.
    TXMLDocPtr doc = ParseXMLText(xmlConfiguration, "punch categories configuration");
    for (pugi::xml_node item : doc->DocumentElement().children()) {
        if (item.type() != pugi::node_element) continue;
        result.push_back({Trim(item.attribute("BaseCategory").value()),
                          Trim(item.attribute("OT1Name").value()),
                          Trim(item.attribute("OT2Name").value())});
    }
    return result;
}

std::vector<TClockPrompt> ReadClockPrompts(std::string_view xmlConfiguration) {
    std::vector<TClockPrompt> result;
    TXMLDocPtr doc = ParseXMLText(xmlConfiguration, "clock prompts configuration");
    for (pugi::xml_node item : doc->DocumentElement().children()) {
        if (item.type() != pugi::node_element) continue;
        TClockPrompt prompt;
        prompt.PromptAssignment = Trim(OptionalChildText(item, "PromptAssignment"));
        prompt.VariableName = Trim(OptionalChildText(item, "VariableName"));
        prompt.HeaderName = Trim(OptionalChildText(item, "HeaderName"));
        const std::string& a = prompt.PromptAssignment;
        // These comparisons are exact and case-sensitive on the trimmed assignment.
        if (a == "Labor" || a == "X" || a == "Y" || a == "Z")
            prompt.Kind = TClockPromptKind::Labor;
        else if (a == "Numeric" || a == "I" || a == "J" || a == "K")
            prompt.Kind = TClockPromptKind::Numeric;
        else
            continue;
        result.push_back(std::move(prompt));
    }
    return result;
}
