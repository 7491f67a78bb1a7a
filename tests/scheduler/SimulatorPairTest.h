#pragma once

#include <gtest/gtest.h>

#include "support/Simulator.h"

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
