#include "timeclock/import/ImportPreflight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/HashMix.h"
#include "common/HugePages.h"
#include "common/TextUtils.h"
#include "payroll/VelQueries.h"
#include "timeclock/XMLDoc.h"

namespace {

std::string DateText(const std::optional<TDateTime>& date) {
    return date && !date->IsZero() ? FormatDate(*date, '-') : std::string();
}

std::string TimeText(const std::optional<TDateTime>& time) {
    if (!time) return "-";
    std::string text = FormatDateTimeIso(*time);
    return text.substr(text.find('T') + 1, 5);
}

std::string Name(const TTimeClockRec& rec) {
    return Trim(Trim(rec.FirstName) + " " + Trim(rec.LastName));
}

}  // namespace

std::unordered_set<std::string> GetPayrollEmployeeCodes(IVelAPIConnection& payroll,
                                                        ICommonLogger& logger,
                                                        const TVelCompanyDef& company) {
    TDataSetPtr employees =
        ExecCoQuery(payroll, logger, NoWaitIndicator(), company,
                    "Getting payroll employee codes from Velmora", "qEEExport.rwq");
    std::unordered_set<std::string> codes;
    for (int row = 0; row < employees->RowCount(); ++row) {
        const TVariant& code = employees->Value(row, "CUSTOM_EMPLOYEE_NUMBER");
        if (!code.IsNull()) codes.insert(Trim(code.AsText()));
    }
    return codes;
}

void FindUnknownEmployees(const TTimeClockRecs& recs, const std::unordered_set<std::string>& known,
                          TImportProblems& problems) {
    struct TSeen {
        size_t First;
        int Lines = 0;
    };
    std::unordered_map<std::string, TSeen> unknown;
    std::vector<std::string> order;
    // The lines of one employee follow each other: look the code up once per run of lines.
    const TSharedText* runCode = nullptr;
    TSeen* runSeen = nullptr;  // null while the run's employee is known
    for (size_t i = 0; i < recs.size(); ++i) {
        if (!runCode || recs[i].EECode != *runCode) {
            runCode = &recs[i].EECode;
            std::string code(TrimmedView(*runCode));
            runSeen = nullptr;
            if (known.count(code) != 0) continue;
            auto [it, added] = unknown.emplace(code, TSeen{i, 0});
            if (added) order.push_back(code);
            runSeen = &it->second;
        }
        if (runSeen) ++runSeen->Lines;
    }
    for (const std::string& code : order) {
        const TSeen& seen = unknown[code];
        const TTimeClockRec& first = recs[seen.First];
        problems.Add(TImportProblem{
            TProblemSeverity::Warning, code, Name(first), DateText(first.PunchDate), "",
            Format("The payroll company has no employee %s; the payroll server will reject %d "
                   "line%s",
                   code, seen.Lines, seen.Lines == 1 ? "" : "s"),
            1});
    }
}

