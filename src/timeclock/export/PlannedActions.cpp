/*
 * Keeps the planned actions and warnings of one export, in the order they were added, and renders
 * them as the operator's summary. ToText writes up to four sections: creates, updates with field
 * details, deletes, and records left alone. Each section appears only when it has entries. The
 * free functions format single pieces: plurals, quoted values, change details, lists of names, and
 * the final OK/Cancel confirmation.
 */
#include "timeclock/export/PlannedActions.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

class TSyncActions : public ISyncActions {
  public:
    TSyncActions(const std::string& systemName, const std::string& recordKind,
                 const std::string& deleteVerb)
        : systemName_(systemName),
          recordKind_(recordKind),
          deleteVerb_(deleteVerb.empty() ? "deleted" : deleteVerb) {
        // Only pre-allocates capacity; more items can still be added.
        items_.reserve(1000);
    }

    const TSyncActionInfo& Get(int index) const override {
        QZ_ASSERT("PlannedActions", index >= 0 && index < Count());
        return items_[static_cast<size_t>(index)];
    }
    int Count() const override { return static_cast<int>(items_.size()); }

    void Add(const std::string& name, TSyncActionKind action,
             const TChangedFieldRecs& changedFields, int32_t recordIndex) override {
        // The change list is stored with the action.
        items_.push_back(TSyncActionInfo{Trim(name), action, changedFields, recordIndex});
    }

    int WarningCount() const override { return static_cast<int>(warnings_.size()); }
    void AddWarning(const std::string& name, const std::string& text) override {
        warnings_.emplace_back(Trim(name), text);
    }

    std::string ToText() const override;

  private:
    std::string systemName_;
    std::string recordKind_;
    std::string deleteVerb_;
    std::vector<TSyncActionInfo> items_;
    std::vector<std::pair<std::string, std::string>> warnings_;
};

std::string TSyncActions::ToText() const {
    // The lower-cased plural used in headings, for example "Employee" becomes "employees".
    const std::string plural = LowerCase(PluralOf(recordKind_));
    std::string text;

    const std::string created = GetListOfEECodesForAction(*this, TSyncActionKind::Create);
    if (!created.empty())
        text += Format("%s records will be CREATED for the following %s: %s\r\n\r\n\r\n",
                       systemName_, plural, created);

    std::string updates;
    // Only update actions are listed here, each with its field lines and separated from the next
    // by a blank line.
    for (const TSyncActionInfo& item : items_) {
        if (item.Action != TSyncActionKind::Update) continue;
        if (!updates.empty()) updates += "\r\n\r\n";
        updates += Format("%s # %s:\r\n%s", recordKind_, item.Name,
                          ChangedFieldRecsToDetailedString(item.ChangedFields));
    }
    if (!updates.empty())
        text += Format("%s records will be UPDATED for the following %s: \r\n\r\n%s\r\n\r\n\r\n",
                       systemName_, plural, updates);

    const std::string deleted = GetListOfEECodesForAction(*this, TSyncActionKind::Delete);
    // The verb is upper-cased for the heading, for example "marked as terminated" becomes "MARKED
    // AS TERMINATED".
    if (!deleted.empty())
        text += Format("%s records will be %s for the following %s: %s\r\n\r\n\r\n", systemName_,
                       UpperCase(deleteVerb_), plural, deleted);

    std::string warnings;
    for (const auto& [name, reason] : warnings_)
        warnings += Format("%s # %s: %s\r\n", recordKind_, name, reason);
    if (!warnings.empty())
        text +=
            Format("WARNING: %s records will NOT be changed for the following %s:\r\n%s\r\n\r\n",
                   systemName_, plural, warnings);
    // Empty when there are no actions and no warnings, and ConfirmActions then confirms without
    // asking.
    return text;
}

}  // namespace

std::string SyncActionKindName(TSyncActionKind kind) {
    switch (kind) {
        case TSyncActionKind::Create:
            return "Create";
        case TSyncActionKind::Update:
            return "Update";
        case TSyncActionKind::Delete:
            return "Delete";
    }
    // Reached only for a value outside the three kinds, such as an int cast to the enum.
    return "Unknown";
}

ISyncActionsPtr CreateSyncActions(const std::string& systemName, const std::string& recordKind,
                                  const std::string& deleteVerb) {
    return std::make_shared<TSyncActions>(systemName, recordKind, deleteVerb);
}

// The tests run on the lower-cased word, but the original casing is kept: "Branch" gives
// "Branches" and "Company" gives "Companies".
std::string PluralOf(const std::string& word) {
    if (word.empty()) return word;
    const std::string lower = LowerCase(word);
    auto endsWith = [&](std::string_view tail) { return FinishesWith(lower, tail, true); };
    if (endsWith("o") || endsWith("s") || endsWith("ch") || endsWith("sh") || endsWith("x"))
        return word + "es";
    if (endsWith("y")) return word.substr(0, word.size() - 1) + "ies";
    return word + "s";
}

// Example: the value a"b becomes "a\"b". A newline becomes the two characters \n, so a value never
// spans lines.
std::string QuotedValue(const std::string& value) {
    std::string text = "\"";
    for (char c : value) {
        switch (c) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            default:
                text += c;
        }
    }
    return text + "\"";
}

// Changes with an unknown old value are gathered apart so that they share one final line, keeping
// their list order. All other changes get one line each, in list order.
std::string ChangedFieldRecsToDetailedString(const TChangedFieldRecs& changes) {
    std::vector<std::string> lines;
    std::vector<std::string> unknown;
    for (const TChangedFieldRec& change : changes) {
        if (change.OldValueUnknown)
            unknown.push_back(change.FieldName + " " + QuotedValue(change.NewValue));
        else
            lines.push_back(Format("%s, old value: %s, new value: %s", change.FieldName,
                                   QuotedValue(change.OldValue), QuotedValue(change.NewValue)));
    }
    // Without a recent time card many fields cannot be compared: one line says what is sent.
    if (!unknown.empty())
        lines.push_back("Sent as well, current value unknown: " + JoinStrings(unknown, ", "));
    return JoinStrings(lines, "\r\n");
}

// Uses only the read-only interface, so it works on any action list. The result is empty when no
// action has the kind.
std::string GetListOfEECodesForAction(const ISyncActionsRO& actions, TSyncActionKind kind) {
    std::string list;
    for (int i = 0; i < actions.Count(); ++i) {
        const TSyncActionInfo& item = actions.Get(i);
        if (item.Action != kind) continue;
        if (!list.empty()) list += ", ";
        list += item.Name;
    }
    return list;
}

bool ConfirmActions(IUserInteraction& interaction, const std::string& summary) {
    // A summary of only whitespace counts as empty and is confirmed without asking.
    if (Trim(summary).empty()) return true;
    return interaction.Ask(TQuestionKind::OkCancel, summary);
}
