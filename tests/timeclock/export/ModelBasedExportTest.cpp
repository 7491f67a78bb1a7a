// Random payroll companies and time clock sites from a seed, exported against the time clock
// simulator in both modes and on both site kinds, checked against an independent model (see
// model/ExportModel.h). A failing seed is replayed by
//   VELMORA_EXPORT_MODEL_SEED=<seed> VELMORA_EXPORT_MODEL_SECONDS=0 <this program>
// and kept in kKeptSeeds once understood. scripts/export-model-test.sh runs it for longer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "ExportSimSupport.h"
#include "RecordingLogger.h"
#include "model/ExportModel.h"
#include "model/RandomCompany.h"
#include "support/ScriptedInteraction.h"
#include "timeclock/SwipeClockConnection.h"
#include "timeclock/XMLDoc.h"
#include "timeclock/export/SwipeClockEmployeeUpdater.h"

namespace {

using export_model::TRecord;

// Seeds that once found a fault: 5 sent an untrimmed supervisor while the plan showed it trimmed.
const uint64_t kKeptSeeds[] = {5};

class ModelBasedExportTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sim_ = new export_test::TTimeClockSim(); }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }

    static TSwipeClockConnectionParam Site(const export_model::TScenario& s) {
        return s.PlusSite ? export_test::TTimeClockSim::Site()
                          : export_test::TTimeClockSim::Consolidated();
    }

    static std::vector<TRecord> Records(const TSwipeClockConnectionParam& site) {
        TSwipeClockConnection connection(site, std::make_shared<TRecordingLogger>(),
                                         sim_->Endpoints());
        const TXMLNewDataSet list = connection.GetEmployees();
        std::vector<TRecord> records;
        for (int i = 0; i < list.Count(); ++i) {
            TRecord record;
            for (pugi::xml_node child : list.Employees(i).Node().children())
                record[child.name()] = child.child_value();
            records.push_back(record);
        }
        return records;
    }

    // The broken rules of one seed's run, each line starting with the scenario.
    static std::string RunSeed(uint64_t seed) {
        export_model::TScenario s = export_model::MakeScenario(seed);
        const TSwipeClockConnectionParam site = Site(s);
        sim_->Process().Reset();
        sim_->Process().Control("cards", "{\"site\":\"" + site.Site + "\",\"employees\":" +
                                             export_model::RecordsJson(s.Records) +
                                             ",\"time_cards\":[]}");
        export_model::TObservedRun run;
        run.Before = Records(site);
        run.Today = DateToSwipeClockDate(Now());

        auto logger = std::make_shared<TRecordingLogger>();
        TSwipeClockEmployeeUpdater updater(site, s.Consolidated, s.Payroll, logger, s.Options,
                                           sim_->Endpoints(), SystemClock());
        TAnalyzeResult analysis;
        updater.Analyze(analysis);
        testing_support::TScriptedInteraction progress;
        TSyncStat stat;
        updater.Apply(*analysis.Actions, progress, stat);

        run.Changes = sim_->Changes();
        run.After = Records(site);
        run.Plan = analysis.Actions.get();
        TSwipeClockEmployeeUpdater second(site, s.Consolidated, s.Payroll,
                                          std::make_shared<TRecordingLogger>(), s.Options,
                                          sim_->Endpoints(), SystemClock());
        TAnalyzeResult again;
        second.Analyze(again);
        run.SecondPlan = again.Actions.get();

        std::string report;
        if (std::getenv("VELMORA_EXPORT_MODEL_VERBOSE")) {
            // What a failing seed did, for the one who looks into it.
            std::printf("%s\nplan:\n%s\nchanges: %s\n", s.Describe().c_str(),
                        analysis.Actions->ToText().c_str(),
                        sim_->Process().Control("changes").c_str());
            for (const TRecord& r : run.Before) {
                std::string line;
                for (const auto& [name, value] : r) line += name + "=" + value + " ";
                std::printf("before: %s\n", line.c_str());
            }
            for (const TFakeEmployee& e : s.Payroll.Employees) {
                std::string line;
                for (const auto& [name, value] : e.Fields) line += name + "=" + value + " ";
                for (const auto& [name, value] : e.Additional) line += name + "=" + value + " ";
                std::printf("payroll: %s\n", line.c_str());
            }
        }
        for (const std::string& broken : export_model::CheckRun(s, run))
            report += s.Describe() + ": " + broken + "\n";
        const TJson refused = TJson::Parse(sim_->Process().Control("refused"))["refused"];
        for (size_t i = 0; i < refused.Size(); ++i)
            report += s.Describe() + ": the service refused a request: " + refused[i].Text() + "\n";
        return report;
    }

    static export_test::TTimeClockSim* sim_;
};

export_test::TTimeClockSim* ModelBasedExportTest::sim_ = nullptr;

TEST_F(ModelBasedExportTest, FixedSeedsKeepTheModel) {
    for (uint64_t seed = 1; seed <= 12; ++seed) EXPECT_EQ(RunSeed(seed), "");
}

TEST_F(ModelBasedExportTest, KeptSeedsKeepTheModel) {
    for (uint64_t seed : kKeptSeeds) EXPECT_EQ(RunSeed(seed), "");
}

// Runs only when VELMORA_EXPORT_MODEL_SECONDS is set: seeds from VELMORA_EXPORT_MODEL_SEED
// (default 1000) on, until that many seconds have passed (0: the first seed alone).
TEST_F(ModelBasedExportTest, LongerRun) {
    const char* seconds = std::getenv("VELMORA_EXPORT_MODEL_SECONDS");
    if (!seconds) GTEST_SKIP() << "VELMORA_EXPORT_MODEL_SECONDS is not set";
    const char* first = std::getenv("VELMORA_EXPORT_MODEL_SEED");
    uint64_t seed = first ? std::strtoull(first, nullptr, 10) : 1000;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
    int runs = 0, failed = 0;
    do {
        const std::string report = RunSeed(seed);
        ++runs;
        if (!report.empty()) {
            ++failed;
            ADD_FAILURE() << report;
        }
        ++seed;
    } while (std::chrono::steady_clock::now() < end);
    std::printf("seeds %s..%llu: %d runs, %d failed\n", first ? first : "1000",
                static_cast<unsigned long long>(seed - 1), runs, failed);
}

}  // namespace
