/*
 * Checks how a list of planned sync actions becomes the text an operator reads, how confirmation
 * is asked, and how sync statistics are summarised. CreateSyncActions takes the system name, the
 * record kind and the verb for deletions. Add records create, update and delete entries in call
 * order, and AddWarning keeps warnings apart from Count. ToText prints the created, updated and
 * deleted sections in that order, then warnings, each section ending in three line breaks, and
 * prints nothing for an empty list. ConfirmActions asks the operator only when that text has
 * content.
 */
#include <gtest/gtest.h>

#include "support/ScriptedInteraction.h"
#include "timeclock/export/PlannedActions.h"
#include "timeclock/export/SyncStat.h"

namespace {

// The name " 1002 " is trimmed. Each update change is given as field, new value, old value: {"Last
// name", "Smyth", "Smith"} prints old "Smith" and new "Smyth". The deletion verb "marked as
// terminated" appears upper-cased in its section heading.
TEST(PlannedActionsTest, EmployeeSummaryWithAllThreeSections) {
    ISyncActionsPtr actions = CreateSyncActions("TimeWorks", "Employee", "marked as terminated");
    actions->Add(" 1002 ", TSyncActionKind::Create, {}, -1);
    actions->Add("1001", TSyncActionKind::Update, {{"Last name", "Smyth", "Smith"}}, 0);
    actions->Add("1003", TSyncActionKind::Delete, {}, -1);

    EXPECT_EQ(actions->ToText(),
              "TimeWorks records will be CREATED for the following employees: 1002\r\n\r\n\r\n"
              "TimeWorks records will be UPDATED for the following employees: \r\n\r\n"
              "Employee # 1001:\r\nLast name, old value: \"Smith\", new value: \"Smyth\""
              "\r\n\r\n\r\n"
              "TimeWorks records will be MARKED AS TERMINATED for the following employees: "
              "1003\r\n\r\n\r\n");
    // Entries stay in the order they were added, whichever section prints them: index 0 is the
    // create, and index 1 is the update with record index 0.
    ASSERT_EQ(actions->Count(), 3);
    EXPECT_EQ(actions->Get(0).Name, "1002");
    EXPECT_EQ(actions->Get(1).RecordIndex, 0);
}

// Within the update section each employee block ends in one blank line, and the last block also
// gets the section's closing breaks. Empty values print as "", and spaces inside a value are kept.
TEST(PlannedActionsTest, UpdatesOnlyAreSeparatedByOneBlankLineAndShowEmptyValues) {
    ISyncActionsPtr actions = CreateSyncActions("TimeWorks", "Employee", "");
    actions->Add("7", TSyncActionKind::Update, {{"Supervisor", "", "Boss"}, {"Email", " a@b ", ""}},
                 3);
    actions->Add("8", TSyncActionKind::Update, {{"Phone", "1", "2"}}, 4);
    EXPECT_EQ(actions->ToText(),
              "TimeWorks records will be UPDATED for the following employees: \r\n\r\n"
              "Employee # 7:\r\n"
              "Supervisor, old value: \"Boss\", new value: \"\"\r\n"
              "Email, old value: \"\", new value: \" a@b \"\r\n\r\n"
              "Employee # 8:\r\nPhone, old value: \"2\", new value: \"1\"\r\n\r\n\r\n");
}

// A change whose fourth member is true has an unknown current value. Such fields leave the old/new
// lines and are gathered, comma-separated, on one "Sent as well" line with the value sent.
// Backslashes, quotes and CR/LF in values are escaped, so A\B prints as A\\B.
TEST(PlannedActionsTest, UnknownOldValuesAndWarningsAreShown) {
    ISyncActionsPtr actions = CreateSyncActions("TimeWorks", "Employee", "marked as terminated");
    actions->Add("7", TSyncActionKind::Update,
                 {{"Last name", "Say \"hi\"\r\nthere", "A\\B"},
                  {"Email", "e@x", "", true},
                  {"Phone", "5", "", true}},
                 3);
    // Warning names are trimmed like action names, and a warning does not count as an action.
    actions->AddWarning(" 9 ", "code taken");
    EXPECT_EQ(actions->Count(), 1);
    EXPECT_EQ(actions->WarningCount(), 1);
    EXPECT_EQ(actions->ToText(),
              "TimeWorks records will be UPDATED for the following employees: \r\n\r\n"
              "Employee # 7:\r\n"
              // A quote or a line break in a value cannot break the line.
              "Last name, old value: \"A\\\\B\", new value: \"Say \\\"hi\\\"\\r\\nthere\"\r\n"
              "Sent as well, current value unknown: Email \"e@x\", Phone \"5\"\r\n\r\n\r\n"
              "WARNING: TimeWorks records will NOT be changed for the following employees:\r\n"
              "Employee # 9: code taken\r\n\r\n\r\n");
}

TEST(PlannedActionsTest, EmptyDeleteVerbAndListsAndPlurals) {
    // An empty list renders as an empty string, with no headings.
    ISyncActionsPtr empty = CreateSyncActions("S", "Company", "");
    EXPECT_EQ(empty->ToText(), "");

    // An empty deletion verb falls back to DELETED. Several names in one section are joined with
    // ", ", and the record kind is pluralised in lower case.
    ISyncActionsPtr actions = CreateSyncActions("Sys", "Company", "");
    actions->Add("a", TSyncActionKind::Delete, {}, -1);
    actions->Add("b", TSyncActionKind::Delete, {}, -1);
    EXPECT_EQ(actions->ToText(),
              "Sys records will be DELETED for the following companies: a, b\r\n\r\n\r\n");

    // The plural rules checked here: a consonant plus y becomes ies, words ending in x, s, o, ch
    // or sh take es, and other words take s.
    const std::pair<const char*, const char*> plurals[] = {
        {"Employee", "Employees"}, {"Company", "Companies"}, {"Box", "Boxes"},   {"Bus", "Buses"},
        {"Potato", "Potatoes"},    {"Batch", "Batches"},     {"Wish", "Wishes"}, {"Card", "Cards"}};
    for (const auto& [word, plural] : plurals) EXPECT_EQ(PluralOf(word), plural) << word;
}

TEST(PlannedActionsTest, ConfirmationAsksOnlyForNonEmptySummaries) {
    testing_support::TScriptedInteraction operatorScript;
    // Text that is only whitespace counts as nothing to confirm, so the result is true and no
    // question is asked.
    EXPECT_TRUE(ConfirmActions(operatorScript, " \r\n"));
    EXPECT_TRUE(operatorScript.Questions.empty());

    // Each queued answer serves one question, and a false answer makes ConfirmActions return
    // false. Both calls ask a question, and the first one is checked to be an OK/Cancel question.
    operatorScript.QueueAnswer(false, "CREATED");
    EXPECT_FALSE(ConfirmActions(operatorScript, "X records will be CREATED ..."));
    operatorScript.QueueAnswer(true);
    EXPECT_TRUE(ConfirmActions(operatorScript, "anything"));
    ASSERT_EQ(operatorScript.QuestionKinds.size(), 2u);
    EXPECT_EQ(operatorScript.QuestionKinds[0], TQuestionKind::OkCancel);
}

TEST(SyncStatTest, SummaryTexts) {
    // TSyncStat is listed here as created, modified, deleted, errors, as the cases show: {2, 3, 0,
    // 1} reads 1 error, 2 created, 3 modified. With no errors the run is completed; with errors
    // and some changes it is partially completed; with errors alone it failed. Zero counts are
    // left out, errors come first, and a count of one is singular.
    struct Case {
        TSyncStat Stat;
        const char* Text;
    } cases[] = {
        {{0, 0, 0, 0}, "completed: all records were already up to date"},
        {{2, 3, 0, 1}, "partially completed: 1 error, 2 created, 3 modified"},
        {{0, 0, 0, 2}, "failed: 2 errors"},
        {{0, 0, 4, 0}, "completed: 4 deleted"},
        {{1, 1, 1, 0}, "completed: 1 created, 1 modified, 1 deleted"},
        {{0, 0, 1, 3}, "partially completed: 3 errors, 1 deleted"},
    };
    for (const Case& c : cases) EXPECT_EQ(SyncStatToString(c.Stat), c.Text);
}

}  // namespace
