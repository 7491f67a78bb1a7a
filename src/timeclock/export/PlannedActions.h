#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/UserInteraction.h"

// Planned changes to the records of an outside system: what will be created, updated (field by
// field) and deleted. The list knows nothing about the records beyond the words it is made with.

// The stored value of a kind is its position.
enum class TSyncActionKind : int { Create = 0, Update = 1, Delete = 2 };

// "Create", "Update" or "Delete".
std::string SyncActionKindName(TSyncActionKind kind);

// One field that an update will change; the values are kept as compared (untrimmed) and as
// shown to the operator.
struct TChangedFieldRec {
    TChangedFieldRec() = default;
    TChangedFieldRec(std::string fieldName, std::string newValue, std::string oldValue,
                     bool oldValueUnknown = false)
        : FieldName(std::move(fieldName)),
          NewValue(std::move(newValue)),
          OldValue(std::move(oldValue)),
          OldValueUnknown(oldValueUnknown) {}

    std::string FieldName;
    std::string NewValue;
    std::string OldValue;
    // The current value could not be read: the field is sent all the same, and the summary
    // says so instead of showing an old value.
    bool OldValueUnknown = false;
    // What the update writes, for systems written field by field: the target's field name,
    // the value as sent (never shown: it may be private) and its effective date as sent. An
    // empty Target means the update rewrites the whole record.
    std::string Target;
    std::string TargetValue;
    std::string EffectiveDate;

    bool operator==(const TChangedFieldRec&) const = default;
};
using TChangedFieldRecs = std::vector<TChangedFieldRec>;

struct TSyncActionInfo {
    std::string Name;  // the record's key, trimmed
    TSyncActionKind Action = TSyncActionKind::Create;
    TChangedFieldRecs ChangedFields;
    int32_t RecordIndex = -1;  // the existing record the action applies to, -1 for none
};

class ISyncActionsRO {
  public:
    virtual ~ISyncActionsRO() = default;
    // index 0 .. Count() - 1; the item stays owned by the list.
    virtual const TSyncActionInfo& Get(int index) const = 0;
    virtual int Count() const = 0;
    virtual std::string ToText() const = 0;
    // Records left alone on purpose, each with the reason the operator must act on.
    virtual int WarningCount() const = 0;
};

class ISyncActions : public ISyncActionsRO {
  public:
    // Appends an action; the name is trimmed.
    virtual void Add(const std::string& name, TSyncActionKind action,
                     const TChangedFieldRecs& changedFields, int32_t recordIndex) = 0;
    // A record that will not be changed, and why; shown in the summary, never sent.
    virtual void AddWarning(const std::string& name, const std::string& text) = 0;
};

using ISyncActionsROPtr = std::shared_ptr<const ISyncActionsRO>;
using ISyncActionsPtr = std::shared_ptr<ISyncActions>;

// systemName e.g. "TimeWorks", recordKind the singular e.g. "Employee", deleteVerb e.g.
// "marked as terminated" (empty gives "deleted").
ISyncActionsPtr CreateSyncActions(const std::string& systemName, const std::string& recordKind,
                                  const std::string& deleteVerb);

// English plural: "es" after o, s, ch, sh, x; "y" becomes "ies"; otherwise "s".
std::string PluralOf(const std::string& word);

// One line per change: name, old value: "...", new value: "...", joined by "\r\n"; the changes
// whose old value is unknown share one last line, "Sent as well, current value unknown: " and
// name "value" pairs. Values are quoted with \", \\, \r and \n escaped, so that no value can
// break a line.
std::string ChangedFieldRecsToDetailedString(const TChangedFieldRecs& changes);
// A value in double quotes, escaped as above.
std::string QuotedValue(const std::string& value);

// The names of all actions of one kind in list order, joined by ", ".
std::string GetListOfEECodesForAction(const ISyncActionsRO& actions, TSyncActionKind kind);

// Shows the summary and asks the operator to confirm it (OK/Cancel). An empty summary is
// confirmed at once without asking.
bool ConfirmActions(IUserInteraction& interaction, const std::string& summary);
