#pragma once

// Random payroll companies and time clock sites for the model-based export test: everything a
// seed decides, and nothing else, so that a failing seed can be replayed.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../FakePayroll.h"
#include "timeclock/export/EEExportOptions.h"

namespace export_model {

// A small generator whose sequence is the same on every platform (splitmix64).
class TRandom {
  public:
    explicit TRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
    }

  private:
    uint64_t state_;
};

// One time clock record: element name -> text, as the employees list carries it (an element
// that is not there is not in the map).
using TRecord = std::map<std::string, std::string>;

struct TScenario {
    uint64_t Seed = 0;
    bool Consolidated = false;
    bool PlusSite = false;  // the TimeWorks Plus test site, else the classic one
    TEEExportOptions Options;
    TFakePayroll Payroll;
    std::vector<TRecord> Records;

    std::string Describe() const;
};

TScenario MakeScenario(uint64_t seed);

// The records as the simulator's data file holds them (a JSON array).
std::string RecordsJson(const std::vector<TRecord>& records);

}  // namespace export_model
