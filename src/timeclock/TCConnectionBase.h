#pragma once

#include <memory>
#include <string>

#include "common/Exceptions.h"
#include "log/Logger.h"
#include "payroll/HttpsTransport.h"
#include "timeclock/SoapMessage.h"
#include "timeclock/XMLDoc.h"

// The service could not be reached or gave no answer of its own (no connection, timeout, an
// HTTP failure without a SOAP fault): unlike a refusal, retrying later may succeed.
class ETimeClockUnreachable : public EqzException {
  public:
    explicit ETimeClockUnreachable(const std::string& message, bool mayHaveArrived = false)
        : EqzException(message), mayHaveArrived_(mayHaveArrived) {}
    // The request was sent whole (no answer in time, a dropped connection, an HTTP failure of
    // the server): the service may have carried it out.
    bool MayHaveArrived() const { return mayHaveArrived_; }

  private:
    bool mayHaveArrived_;
};

// What every time clock service connection shares: the logger, the HTTP timeout and partner
// header line that go with every request, the request and response debug logs, and turning a
// result text into a checked XML document.
class TTCConnectionBase {
  public:
    explicit TTCConnectionBase(ICommonLoggerPtr logger);
    virtual ~TTCConnectionBase() = default;
    TTCConnectionBase(const TTCConnectionBase&) = delete;
    TTCConnectionBase& operator=(const TTCConnectionBase&) = delete;

    // Logs the text as "<operation> result", parses it (a blank text gives a document without
    // a document element), checks it and returns it strict (absent elements are errors).
    // parse, when given, replaces ParseXMLText (for documents read item by item).
    using TXMLTextParser = TXMLDocPtr (*)(std::string&&, std::string_view);
    virtual TXMLDocPtr ToXMLDoc(std::string text, const std::string& operationName,
                                TXMLTextParser parse = nullptr);
    virtual void CheckXML(const TXMLDoc& doc) = 0;

    void SetHTTPTimeoutsAndPartnerHeader(long timeoutMs, const std::string& partnerHeader);
    long HTTPTimeout() const { return timeoutMs_; }
    const std::string& PartnerHeader() const { return partnerHeader_; }

  protected:
    ICommonLogger& Logger() const { return *logger_; }
    const ICommonLoggerPtr& LoggerPtr() const { return logger_; }

    // Adds the partner header line and sets the timeouts of one HTTP request.
    void HandlePartnerAndTimeoutBeforePost(THttpsRequest& request) const;
    // Before a call: the request's timeouts, and the debug message "<operation> request"
    // with the request (secrets masked) as detail.
    void HandleBeforeExecute(const std::string& operationName, const std::string& maskedRequest,
                             THttpsRequest& request) const;
    // After a call: the debug message "<operation> response" with the body (passwords masked);
    // a failure to log is logged as an error and swallowed.
    void HandleAfterExecute(const std::string& operationName, std::string_view body) const;

    // Posts one SOAP call and returns the answer's body. A SOAP fault, an HTTP failure or a
    // timeout raises an error (ETimeClockUnreachable unless the service answered with a
    // fault); the response is logged in every case it was received.
    std::string PostSoap(const std::string& url, const std::string& soapAction,
                         const std::string& operationName, TSoapRequest& request,
                         const std::string& certificateFile, std::size_t maxResponseBytes);

  private:
    ICommonLoggerPtr logger_;
    long timeoutMs_ = -1;
    std::string partnerHeader_;
};
