#pragma once

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "common/DateTime.h"

// The data classes of the API12 service, with the element names and order of its messages.
// Values marked "attribute" travel as XML attributes of the class's element.

class ApiResult {
  public:
    virtual ~ApiResult() = default;
    std::string Comments;
    std::string FailureReason;
    bool Success = false;
};

class CreateSessionResult : public ApiResult {
  public:
    std::string SessionID;
};

class GetUnfinalizedPayrollResult : public ApiResult {
  public:
    std::string UnfinalizedPayrollDocument;  // an XML document as text
};

enum class Selections {
    NoEmployees,
    AllEmployees,
    SpecificEmployees,
    GroupOfEmployees,
    CustomCriteria,
    FilterScript,
    AllActiveEmployees
};

struct EmployeeSelectorCustomCriterion {  // all attributes
    std::string FriendlyName, Joiner, Operand, Operator, VariableName;
};

// The system never uses a rule's employee selector, so its values are kept as the service
// wrote them: a selection or an employee number this system does not know must not fail the
// reading of the rule set.
struct EmployeeSelectorState {
    std::vector<EmployeeSelectorCustomCriterion> CustomCriteria;
    std::vector<std::string> Employees;  // 64-bit employee numbers, as text
    std::string FilterScript;
    std::string GroupName;
    std::string Selection;                 // one of Selections' names, as text
    std::string ExcludeActiveEmployees;    // attribute, boolean as text
    std::string ExcludeInactiveEmployees;  // attribute, boolean as text
};

struct RuleDefinition {
    std::string Configuration;  // a value bag fragment
    EmployeeSelectorState EmpSelectorConfiguration;
    // EnableOnOrAfterDate: a `Date` without members; not kept.
    std::string XmlConfiguration;  // an XML document
    std::string Description;
    std::string ClassName;  // attribute
    int ClassRevision = 0;  // attribute
};

struct RuleSet {
    std::vector<RuleDefinition> RuleDefinitions;
};

class GetSiteRuleSetApiResult : public ApiResult {
  public:
    RuleSet ActiveRuleSet;
    TDateTime ActiveRuleSetLastModifiedUTC;
    int64_t ActiveRuleSetRevisionNumber = 0;
    std::string GlueStatus;
    std::string SiteName;
    int SiteNumber = 0;
};
using GetSiteRuleSetApiResultPtr = std::unique_ptr<GetSiteRuleSetApiResult>;

struct FieldToUpdate {
    std::string EffectiveDate;
    std::string FieldName;
    std::string Value;
};

struct EmployeeFieldsToUpdate {
    std::vector<FieldToUpdate> FieldsToUpdate;
    std::string Identifier;
    std::string OptionalSecondaryIdentifier;
};

enum class EmployeeIdentifierField { EMPLOYEECODE, UNIQUEID };
enum class SecondaryIdentifierField { NOTUSED, DEPARTMENT, LOCATION, SUPERVISOR };

struct ValidationFailure {
    std::string field;
    std::string message;
};

struct EmployeeUpdateFailures {
    std::vector<ValidationFailure> FieldValidationFailures;
    std::string Identifier;
};

class UpdateEmployeeFieldsApiResult : public ApiResult {
  public:
    std::vector<EmployeeUpdateFailures> ValidationFailuresList;
};

const char* SelectionsName(Selections value);
const char* EmployeeIdentifierFieldName(EmployeeIdentifierField value);
const char* SecondaryIdentifierFieldName(SecondaryIdentifierField value);

// Readers of the result elements (`<Operation>Result`) of an API12 answer. Members that the
// answer leaves out keep their defaults; a member whose text does not convert is an error.
void ReadApiResult(pugi::xml_node node, ApiResult& result);
void ReadCreateSessionResult(pugi::xml_node node, CreateSessionResult& result);
void ReadGetUnfinalizedPayrollResult(pugi::xml_node node, GetUnfinalizedPayrollResult& result);
void ReadGetSiteRuleSetApiResult(pugi::xml_node node, GetSiteRuleSetApiResult& result);
void ReadUpdateEmployeeFieldsApiResult(pugi::xml_node node, UpdateEmployeeFieldsApiResult& result);

// Writes one `EmployeeFieldsToUpdate` as child elements of node (namespace from the parent).
// The `Value` element of a "PASSWORD" field is added to secrets (masked in logs), that of an
// "SSN" field to ssns (logged with its last four digits).
void WriteEmployeeFieldsToUpdate(pugi::xml_node node, const EmployeeFieldsToUpdate& employee,
                                 std::vector<pugi::xml_node>& secrets,
                                 std::vector<pugi::xml_node>* ssns = nullptr);

// The child element of a given local name (any namespace prefix); empty when absent.
pugi::xml_node ChildByLocalName(pugi::xml_node parent, std::string_view localName);
std::string_view LocalName(pugi::xml_node node);
