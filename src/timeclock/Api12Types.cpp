/*
 * Converts between pugixml nodes and the API12 data classes. Answer elements are matched by local
 * name, so any namespace prefix the service uses is accepted. The Read functions fill a caller's
 * result object, and each derived reader first fills the ApiResult base members.
 * WriteEmployeeFieldsToUpdate goes the other way: it builds request elements and hands back the
 * nodes whose values must be hidden or shortened in logs.
 */
#include "timeclock/Api12Types.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "timeclock/XMLDoc.h"

namespace {

std::string Text(pugi::xml_node parent, std::string_view name) {
    return NodeText(ChildByLocalName(parent, name));
}

// An absent element yields defaultValue. A present one must convert, so empty or bad text is left
// to XmlTextToBool's error.
bool Bool(pugi::xml_node parent, std::string_view name, bool defaultValue) {
    pugi::xml_node child = ChildByLocalName(parent, name);
    if (!child) return defaultValue;
    return XmlTextToBool(NodeText(child), name);
}

int64_t Int(pugi::xml_node parent, std::string_view name) {
    pugi::xml_node child = ChildByLocalName(parent, name);
    // An absent or blank element reads as 0; any other text must convert.
    if (!child || Trim(NodeText(child)).empty()) return 0;
    return XmlTextToInt(NodeText(child), name);
}

void ReadSelectorState(pugi::xml_node node, EmployeeSelectorState& state) {
    // An empty node leaves the whole selector state at its defaults.
    if (!node) return;
    for (pugi::xml_node c : ChildByLocalName(node, "CustomCriteria").children()) {
        // Skipping non-element children keeps whitespace, comments and text out of the lists.
        if (c.type() != pugi::node_element) continue;
        state.CustomCriteria.push_back(
            {c.attribute("FriendlyName").value(), c.attribute("Joiner").value(),
             c.attribute("Operand").value(), c.attribute("Operator").value(),
             c.attribute("VariableName").value()});
    }
    for (pugi::xml_node e : ChildByLocalName(node, "Employees").children()) {
        if (e.type() != pugi::node_element) continue;
        state.Employees.push_back(Trim(NodeText(e)));
    }
    state.FilterScript = Text(node, "FilterScript");
    state.GroupName = Text(node, "GroupName");
    // Selection is kept as trimmed text, not as a Selections value, so an unknown name cannot fail
    // the read.
    state.Selection = Trim(Text(node, "Selection"));
    state.ExcludeActiveEmployees = node.attribute("ExcludeActiveEmployees").value();
    state.ExcludeInactiveEmployees = node.attribute("ExcludeInactiveEmployees").value();
}

void ReadRuleDefinition(pugi::xml_node node, RuleDefinition& rule) {
    rule.Configuration = Text(node, "Configuration");
    ReadSelectorState(ChildByLocalName(node, "EmpSelectorConfiguration"),
                      rule.EmpSelectorConfiguration);
    rule.XmlConfiguration = Text(node, "XmlConfiguration");
    rule.Description = Text(node, "Description");
    rule.ClassName = node.attribute("ClassName").value();
    std::string revision = node.attribute("ClassRevision").value();
    // A blank or absent ClassRevision reads as 0. Otherwise the 64-bit result is narrowed to int.
    rule.ClassRevision =
        Trim(revision).empty() ? 0 : static_cast<int>(XmlTextToInt(revision, "ClassRevision"));
}

pugi::xml_node AddText(pugi::xml_node parent, const char* name, const std::string& value) {
    pugi::xml_node child = parent.append_child(name);
    child.text().set(value.c_str());
    return child;
}

}  // namespace

std::string_view LocalName(pugi::xml_node node) {
    std::string_view name = node.name();
    size_t colon = name.find(':');
    // For example, "tns:Success" gives "Success", and "Success" is returned unchanged.
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node ChildByLocalName(pugi::xml_node parent, std::string_view localName) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && LocalName(child) == localName) return child;
    return {};
}

