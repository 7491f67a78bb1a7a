#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Exceptions.h"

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

// A failed request. RequestSent tells whether every byte of the request left this side (the
// server may then have acted on it even though its answer was lost); Status and Body are those
// of an HTTP error answer (Body as libcurl decoded it), else 0 and empty.
class EHttpsError : public EqzException {
  public:
    EHttpsError(const std::string& message, bool requestSent, long status = 0,
                std::string contentType = {}, std::string body = {}, bool timedOut = false)
        : EqzException(message),
          requestSent_(requestSent),
          timedOut_(timedOut),
          status_(status),
          contentType_(std::move(contentType)),
          body_(std::move(body)) {}
    bool RequestSent() const { return requestSent_; }
    // No answer within the time limit: the server may still be working on the request.
    bool TimedOut() const { return timedOut_; }
    long Status() const { return status_; }
    const std::string& ContentType() const { return contentType_; }
    const std::string& Body() const { return body_; }

  private:
    bool requestSent_;
    bool timedOut_;
    long status_;
    std::string contentType_;
    std::string body_;
};

// Throws EHttpsError with a clear message naming the server (host:port) on any transport
// error, TLS failure, timeout, oversized answer or HTTP status >= 400 (status and a short
// excerpt of the body in the message; unless ReturnErrorStatus). Raises ECancelledByOperator
// when the work on this thread was cancelled (common/Cancellation.h): before anything is sent,
// or by aborting the transfer in flight.
THttpsResponse HttpsPost(const THttpsRequest& request);

// "host:port" of a URL, for messages.
std::string ServerOfUrl(const std::string& url);
