#pragma once

#include <string>

#include "timeclock/SwipeClockEndpoints.h"

namespace testing_support {

// The time clock services at baseUrl (the simulator's address, or one that fails on purpose)
// with the real services' paths and namespaces, trusting the simulator's certificate authority.
inline TSwipeClockEndpoints TimeClockSimEndpoints(
    const std::string& baseUrl, const std::string& caFile,
    long timeoutMs = TSwipeClockEndpoints{}.TimeoutMs) {
    TSwipeClockEndpoints e;
    e.EmployeeServiceUrl = baseUrl + "/scci/xml/EmployeeWebServiceInterface.asmx";
    e.EmployeeServiceNamespace = "https://secure.swipeclock.com/scci";
    e.Api12Url = baseUrl + "/pg/api12.asmx";
    e.Api12Namespace = "http://www.swipeclock.com/pg/api12/";
    e.CertificateFile = caFile;
    e.TimeoutMs = timeoutMs;
    return e;
}

}  // namespace testing_support
