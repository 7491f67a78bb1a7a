#pragma once

#include <cstddef>
#include <string>

// Where the time clock services are and how long a call may take. The addresses and
// namespaces come from the configuration (TAppConfig); tests point them at the simulator.
struct TSwipeClockEndpoints {
    std::string EmployeeServiceUrl;        // employee web service endpoint (.asmx)
    std::string EmployeeServiceNamespace;  // no trailing slash; SOAPAction = ns + "/" + operation
    std::string Api12Url;                  // API12 endpoint
    std::string Api12Namespace;            // ends in a slash; SOAPAction = ns + operation
    std::string CertificateFile;           // extra trusted CA (`Certificate` alias), may be empty
    long TimeoutMs = 1800000;              // connect, send and receive timeout (30 minutes)
    // Largest answer accepted: a large site's pay period can be hundreds of megabytes.
    std::size_t MaxResponseBytes = std::size_t{1} << 30;
};

// The endpoints of the process configuration (GetAppConfig()).
TSwipeClockEndpoints ConfiguredSwipeClockEndpoints();

// The partner header line sent with every request.
inline constexpr const char* kSwipeClockPartnerHeader = "X-Associated-Partner: Velmora";
inline constexpr long kSwipeClockTimeoutMs = 1800000;
