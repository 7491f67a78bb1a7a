#include "timeclock/import/Consolidation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "common/HashMix.h"
#include "common/HugePages.h"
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
    uint64_t seed = 0;
    auto mix = [&seed](uint64_t value) { HashCombine(seed, value); };
    for (const TSharedText* field :
         {&rec.EECode, &rec.EDCode, &rec.Division, &rec.Branch, &rec.Department, &rec.Team,
          &rec.Job, &rec.Shift, &rec.RateCode, &rec.WorkComp})
        mix(field->Hash());
    mix((rec.Rate ? 1u : 0u) | (rec.Hours ? 2u : 0u) | (rec.Amount ? 4u : 0u));
    return SpreadHashBits(seed);
}

}  // namespace

bool AreGroupable(const TTimeClockRec& a, const TTimeClockRec& b) {
    return SameExactFields(a, b) && RatesAreGroupable(a.Rate, b.Rate);
}

namespace {

// The kept lines by the hash of their exact fields: an open-addressing table from a hash to
// the first kept line with that hash, and a chain through the kept lines with the same hash,
// in the order they were kept.
class TKeptIndex {
  public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // Room for `lines` kept lines up front: growing the arrays by steps set up fresh memory
    // again at every step.
    explicit TKeptIndex(size_t lines) {
        hashes_.reserve(lines);
        next_.reserve(lines);
        size_t slots = 64;
        while (slots < lines * 2) slots *= 2;
        slots_.assign(slots, kNone);
        mask_ = slots - 1;
    }

    // The first kept line with this hash, or kNone.
    size_t First(size_t hash) const {
        if (slots_.empty()) return kNone;
        for (size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
            size_t index = slots_[slot];
            if (index == kNone || hashes_[index] == hash) return index;
        }
    }
    size_t Next(size_t index) const { return next_[index]; }

    // Registers kept line `index` (the next one) with its hash, after `last` of the same hash
    // (kNone for the first).
    void Add(size_t index, size_t hash, size_t last) {
        hashes_.push_back(hash);
        next_.push_back(kNone);
        if (last != kNone) {
            next_[last] = index;
            return;
        }
        if ((++heads_) * 2 > slots_.size()) Grow();
        Place(index);
    }

  private:
    void Place(size_t index) {
        size_t slot = hashes_[index] & mask_;
        while (slots_[slot] != kNone) slot = (slot + 1) & mask_;
        slots_[slot] = index;
    }
    void Grow() {
        std::vector<size_t, THugePageAllocator<size_t>> old = std::move(slots_);
        slots_.assign(std::max<size_t>(64, old.size() * 2), kNone);
        mask_ = slots_.size() - 1;
        for (size_t index : old)
            if (index != kNone) Place(index);
    }

    std::vector<size_t, THugePageAllocator<size_t>> slots_;
    size_t mask_ = 0;
    size_t heads_ = 0;
    std::vector<size_t, THugePageAllocator<size_t>> hashes_;  // per kept line
    // per kept line: the next kept line with the same hash
    std::vector<size_t, THugePageAllocator<size_t>> next_;
};

// Sums the lines of `recs` into its first lines: every kept line moves to the front (never
// behind where it was), so no second array is needed. Returns the number of kept lines.
size_t ConsolidateInPlace(TTimeClockRecs& recs) {
    TKeptIndex index(recs.size());
    size_t keptCount = 0;
    for (size_t r = 0; r < recs.size(); ++r) {
        TTimeClockRec& rec = recs[r];
        size_t hash = GroupHash(rec);
        size_t last = TKeptIndex::kNone;
        bool grouped = false;
        for (size_t i = index.First(hash); i != TKeptIndex::kNone; i = index.Next(i)) {
            last = i;
            TTimeClockRec& kept = recs[i];
            if (!AreGroupable(kept, rec)) continue;
            kept.Hours = AddVars(kept.Hours, rec.Hours);
            kept.Amount = AddVars(kept.Amount, rec.Amount);
            grouped = true;
            break;
        }
        if (grouped) continue;
        index.Add(keptCount, hash, last);
        TTimeClockRec& kept = recs[keptCount];
        if (keptCount != r) kept = std::move(rec);
        ++keptCount;
        kept.FirstName.clear();
        kept.LastName.clear();
        kept.SSN.clear();
        kept.PunchDate.reset();
        kept.PunchIn.reset();
        kept.PunchOut.reset();
    }
    return keptCount;
}

}  // namespace

TTimeClockRecs ConsolidateTimeClockRecs(const TTimeClockRecs& recs, ICommonLogger& logger) {
    return ConsolidateTimeClockRecs(TTimeClockRecs(recs), logger);
}

TTimeClockRecs ConsolidateTimeClockRecs(TTimeClockRecs&& recs, ICommonLogger&) {
    TTimeClockRecs result = std::move(recs);
    result.erase(result.begin() + static_cast<std::ptrdiff_t>(ConsolidateInPlace(result)),
                 result.end());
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
