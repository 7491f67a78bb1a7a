#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One HTTPS POST with verified TLS: the system's trusted CAs plus, when given, the certificates
// of an extra CA file.
struct THttpsRequest {
    std::string Url;
    std::string Body;
    std::vector<std::string> Headers;  // "Name: value"
    std::string CertificateFile;       // extra trusted CA (the `Certificate` alias), may be empty
    long ConnectTimeoutMs = 30000;
    long TimeoutMs = 0;      // whole request; 0 = none
    long StallSeconds = 60;  // abort when no byte moves for this long
    size_t MaxResponseBytes = 64u << 20;
    // An HTTP error status (>= 400) is returned with its body instead of raised, for callers
    // whose errors come in the body (SOAP faults).
    bool ReturnErrorStatus = false;
    std::function<void(bool outgoing, std::string_view data)> Trace;  // raw bytes, for debug logs
};

struct THttpsResponse {
    long Status = 0;
    std::string ContentType;
    std::string Body;         // as libcurl decoded it (chunked transfer encoding undone)
    std::string RedirectUrl;  // the Location of a 3xx answer (redirects are not followed)
};

// Throws EqzException with a clear message naming the server (host:port) on any transport
// error, TLS failure, timeout, oversized answer or HTTP status >= 400 (status and a short
// excerpt of the body in the message; unless ReturnErrorStatus).
THttpsResponse HttpsPost(const THttpsRequest& request);

// "host:port" of a URL, for messages.
std::string ServerOfUrl(const std::string& url);