const char* SelectionsName(Selections value) {
    switch (value) {
        case Selections::NoEmployees:
            return "NoEmployees";
        case Selections::AllEmployees:
            return "AllEmployees";
        case Selections::SpecificEmployees:
            return "SpecificEmployees";
        case Selections::GroupOfEmployees:
            return "GroupOfEmployees";
        case Selections::CustomCriteria:
            return "CustomCriteria";
        case Selections::FilterScript:
            return "FilterScript";
        case Selections::AllActiveEmployees:
            return "AllActiveEmployees";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

const char* EmployeeIdentifierFieldName(EmployeeIdentifierField value) {
    // Every value other than EMPLOYEECODE maps to "UNIQUEID".
    return value == EmployeeIdentifierField::EMPLOYEECODE ? "EMPLOYEECODE" : "UNIQUEID";
}

const char* SecondaryIdentifierFieldName(SecondaryIdentifierField value) {
    switch (value) {
        case SecondaryIdentifierField::NOTUSED:
            return "NOTUSED";
        case SecondaryIdentifierField::DEPARTMENT:
            return "DEPARTMENT";
        case SecondaryIdentifierField::LOCATION:
            return "LOCATION";
        case SecondaryIdentifierField::SUPERVISOR:
            return "SUPERVISOR";
    }
    return "";
}

void ReadApiResult(pugi::xml_node node, ApiResult& result) {
    result.Comments = Text(node, "Comments");
    result.FailureReason = Text(node, "FailureReason");
    // A missing Success element reads as false, so an answer without it counts as a failure.
    result.Success = Bool(node, "Success", false);
}

void ReadCreateSessionResult(pugi::xml_node node, CreateSessionResult& result) {
    ReadApiResult(node, result);
    result.SessionID = Text(node, "SessionID");
}

void ReadGetUnfinalizedPayrollResult(pugi::xml_node node, GetUnfinalizedPayrollResult& result) {
    ReadApiResult(node, result);
    result.UnfinalizedPayrollDocument = Text(node, "UnfinalizedPayrollDocument");
}

void ReadGetSiteRuleSetApiResult(pugi::xml_node node, GetSiteRuleSetApiResult& result) {
    ReadApiResult(node, result);
    pugi::xml_node ruleSet = ChildByLocalName(node, "ActiveRuleSet");
    // With no ActiveRuleSet or RuleDefinitions, pugixml's empty node has no children, and the rule
    // list stays as it was.
    for (pugi::xml_node rule : ChildByLocalName(ruleSet, "RuleDefinitions").children()) {
        if (rule.type() != pugi::node_element) continue;
        ReadRuleDefinition(rule, result.ActiveRuleSet.RuleDefinitions.emplace_back());
    }
    std::string modified = Trim(Text(node, "ActiveRuleSetLastModifiedUTC"));
    // A blank or absent timestamp leaves ActiveRuleSetLastModifiedUTC at its default instead of
    // failing the conversion.
    if (!modified.empty()) result.ActiveRuleSetLastModifiedUTC = StdDateTimeToDateTime(modified);
    result.ActiveRuleSetRevisionNumber = Int(node, "ActiveRuleSetRevisionNumber");
    result.GlueStatus = Text(node, "GlueStatus");
    result.SiteName = Text(node, "SiteName");
    result.SiteNumber = static_cast<int>(Int(node, "SiteNumber"));
}

void ReadUpdateEmployeeFieldsApiResult(pugi::xml_node node, UpdateEmployeeFieldsApiResult& result) {
    ReadApiResult(node, result);
    for (pugi::xml_node e : ChildByLocalName(node, "ValidationFailuresList").children()) {
        if (e.type() != pugi::node_element) continue;
        // The entry is added before its failures are read, so the list keeps the answer's order.
        EmployeeUpdateFailures& failures = result.ValidationFailuresList.emplace_back();
        for (pugi::xml_node f : ChildByLocalName(e, "FieldValidationFailures").children()) {
            if (f.type() != pugi::node_element) continue;
            failures.FieldValidationFailures.push_back({Text(f, "field"), Text(f, "message")});
        }
        failures.Identifier = Text(e, "Identifier");
    }
}

void WriteEmployeeFieldsToUpdate(pugi::xml_node node, const EmployeeFieldsToUpdate& employee,
                                 std::vector<pugi::xml_node>& secrets,
                                 std::vector<pugi::xml_node>* ssns) {
    // FieldsToUpdate is appended before Identifier and OptionalSecondaryIdentifier, following the
    // element order of the message.
    pugi::xml_node fields = node.append_child("FieldsToUpdate");
    for (const FieldToUpdate& field : employee.FieldsToUpdate) {
        pugi::xml_node f = fields.append_child("FieldToUpdate");
        AddText(f, "EffectiveDate", field.EffectiveDate);
        AddText(f, "FieldName", field.FieldName);
        pugi::xml_node value = AddText(f, "Value", field.Value);
        // The name is trimmed and compared without regard to case, so " password " is also
        // recorded as secret.
        if (SameText(Trim(field.FieldName), "PASSWORD")) secrets.push_back(value);
        // SSN values are collected only when the caller passes a list.
        if (ssns && SameText(Trim(field.FieldName), "SSN")) ssns->push_back(value);
    }
    AddText(node, "Identifier", employee.Identifier);
    AddText(node, "OptionalSecondaryIdentifier", employee.OptionalSecondaryIdentifier);
}
