/*
 * Checks that the echo simulator answers over verified TLS, records the body it received, and
 * forgets it after Reset.
 */
#include <gtest/gtest.h>

#include "support/Simulator.h"

using namespace testing_support;

TEST(Simulator, StartsOverVerifiedTlsAndRecordsRequests) {
    SimulatorProcess echo("echo_server.py");
    EXPECT_EQ(HttpsRequest("POST", echo.BaseUrl() + "/x", "hello", echo.CaFile()), "hello");
    EXPECT_NE(echo.Received().find("hello"), std::string::npos);
    echo.Reset();
    EXPECT_EQ(echo.Received(), "[]");
}
