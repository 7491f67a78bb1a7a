#include "timeclock/import/Consolidation.h"

#include <cmath>
#include <functional>
#include <unordered_map>

#include "common/TextUtils.h"

const char* const kEDRateOverrideQuery =
    "SELECT t1.Custom_E_D_Code_Number, t1.Override_Rate, t1.Override_Rate_Type FROM Cl_E_Ds t1, "
    "Co_E_D_Codes t2 WHERE t1.Cl_E_Ds_Nbr = t2.Cl_E_Ds_Nbr and {AsOfNow<t1>} and "
    "{AsOfNow<t2>} and t1.Override_Rate_Type = 'A' and not (t1.Override_Rate is Null) ORDER BY "
    "Custom_E_D_Code_Number";

namespace {

bool RatesAreGroupable(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return !a && !b;
    return std::fabs(*a - *b) < 1e-10;
}

template <typename T>
bool VarsAreGroupable(const std::optional<T>& a, const std::optional<T>& b) {
    return a.has_value() == b.has_value();
}

std::optional<double> AddVars(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return std::nullopt;
    return *a + *b;
}

// Everything AreGroupable compares exactly, in one pass: equal lines have equal keys.
bool SameExactFields(const TTimeClockRec& a, const TTimeClockRec& b) {
    return a.EECode == b.EECode && a.EDCode == b.EDCode &&
           a.Rate.has_value() == b.Rate.has_value() && VarsAreGroupable(a.Hours, b.Hours) &&
           VarsAreGroupable(a.Amount, b.Amount) && a.Division == b.Division &&
           a.Branch == b.Branch && a.Department == b.Department && a.Team == b.Team &&
           a.Job == b.Job && a.Shift == b.Shift && a.RateCode == b.RateCode &&
           a.WorkComp == b.WorkComp;
}

// The rate is left out of the hash: rates closer than 1e-10 are groupable without being
// equal, so lines that differ only in rate share a bucket and are told apart there.
size_t GroupHash(const TTimeClockRec& rec) {
    std::hash<std::string> h;
    size_t seed = 0;
    auto mix = [&seed](size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    for (const std::string* field :
         {&rec.EECode, &rec.EDCode, &rec.Division, &rec.Branch, &rec.Department, &rec.Team,
          &rec.Job, &rec.Shift, &rec.RateCode, &rec.WorkComp})
        mix(h(*field));
    mix((rec.Rate ? 1u : 0u) | (rec.Hours ? 2u : 0u) | (rec.Amount ? 4u : 0u));
    return seed;
}

}  // namespace

bool AreGroupable(const TTimeClockRec& a, const TTimeClockRec& b) {
    return SameExactFields(a, b) && RatesAreGroupable(a.Rate, b.Rate);
}

TTimeClockRecs ConsolidateTimeClockRecs(const TTimeClockRecs& recs, ICommonLogger&) {
    TTimeClockRecs result;
    // Hash of the exact fields -> the kept lines with that hash, in the order they were kept.
    std::unordered_map<size_t, std::vector<size_t>> buckets;
    buckets.reserve(recs.size());
    for (const auto& rec : recs) {
        std::vector<size_t>& bucket = buckets[GroupHash(rec)];
        bool grouped = false;
        for (size_t index : bucket) {
            TTimeClockRec& kept = result[index];
            if (!AreGroupable(kept, rec)) continue;
            kept.Hours = AddVars(kept.Hours, rec.Hours);
            kept.Amount = AddVars(kept.Amount, rec.Amount);
            grouped = true;
            break;
        }
        if (grouped) continue;
        bucket.push_back(result.size());
        TTimeClockRec& kept = result.emplace_back(rec);
        kept.FirstName.clear();
        kept.LastName.clear();
        kept.SSN.clear();
        kept.PunchDate.reset();
        kept.PunchIn.reset();
        kept.PunchOut.reset();
    }
    return result;
}

void SetRatesFromEDRateOverride(TTimeClockRecs& recs, IVelAPIConnection& connection,
                                const TVelCompanyDef& company, ICommonLogger& logger) {
    TDataSetPtr overrides = connection.OpenSQL(kEDRateOverrideQuery, company.ClNbr, "");
    // E/D code -> the first row of that code (the rows are ordered by code).
    std::unordered_map<std::string, TVariant> rates;
    if (overrides) {
        int codeColumn = overrides->FieldIndex("Custom_E_D_Code_Number");
        int rateColumn = overrides->FieldIndex("Override_Rate");
        for (int row = 0; row < overrides->RowCount(); ++row)
            rates.try_emplace(overrides->Value(row, codeColumn).AsText(),
                              overrides->Value(row, rateColumn));
    }
    for (auto& rec : recs) {
        logger.LogDebug("E/D Code: " + rec.EDCode);
        auto it = rates.find(rec.EDCode);
        if (it == rates.end()) continue;
        logger.LogDebug("Set E/D Code rate override: " + it->second.AsText(),
                        "Old rate: " + (rec.Rate ? FloatToText(*rec.Rate) : std::string()));
        rec.Rate = it->second.AsFloat();
    }
}
