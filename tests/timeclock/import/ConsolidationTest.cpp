/*
 * Checks ConsolidateTimeClockRecs, which merges groupable time clock lines by summing their hours
 * and amounts and clears names, SSN and dates on every line it returns. Hours builds
 * near-identical lines. The WhatKeepsLinesApart cases change one field at a time to show which
 * fields split a group. The last test compares the function on random input with
 * ReferenceConsolidate, a reference built on AreGroupable. Each call gets its own TRecordingLog
 * for its logging.
 */
#include <gtest/gtest.h>

#include <random>

#include "RecordingLog.h"
#include "timeclock/import/Consolidation.h"

namespace {

using testing_support::TRecordingLog;

// Builds one line for employee ee and E/D code ed on the given day of December 2026, punched 08:00
// to 16:00 on job J1, with fixed names and SSN and no amount; tests vary only the arguments or
// change fields afterwards.
TTimeClockRec Hours(const std::string& ee, const std::string& ed, double hours,
                    std::optional<double> rate, int day) {
    TTimeClockRec rec;
    rec.EECode = ee;
    rec.FirstName = "First";
    rec.LastName = "Last";
    rec.SSN = "123";
    rec.EDCode = ed;
    rec.Hours = hours;
    rec.Rate = rate;
    rec.PunchDate = EncodeDate(2026, 12, day);
    rec.PunchIn = EncodeDateTime({2026, 12, day, 8, 0, 0, 0});
    rec.PunchOut = EncodeDateTime({2026, 12, day, 16, 0, 0, 0});
    rec.Job = "J1";
    return rec;
}

// The summing as first written: every line compared with every line kept so far.
TTimeClockRecs ReferenceConsolidate(const TTimeClockRecs& recs) {
    TTimeClockRecs result;
    // Each incoming line joins the first kept line it is groupable with, so the output order is
    // the order in which groups first appear.
    for (const auto& rec : recs) {
        bool grouped = false;
        for (auto& kept : result) {
            if (!AreGroupable(kept, rec)) continue;
            // A sum is kept only when both lines have a value; if either is absent, the kept field
            // becomes absent.
            kept.Hours =
                kept.Hours && rec.Hours ? std::optional(*kept.Hours + *rec.Hours) : std::nullopt;
            kept.Amount = kept.Amount && rec.Amount ? std::optional(*kept.Amount + *rec.Amount)
                                                    : std::nullopt;
            grouped = true;
            break;
        }
        if (grouped) continue;
        // A line that starts a new group is cleared like every consolidated output line, even if
        // nothing joins it later.
        TTimeClockRec copy = rec;
        copy.FirstName.clear();
        copy.LastName.clear();
        copy.SSN.clear();
        copy.PunchDate.reset();
        copy.PunchIn.reset();
        copy.PunchOut.reset();
        result.push_back(copy);
    }
    return result;
}

// Compares position by position, so the order must match too. Doubles are compared exactly, which
// works because both versions add the same values in the same order. LastName, SSN, punch times,
// Department, Team, WorkComp and Spare are not compared.
bool SameRecs(const TTimeClockRecs& a, const TTimeClockRecs& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto &x = a[i], &y = b[i];
        if (x.EECode != y.EECode || x.EDCode != y.EDCode || x.Rate != y.Rate ||
            x.Hours != y.Hours || x.Amount != y.Amount || x.Job != y.Job || x.Branch != y.Branch ||
            x.RateCode != y.RateCode || x.FirstName != y.FirstName || x.PunchDate != y.PunchDate)
            return false;
    }
    return true;
}

TEST(ConsolidationTest, SumsGroupableLinesAndForgetsDates) {
    TRecordingLog log;
    // Employee 1 has two lines on different days that merge into 8 + 7.5 = 15.5 hours; employee 2
    // stays a line of its own.
    TTimeClockRecs recs = {Hours("1", "E01", 8, 20.0, 2), Hours("1", "E01", 7.5, 20.0, 3),
                           Hours("2", "E01", 8, 20.0, 2)};
    TTimeClockRecs out = ConsolidateTimeClockRecs(recs, log.Logger());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].EECode, "1");
    EXPECT_EQ(out[0].Hours, 15.5);
    EXPECT_EQ(out[0].Rate, 20.0);
    EXPECT_FALSE(out[0].PunchDate);
    EXPECT_FALSE(out[0].PunchIn);
    EXPECT_FALSE(out[0].PunchOut);
    EXPECT_EQ(out[0].FirstName, "");
    EXPECT_EQ(out[0].SSN, "");
    EXPECT_EQ(out[0].Job, "J1");
    EXPECT_EQ(out[1].EECode, "2");
    EXPECT_FALSE(out[1].PunchDate) << "a line kept alone is cleared too";
}

