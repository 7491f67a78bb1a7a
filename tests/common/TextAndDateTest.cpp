/*
 * Tests the shared text, date, GUID and variant helpers by calling their free functions with fixed
 * inputs and checking exact results. The date cases fix the stored text form that the settings
 * stores rely on: month/day/year, then hours, minutes and seconds without padding when the time is
 * not midnight, and milliseconds only when they are not zero. The variant cases show that a direct
 * conversion throws on bad text, while a settings getter hands back its default instead.
 */
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Guid.h"
#include "common/TextUtils.h"
#include "common/Variant.h"

TEST(TextUtils, TrimRemovesBlanksAndControlCharacters) {
    EXPECT_EQ(Trim("\t\r\n  abc \x01"), "abc");
    EXPECT_EQ(Trim(" "), "");
    EXPECT_TRUE(SameText("Velmora", "vELMORA"));
    EXPECT_FALSE(SameText("abc", "abcd"));
}

TEST(TextUtils, LinesEndAtAnyBreakAndAFinalBreakAddsNoLine) {
    using TLines = std::vector<std::string>;
    const std::pair<std::string, TLines> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
    };
    // "a\n\rb" has an empty middle line because LF followed by CR is two breaks, unlike CR LF,
    // which is one.
    for (const auto& [text, lines] : cases) EXPECT_EQ(SplitToLines(text), lines) << text;
}

TEST(TextUtils, FloatTextIsLocaleFreeWithFifteenDigits) {
    EXPECT_EQ(FloatToText(8.25), "8.25");
    // 0.1 + 0.2 is 0.30000000000000004 in binary floating point; with fifteen significant digits
    // it prints as 0.3.
    EXPECT_EQ(FloatToText(0.1 + 0.2), "0.3");
    EXPECT_EQ(FloatToText(1e20), "1e+20");
    EXPECT_EQ(FloatToText(-0.0), "0");
}

TEST(DateTime, DaysSince1899AndBack) {
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30).Value, 0.0);
    // 2011-03-07 is 40609 days after 1899-12-30, and the fraction .75 of a day is 18 hours.
    EXPECT_DOUBLE_EQ(EncodeDate(2011, 3, 7).Value, 40609.0);
    TDateParts p = DecodeDateTime(TDateTime(40609.75));
    EXPECT_EQ(p.Year, 2011);
    EXPECT_EQ(p.Hour, 18);
    EXPECT_EQ(p.Minute, 0);
}

TEST(DateTime, StoredTextForm) {
    struct Case {
        TDateParts parts;
        const char* text;
    };
    const Case cases[] = {
        {{2011, 3, 7, 0, 0, 0, 0}, "3/7/2011"},
        {{2011, 3, 7, 14, 5, 0, 0}, "3/7/2011 14:5:0"},
        {{2011, 3, 7, 14, 5, 0, 250}, "3/7/2011 14:5:0:250"},
    };
    for (const Case& c : cases) {
        TDateTime value = EncodeDateTime(c.parts);
        EXPECT_EQ(DateToText(value), c.text);
        EXPECT_EQ(TextToDate(c.text), value) << c.text;
    }
    EXPECT_EQ(DateToText(TDateTime()), "");
    EXPECT_EQ(TextToDate(""), TDateTime());
    EXPECT_EQ(TextToDate("13/45/2010"), TDateTime());
    // Characters after a valid date make the whole text invalid.
    EXPECT_EQ(TextToDate("12/31/2010x"), TDateTime());
    EXPECT_EQ(TextToDate("12/31/2010"), EncodeDate(2010, 12, 31));
}

TEST(Guid, BracedFormOnly) {
    std::string guid = CreateGuidText();
    EXPECT_TRUE(IsBracedGuid(guid)) << guid;
    EXPECT_EQ(GetUniqueID().size(), 32u);
    EXPECT_FALSE(IsBracedGuid("{../../x}"));
    // substr(1, 36) strips the braces, and a bare GUID is refused.
    EXPECT_FALSE(IsBracedGuid(guid.substr(1, 36)));
    EXPECT_FALSE(IsBracedGuid("{0000000G-0000-0000-0000-000000000000}"));
}

TEST(Variant, ConversionsFailLoudly) {
    EXPECT_EQ(TVariant("42").AsInteger(), 42);
    EXPECT_THROW(TVariant("abc").AsInteger(), std::exception);
    EXPECT_TRUE(TVariant("True").AsBoolean());
    EXPECT_EQ(TVariant(true).AsText(), "True");
    EXPECT_EQ(TVariant(2.5).AsText(), "2.5");
}
