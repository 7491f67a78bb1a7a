#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/ConnectionSettings.h"
#include "support/Simulator.h"

// A company of the simulated bureau, named as the payroll simulator names it.
inline TVelCompanyDef BureauCompany(int cl, int co, const std::string& code,
                                    const std::string& client) {
    TVelCompanyDef company;
    company.ClNbr = cl;
    company.CoNbr = co;
    company.CustomCompanyNumber = code;
    company.Name = code + " company";
    company.CustomClientNumber = client;
    company.ClientName = client + " client";
    return company;
}

// Harbor Foods: client C200, company HF01, on the TimeWorks Plus site.
inline TVelCompanyDef Harbor() {
    return BureauCompany(2, 21, "HF01", "C200");
}

// Harbor Foods' one open batch, moved to the period of the site's punches (payroll simulator
// "data" control).
inline const char* const kHarborBatch =
    R"({"key": "batches", "rows": [{"CL_NBR": 2, "PR_NBR": 2101, "PR_BATCH_NBR": 6001,
        "PERIOD_BEGIN_DATE": "2026-11-29", "PERIOD_END_DATE": "2026-12-12", "ChecksCount": 10,
        "EarningsCount": 0}]})";

// A suite sharing one payroll and one time clock simulator, both reset before each test.
class TSimulatorPairTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        payroll = new testing_support::SimulatorProcess("payroll_server.py");
        timeclock = new testing_support::SimulatorProcess("timeclock_server.py");
    }
    static void TearDownTestSuite() {
        delete payroll;
        payroll = nullptr;
        delete timeclock;
        timeclock = nullptr;
    }
    void SetUp() override {
        payroll->Reset();
        timeclock->Reset();
    }

    static inline testing_support::SimulatorProcess* payroll = nullptr;
    static inline testing_support::SimulatorProcess* timeclock = nullptr;
};
