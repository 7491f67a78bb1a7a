/*
 * Tests CSV quoting, splitting and bulk empty values, then the time clock import line built from a
 * TTimeClockRec. That line is thirty comma-separated values ending in CR LF, each column at a
 * fixed index, with numbers written with a dot and fifteen significant digits. The tests also
 * check the log blocks and context the conversion leaves. FullRec fills every field and pads the
 * names and code with blanks, so trimming and name joining show in the expected text. CSSplit
 * reads lines back for column checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>

#include "RecordingLog.h"
#include "common/TextUtils.h"
#include "payroll/tcimport/CSWriter.h"
#include "payroll/tcimport/TimeClockImportFile.h"

namespace {

using testing_support::TRecordingLog;

// Each case pairs an input with CSQuote's exact output; only an empty value, inner blanks, commas,
// quotes and line breaks force quotes.
TEST(CSWriterTest, QuotesOnlyWhatNeedsIt) {
    struct {
        std::string In, Out;
    } cases[] = {
        {"ABC", "ABC"},
        {"  ABC \t", "ABC"},                   // trimmed first
        {"", "\"\""},                          // empty is quoted
        {"   ", "\"\""},                       // blank trims to empty
        {"Ann Lee", "\"Ann Lee\""},            // inner blank
        {"a,b", "\"a,b\""},                    // comma
        {"say \"hi\"", "\"say \"\"hi\"\"\""},  // quotes doubled
        {"two\r\nlines", "\"two lines\""},     // CR LF pair becomes one blank
        {"lone\nLF", "\"lone LF\""},           // a lone line break would split the line
        {"lone\rCR", "\"lone CR\""},
        {"12.5", "12.5"},
        {"Ünïcode", "Ünïcode"},  // bytes above 127 need no quotes
    };
    for (const auto& c : cases) EXPECT_EQ(CSQuote(c.In), c.Out) << c.In;
}

// Compares AddEmpty(count) with count separate empty AddValue calls, at the start of a line and
// after a value; the trailing Z makes the last separator visible.
TEST(CSWriterTest, EmptyValuesInOneGoAreAsManyEmptyValues) {
    for (bool started : {false, true})
        for (int count = 0; count <= 17; ++count) {
            std::string one, many;
            TCSWriter a(one), b(many);
            if (started) {
                a.AddValue("A");
                b.AddValue("A");
            }
            for (int i = 0; i < count; ++i) a.AddValue({});
            b.AddEmpty(count);
            a.AddValue("Z");
            b.AddValue("Z");
            EXPECT_EQ(many, one) << count << (started ? " after a value" : "");
        }
}

TEST(CSWriterTest, SplitReadsBackWhatJoinWrote) {
    std::vector<std::vector<std::string>> lists = {
        {"A"}, {"A", "B,C", "D \"E\""}, {"NORTH", "SOUTH WEST"}, {"X", ""}, {"", "Y"}};
    for (const auto& list : lists) EXPECT_EQ(CSSplit(CSJoin(list)), list) << CSJoin(list);
    EXPECT_TRUE(CSSplit("").empty());
    // A trailing comma gives a final empty value, while an empty line gives no values at all.
    EXPECT_EQ(CSSplit("A,"), (std::vector<std::string>{"A", ""}));
}

// " Ann " and " E01 " are padded on purpose: the expected line holds "Ann Lee" and splits the
// trimmed code into E and 01.
TTimeClockRec FullRec() {
    TTimeClockRec rec;
    rec.EECode = "1001";
    rec.FirstName = " Ann ";
    rec.LastName = "Lee";
    rec.SSN = "123-45-6789";
    rec.EDCode = " E01 ";
    rec.Rate = 15.25;
    rec.Hours = 7.5;
    rec.Amount = 1234.5;
    rec.PunchDate = EncodeDate(2026, 3, 9);
    rec.PunchIn = EncodeDateTime({2026, 3, 9, 8, 5, 7, 0});
    rec.PunchOut = EncodeDateTime({2026, 3, 9, 16, 0, 0, 0});
    rec.Division = "DIV";
    rec.Branch = "BR";
    rec.Department = "DEP";
    rec.Team = "TM";
    rec.Job = "JOB";
    rec.Shift = "2";
    rec.RateCode = "1";
    rec.WorkComp = "8810";
    return rec;
}

TEST(TimeClockImportFileTest, WritesEveryColumnInItsPlace) {
    TRecordingLog log;
    // By index: 0 employee code, 1 name, 2 department, 3 job, 4 shift, 5 and 6 the code split
    // after its first character, 7 rate, 8 hours, 9 to 11 the punch date as two-digit year, month
    // and day, 14 amount, 16 division, 17 branch, 24 work comp, 25 rate code, 26 and 27 punch in
    // and out as yyyymmddhhnnss, 28 team; the SSN appears in no column.
    EXPECT_EQ(TimeClockRecToText(FullRec(), log.Logger()),
              "1001,\"Ann Lee\",DEP,JOB,2,E,01,15.25,7.5,26,03,09,\"\",\"\",1234.5,\"\",DIV,BR,"
              "\"\",\"\",\"\",\"\",\"\",\"\",8810,1,20260309080507,20260309160000,TM,\"\"\r\n");
    EXPECT_TRUE(log.HasBlock("Generating Velmora TC Import file record"));
    EXPECT_EQ(log.ContextValue("Employee Code"), "1001");
    // Zero means that every block the conversion opened was closed again.
    EXPECT_EQ(log.OpenBlocks(), 0);
}

TEST(TimeClockImportFileTest, AbsentValuesAndShortCodes) {
    TRecordingLog log;
    TTimeClockRec rec;
    rec.EECode = "7";
    rec.FirstName = "Ann";
    rec.EDCode = "E";
    // No rate, hours, amount, dates: rate 0, the others empty; a one-character code has an
    // empty seventh value; "Ann" with no last name is written without a trailing blank.
    EXPECT_EQ(TimeClockRecToText(rec, log.Logger()),
              "7,Ann,\"\",\"\",\"\",E,\"\",0,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
              "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
    rec.FirstName.clear();
    std::string line = TimeClockRecToText(rec, log.Logger());
    // With no first name the name value becomes a quoted empty value, so the line opens with 7,
    // the empty pair and the opening quote of the department.
    EXPECT_EQ(line.substr(0, 6), "7,\"\",\"");
}

TEST(TimeClockImportFileTest, NumbersUseADotAndFifteenDigits) {
    TRecordingLog log;
    TTimeClockRec rec;
    rec.EECode = "1";
    rec.Rate = 1.0 / 3.0;
    rec.Hours = 40.0;
    rec.Amount = -0.0;
    // The first 200 characters reach index 14: values[7] is the rate, [8] the hours and [14] the
    // amount. One third shows fifteen significant digits, 40 has no trailing zeros, and negative
    // zero is written as 0.
    auto values = CSSplit(TimeClockRecToText(rec, log.Logger()).substr(0, 200));
    EXPECT_EQ(values[7], "0.333333333333333");
    EXPECT_EQ(values[8], "40");
    EXPECT_EQ(values[14], "0");
}

TEST(TimeClockImportFileTest, ValuesWithSeparatorsStayOneValue) {
    TRecordingLog log;
    TTimeClockRec rec = FullRec();
    rec.Job = "a,\"b\"";
    rec.Team = "x\r\ny";
    std::string line = TimeClockRecToText(rec, log.Logger());
    // Drops the closing CR LF before splitting; 30 values prove that the comma and quotes in Job
    // stayed inside one quoted value.
    auto values = CSSplit(line.substr(0, line.size() - 2));
    ASSERT_EQ(values.size(), 30u);
    EXPECT_EQ(values[3], "a,\"b\"");
    // The CR LF pair inside Team became a single blank.
    EXPECT_EQ(values[28], "x y");
}

TEST(TimeClockImportFileTest, FileIsTheLinesInOrder) {
    TRecordingLog log;
    EXPECT_EQ(TimeClockRecsToText({}, log.Logger()), "");
    TTimeClockRec a = FullRec(), b = FullRec();
    b.EECode = "1002";
    std::string text = TimeClockRecsToText({a, b}, log.Logger());
    EXPECT_EQ(text, TimeClockRecToText(a, log.Logger()) + TimeClockRecToText(b, log.Logger()));
    EXPECT_EQ(CountImportFileLines(text), 2u);
    EXPECT_EQ(CountImportFileLines(""), 0u);
    // A last line without CR LF still counts, so "a\r\nb" is two lines.
    EXPECT_EQ(CountImportFileLines("a\r\nb"), 2u);
    EXPECT_TRUE(log.HasBlock("Generating Velmora TC Import file"));
}

// Every number is written as its 15-digit text, however it is made: usual time card values and
// a spread of others, fractions and integers, large and small.
TEST(TimeClockImportFileTest, NumbersAreTheirFifteenDigitText) {
    TRecordingLog log;
    std::vector<double> values = {0.1,
                                  0.07,
                                  1.0 / 3,
                                  2.0 / 3,
                                  8.1,
                                  -7.25,
                                  1e-4,
                                  1.2e-4,
                                  0.000123,
                                  0.3 + 0.6,
                                  1234.5678,
                                  100,
                                  1e14,
                                  1e14 + 0.5,
                                  123456789012345.0,
                                  12345678901234.5,
                                  999999999999999.0,
                                  0.30000000000000004,
                                  15.000000000000002,
                                  46000.333333333336};
    // A fixed-seed 64-bit linear congruential generator keeps the 6000 extra values the same on
    // every run; the shift drops the low 11 bits and leaves 53.
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 11;
    };
    for (int i = 0; i < 3000; ++i) {
        // scale is 10 to a power from 0 to 7. An integer below 10^8 divided by it gives values
        // such as 1234.5678. The second value is a 53-bit fraction in [0, 1) times scale.
        double scale = std::pow(10.0, static_cast<int>(next() % 8));
        double value = static_cast<double>(next() % 100000000) / scale;  // a few decimals
        values.push_back(i % 2 ? value : -value);
        values.push_back(static_cast<double>(next()) / static_cast<double>(1ULL << 53) * scale);
    }
    for (double value : values) {
        std::string expected = FloatToText(value);
        if (expected.find('e') != std::string::npos) continue;  // written out in full instead
        TTimeClockRec rec;
        rec.EECode = "1";
        rec.Hours = value;
        auto written = CSSplit(TimeClockRecToText(rec, log.Logger()).substr(0, 200));
        // Hours is column 8; setprecision(17) shows the exact double when a case fails.
        ASSERT_EQ(written[8], expected) << std::setprecision(17) << value;
    }
}

}  // namespace
