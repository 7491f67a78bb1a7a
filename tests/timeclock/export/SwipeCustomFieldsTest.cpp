/*
 * Checks how PutGlueCustomFieldToDS fills a TSwipeCustomFields table from a time card document for
 * the one-day period kBegin to kEnd. Card wraps the inner XML of one employee in a TimeCard
 * element. Load wraps cards in the Doc/TimeCards frame, parses it and fills a fresh table, with
 * the shared logger catching the debug messages. One test checks which values a row takes and
 * which state applies. The other checks which employees are kept or dropped and that a badly
 * formed date throws.
 */
#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "common/Exceptions.h"
#include "timeclock/export/SwipeCustomFields.h"

namespace {

// The period runs from this date to the next day; the second test places end and begin dates on
// either side of both bounds.
const TDateTime kBegin = EncodeDate(2026, 3, 9);
const TDateTime kEnd = EncodeDate(2026, 3, 10);

// WebClockEnabled is written with padding spaces, and the first test still expects true, so the
// flag is read after trimming.
std::string Card(const std::string& code, const std::string& inner) {
    return "<TimeCard><Employee EmployeeCode=\"" + code + "\" WebClockEnabled=\" true \">" + inner +
           "</Employee><Lines/></TimeCard>";
}

// Each call builds a new table, so earlier loads cannot leak rows into later checks.
TSwipeCustomFields Load(const std::string& cards, TRecordingLogger& logger) {
    TXMLDocPtr doc = ParseXMLText("<Doc><TimeCards>" + cards + "</TimeCards></Doc>", "test");
    TSwipeCustomFields table;
    PutGlueCustomFieldToDS(logger, *doc, kBegin, kEnd, table);
    return table;
}

// Of the three states, the one dated after the period does not apply, so FUTURE never shows. The
// 2026-03-01 state wins over the January one for the values it sets, while Department still comes
// from the earlier state.
TEST(SwipeCustomFieldsTest, ReadsFieldsAndLatestEffectiveStates) {
    TRecordingLogger logger;
    const std::string states =
        "<States>"
        "<S><EffectiveDate>2026-01-01</EffectiveDate><Variables>"
        "<V name='Home1'>OLD</V><V name='PayRate0'>10</V><V name='Department'>D1</V>"
        "</Variables></S>"
        "<S><EffectiveDate>2026-03-01</EffectiveDate><Variables>"
        "<V name='home1'> NEW </V><V name='PayRate0'>12.5</V><V name='PayRate1'>abc</V>"
        "</Variables></S>"
        "<S><EffectiveDate>2026-04-01</EffectiveDate><Variables>"
        "<V name='Home1'>FUTURE</V></Variables></S>"
        "</States>";
    TSwipeCustomFields table =
        Load(Card(" 100 ",
                  "<Email> a@b.c </Email><Phone>555</Phone><MobileEnabled>TRUE</MobileEnabled>"
                  "<ClockNumbers><N>b 2</N><N>A1</N><N>c,3</N></ClockNumbers>" +
                      states) +
                 Card("100", "<Email>second@card</Email>" + states),
             logger);
    // Both cards share code 100 once trimmed, so they fold into one row.
    ASSERT_EQ(table.Count(), 1);
    const TSwipeCustomFieldsRow* row = table.Find("100");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Email, "a@b.c");  // first card of a code wins
    EXPECT_EQ(row->Phone, "555");
    EXPECT_TRUE(row->WebClockEnabled);
    EXPECT_TRUE(row->MobileEnabled);
    EXPECT_FALSE(row->GeoDataEnabled);
    // The clock numbers are sorted, and only the values that hold a space or a comma are quoted.
    EXPECT_EQ(row->ClockNumbers, "A1,\"b 2\",\"c,3\"");
    // Matched through the lowercase name 'home1' and trimmed from " NEW ".
    EXPECT_EQ(row->Home[0], "NEW");
    EXPECT_EQ(row->Department, "D1");
    EXPECT_DOUBLE_EQ(row->PayRate[0], 12.5);
    EXPECT_DOUBLE_EQ(row->PayRate[1], 0);     // not a number
    EXPECT_EQ(table.Find(" 100 "), nullptr);  // exact match on the trimmed code
}

// Card 1 ends the day before kBegin and card 2 begins the day after kEnd, so both are logged and
// dropped. Card 3 ends on kBegin with a blank BeginDate and is kept. Card 4 has no States, and the
// last card has a blank code, so only "3" remains.
TEST(SwipeCustomFieldsTest, SkipsEmployeesOutsideThePeriodAndBadRowsButFailsOnBadDates) {
    TRecordingLogger logger;
    TSwipeCustomFields table =
        Load(Card("1", "<EndDate>2026-03-08</EndDate><States/>") +
                 Card("2", "<BeginDate>2026-03-11T00:00:00</BeginDate><States/>") +
                 Card("3", "<EndDate>2026-03-09</EndDate><BeginDate></BeginDate><States/>") +
                 Card("4", "") +  // no States: the row cannot be written and is dropped
                 Card("", "<States/>"),
             logger);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_NE(table.Find("3"), nullptr);
    EXPECT_TRUE(logger.Has("debug", "Employee end date is before period begin date"));
    EXPECT_TRUE(logger.Has("debug", "Employee begin date is after period end date"));

    // A date in month/day/year form throws rather than being skipped like the other bad rows.
    EXPECT_THROW(Load(Card("5", "<EndDate>03/09/2026</EndDate><States/>"), logger), EqzException);

    // Empty text and a Doc with no TimeCards both leave the table empty without throwing.
    TSwipeCustomFields empty;
    PutGlueCustomFieldToDS(logger, *ParseXMLText("", "x"), kBegin, kEnd, empty);
    PutGlueCustomFieldToDS(logger, *ParseXMLText("<Doc/>", "x"), kBegin, kEnd, empty);
    EXPECT_EQ(empty.Count(), 0);
}

}  // namespace
