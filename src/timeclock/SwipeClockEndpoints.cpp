/*
 * Fills the time clock endpoints from the process configuration and converts the timeout from
 * seconds to milliseconds; the certificate file and response limit keep their defaults.
 */
#include "timeclock/SwipeClockEndpoints.h"

#include "common/AppConfig.h"

TSwipeClockEndpoints ConfiguredSwipeClockEndpoints() {
    const TAppConfig& config = GetAppConfig();
    TSwipeClockEndpoints endpoints;
    endpoints.EmployeeServiceUrl = config.TimeClockEmployeeServiceUrl;
    endpoints.EmployeeServiceNamespace = config.TimeClockEmployeeNamespace;
    endpoints.Api12Url = config.TimeClockApi12Url;
    endpoints.Api12Namespace = config.TimeClockApi12Namespace;
    endpoints.TimeoutMs = config.TimeClockTimeoutSeconds * 1000;
    return endpoints;
}
