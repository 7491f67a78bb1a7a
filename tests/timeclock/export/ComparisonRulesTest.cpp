/*
 * Checks the field comparison rules that append changed-field records of the form {field, new
 * value, old value}. The text rule takes the old value before the new one, trims both and keeps
 * case. The not-empty variant also needs permission before a blank new value can clear. The
 * additional-field rule acts only on a present field. The float rule takes the new value first,
 * ignores tiny differences and writes the shortest text.
 */
#include <gtest/gtest.h>

#include "timeclock/export/ComparisonRules.h"

namespace {

using Recs = TChangedFieldRecs;

TEST(ComparisonRulesTest, TextRules) {
    Recs r;
    CheckIfChanged(r, "A", " x ", "x");  // equal once trimmed
    CheckIfChanged(r, "B", "x", "X");    // case matters
    CheckIfChanged(r, "C", " old ", "new ");
    EXPECT_EQ(r, (Recs{{"B", "X", "x"}, {"C", "new ", " old "}}));

    r.clear();
    // A blank new value is ignored without permission; with permission it records a clearing of
    // "Boss".
    CheckIfNotEmptyAndChanged(r, "Supervisor", "Boss", "  ", false);  // blank never clears
    CheckIfNotEmptyAndChanged(r, "Supervisor", "Boss", "  ", true);   // unless allowed
    // " 12 " against " 13 " is recorded trimmed, as new "13" and old "12".
    CheckIfNotEmptyAndChanged(r, "Card", " 12 ", " 13 ", false);      // trimmed texts kept
    CheckIfNotEmptyAndChanged(r, "Card", "", "", true);               // nothing to clear
    EXPECT_EQ(r, (Recs{{"Supervisor", "", "Boss"}, {"Card", "13", "12"}}));
}

TEST(ComparisonRulesTest, AdditionalFieldRuleNeedsAPresentField) {
    Recs r;
    // An absent additional field never counts as a change, even when the old value is set.
    CheckIfChangedVal(r, "Home 1", "H1", false, TVariant());   // absent: no change
    CheckIfChangedVal(r, "Home 2", "H1", true, TVariant(""));  // present and empty: clears
    // " 5 " equals the integer 5 once trimmed, so no change is recorded.
    CheckIfChangedVal(r, "Home 3", " 5 ", true, TVariant(int64_t(5)));
    CheckIfChangedVal(r, "Web", "False", true, TVariant("True"));
    EXPECT_EQ(r, (Recs{{"Home 2", "", "H1"}, {"Web", "True", "False"}}));
}

TEST(ComparisonRulesTest, FloatRuleToleranceAndShortestForm) {
    Recs r;
    // Differences such as 1e-11 and 0.1+0.2 against 0.3 fall within the tolerance; 12.5 against 0
    // and 10 against 9.75 do not.
    CheckIfFloatChanged(r, "Default payrate", 12.5, 12.5 + 1e-11);
    CheckIfFloatChanged(r, "Payrate 1", 12.5, 0);
    CheckIfFloatChanged(r, "Payrate 2", 0.1 + 0.2, 0.3);
    CheckIfFloatChanged(r, "Payrate 3", 10, 9.75);
    EXPECT_EQ(r, (Recs{{"Payrate 1", "12.5", "0"}, {"Payrate 3", "10", "9.75"}}));
}

}  // namespace