namespace {

// The day of a punch date as the problem lists it: absent and zero dates read alike (""), other
// dates by their day after rounding to the millisecond, as the date text is made.
std::optional<double> DayOf(const std::optional<TDateTime>& date) {
    if (!date || date->IsZero()) return std::nullopt;
    return std::floor(std::round(date->Value * 86400000.0) / 86400000.0);
}

// Whether two numbers read alike in 15 significant digits (as FloatToText writes them) without
// writing them in the common cases: texts that are alike belong to numbers closer than 1e-14 of
// their size, so numbers further apart differ.
bool SameNumberText(double a, double b) {
    if (a == b) return true;
    if (std::isfinite(a) && std::isfinite(b)) {
        double size = std::max(std::fabs(a), std::fabs(b));
        if (size > 1e-280 && std::fabs(a - b) > size * 1e-13) return false;
    }
    return FloatToText(a) == FloatToText(b);
}

bool SameNumber(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return !a && !b;
    return SameNumberText(*a, *b);
}

// Everything that tells two punch lines apart, except the numbers (compared as texts, so their
// hash cannot be taken from their bits).
bool SameTextFields(const TTimeClockRec& a, const TTimeClockRec& b) {
    return TrimmedView(a.EECode) == TrimmedView(b.EECode) && a.EDCode == b.EDCode &&
           DayOf(a.PunchDate) == DayOf(b.PunchDate) && a.Division == b.Division &&
           a.Branch == b.Branch && a.Department == b.Department && a.Team == b.Team &&
           a.Job == b.Job && a.Shift == b.Shift && a.RateCode == b.RateCode &&
           a.WorkComp == b.WorkComp;
}

bool SamePunchLine(const TTimeClockRec& a, const TTimeClockRec& b) {
    return SameTextFields(a, b) && SameNumberText(a.PunchIn->Value, b.PunchIn->Value) &&
           SameNumberText(a.PunchOut->Value, b.PunchOut->Value) && SameNumber(a.Hours, b.Hours) &&
           SameNumber(a.Amount, b.Amount) && SameNumber(a.Rate, b.Rate);
}

size_t PunchLineHash(const TTimeClockRec& rec) {
    uint64_t seed = 0;
    auto mix = [&seed](uint64_t value) { HashCombine(seed, value); };
    // The code's hash is kept with it (the same std::hash) unless trimming changes it.
    std::string_view code = TrimmedView(rec.EECode);
    mix(code.size() == rec.EECode.size() ? rec.EECode.Hash() : std::hash<std::string_view>()(code));
    for (const TSharedText* field : {&rec.EDCode, &rec.Division, &rec.Branch, &rec.Department,
                                     &rec.Team, &rec.Job, &rec.Shift, &rec.RateCode, &rec.WorkComp})
        mix(field->Hash());
    std::optional<double> day = DayOf(rec.PunchDate);
    mix(day ? std::hash<double>()(*day) : 1);
    mix((rec.Rate ? 1u : 0u) | (rec.Hours ? 2u : 0u) | (rec.Amount ? 4u : 0u));
    return SpreadHashBits(seed);
}

}  // namespace

void FindDuplicatePunches(const TTimeClockRecs& recs, TImportProblems& problems) {
    // The lines seen so far in an open-addressing table, no key text per line. A slot holds the
    // line's index + 1 (0: empty) and the high half of its hash, so that a probe reads one
    // place of a table of 8 bytes a slot (a line index fits 32 bits: 2^32 lines would take
    // terabytes).
    size_t slots = 64;
    while (slots < recs.size() * 2) slots *= 2;
    std::vector<uint64_t, THugePageAllocator<uint64_t>> table(slots, 0);
    const size_t mask = slots - 1;
    for (size_t r = 0; r < recs.size(); ++r) {
        const TTimeClockRec& rec = recs[r];
        if (!rec.PunchIn || !rec.PunchOut) continue;
        const uint64_t hash = PunchLineHash(rec);
        const uint64_t tag = hash >> 32;
        size_t slot = hash & mask;
        bool repeated = false;
        for (; table[slot] != 0; slot = (slot + 1) & mask) {
            if ((table[slot] >> 32) != tag) continue;
            if (SamePunchLine(recs[(table[slot] & 0xffffffffu) - 1], rec)) {
                repeated = true;
                break;
            }
        }
        if (!repeated) {
            table[slot] = (tag << 32) | (r + 1);
            continue;
        }
        // One problem per punch, however many of its lines repeat.
        const std::string code = Trim(rec.EECode), date = DateText(rec.PunchDate);
        const std::string in = TimeText(rec.PunchIn), out = TimeText(rec.PunchOut);
        problems.Add("duplicate:" + code + '\n' + date + '\n' + in + '\n' + out,
                     TImportProblem{TProblemSeverity::Warning, code, Name(rec), date,
                                    Format("punch %s-%s", in, out),
                                    "The same punch is on the time card twice; both would be "
                                    "imported",
                                    1});
    }
}
