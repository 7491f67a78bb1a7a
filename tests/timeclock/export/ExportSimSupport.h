#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "support/MiniJson.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"
#include "support/TimeClockSimEndpoints.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/SwipeClockEndpoints.h"

namespace export_test {

// "Now" for every export test: 2026-11-10 10:00.
class TFixedClock : public IClock {
  public:
    TDateTime Now() const override { return EncodeDateTime({2026, 11, 10, 10, 0, 0, 0}); }
};

inline std::string TestDataFile(const std::string& name) {
    return (testing_support::SourceDir() / "tests/timeclock/export/testdata" / name).string();
}

// The time clock simulator with the export's sites: "5005" (a consolidated classic site) and
// "6006" (a TimeWorks Plus site of one company).
class TTimeClockSim {
  public:
    explicit TTimeClockSim(const std::string& dataFile = "export_sites.json")
        : sim_("timeclock_server.py", {"--data", TestDataFile(dataFile)}) {}

    TSwipeClockEndpoints Endpoints() const {
        return testing_support::TimeClockSimEndpoints(sim_.BaseUrl(), sim_.CaFile(), 30000);
    }
    static TSwipeClockConnectionParam Consolidated() {
        return {"cons.api", "Cons-Secret-5", "5005", false};
    }
    static TSwipeClockConnectionParam Site() {
        return {"plus.api", "Plus-Secret-6", "6006", false};
    }

    // The employee changes the simulator carried out, in order.
    TJson Changes() const { return TJson::Parse(sim_.Control("changes"))["changes"]; }
    const testing_support::SimulatorProcess& Process() const { return sim_; }

  private:
    testing_support::SimulatorProcess sim_;
};

// The FieldsToUpdate of a recorded UpdateEmployeeFields change as "Name=Value" texts.
inline std::vector<std::string> FieldTexts(const TJson& change) {
    std::vector<std::string> texts;
    const TJson& fields = change["params"]["Fields"];
    for (size_t i = 0; i < fields.Size(); ++i)
        texts.push_back(fields[i]["FieldName"].Text() + "=" + fields[i]["Value"].Text());
    return texts;
}

}  // namespace export_test