TEST(ConsolidationTest, WhatKeepsLinesApart) {
    struct {
        const char* Name;
        std::function<void(TTimeClockRec&)> Change;
        bool Grouped;
    } cases[] = {
        {"rate by more than 1e-10", [](TTimeClockRec& r) { r.Rate = 20.0 + 1e-9; }, false},
        {"rate by less than 1e-10", [](TTimeClockRec& r) { r.Rate = 20.0 + 1e-11; }, true},
        {"one rate absent", [](TTimeClockRec& r) { r.Rate.reset(); }, false},
        {"hours absent", [](TTimeClockRec& r) { r.Hours.reset(); }, false},
        {"amount present", [](TTimeClockRec& r) { r.Amount = 1.0; }, false},
        {"job", [](TTimeClockRec& r) { r.Job = "J2"; }, false},
        {"work comp", [](TTimeClockRec& r) { r.WorkComp = "1"; }, false},
        {"E/D code case", [](TTimeClockRec& r) { r.EDCode = "e01"; }, false},
        {"names", [](TTimeClockRec& r) { r.FirstName = "Other"; }, true},
        {"spare", [](TTimeClockRec& r) { r.Spare = "x"; }, true},
        {"dates", [](TTimeClockRec& r) { r.PunchDate = EncodeDate(2027, 1, 1); }, true},
    };
    // Each case starts from two lines a day apart and changes one field of the second. The two
    // rate cases put the limit between 1e-11 and 1e-9 apart, and the E/D code comparison is
    // case-sensitive.
    for (const auto& c : cases) {
        TRecordingLog log;
        TTimeClockRec changed = Hours("1", "E01", 1, 20.0, 3);
        c.Change(changed);
        auto out = ConsolidateTimeClockRecs({Hours("1", "E01", 1, 20.0, 2), changed}, log.Logger());
        EXPECT_EQ(out.size(), c.Grouped ? 1u : 2u) << c.Name;
    }
}

TEST(ConsolidationTest, AbsentAmountsAndRatesGroupTogether) {
    TRecordingLog log;
    // Lines with only codes and amounts: absent hours and absent rates on both sides still group,
    // and 10 + 5.5 gives 15.5.
    TTimeClockRec a, b;
    a.EECode = b.EECode = "1";
    a.EDCode = b.EDCode = "E10";
    a.Amount = 10;
    b.Amount = 5.5;
    auto out = ConsolidateTimeClockRecs({a, b}, log.Logger());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Amount, 15.5);
    EXPECT_FALSE(out[0].Hours);
    EXPECT_FALSE(out[0].Rate);
}

TEST(ConsolidationTest, SameResultAsComparingWithEveryKeptLine) {
    // The fixed seed makes every run draw the same 20 rounds of 400 lines, so a failing round can
    // be repeated.
    std::mt19937 random(12345);
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    for (int round = 0; round < 20; ++round) {
        TTimeClockRecs recs;
        for (int i = 0; i < 400; ++i) {
            TTimeClockRec rec;
            // Six employees and three E/D codes keep groups frequent. The rate below is present
            // four times in five, at 10 or 11 plus 0, 4e-11 or 8e-11, so rates with the same whole
            // part stay within 1e-10 of each other while 10 and 11 stay apart.
            rec.EECode = std::to_string(pick(6));
            rec.EDCode = "E0" + std::to_string(pick(3));
            // Rates that are equal, within the tolerance, or apart.
            if (pick(5)) rec.Rate = 10.0 + pick(2) + pick(3) * 4e-11;
            if (pick(4)) rec.Hours = pick(16) / 2.0;
            if (!pick(3)) rec.Amount = pick(100);
            rec.Job = pick(2) ? "J1" : "J2";
            rec.RateCode = pick(4) ? "" : "R";
            rec.FirstName = "F" + rec.EECode;
            // Names and dates vary freely because WhatKeepsLinesApart shows they do not keep lines
            // apart.
            rec.PunchDate = EncodeDate(2026, 12, 1 + pick(14));
            recs.push_back(rec);
        }
        TRecordingLog log;
        EXPECT_TRUE(
            SameRecs(ConsolidateTimeClockRecs(recs, log.Logger()), ReferenceConsolidate(recs)))
            << "round " << round;
    }
}

}  // namespace
