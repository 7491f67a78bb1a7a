#include "timeclock/TCConnectionBase.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

// Keeps the first bytes of an answer body from the transport's trace, so that a SOAP fault
// that comes with an HTTP error status can still be read.
struct TAnswerCapture {
    static constexpr std::size_t kLimit = 1u << 20;
    std::string Raw;  // header lines, then the body
    bool Full = false;

    void Add(std::string_view data) {
        if (Full) return;
        if (Raw.size() + data.size() > kLimit) {
            Full = true;
            return;
        }
        Raw.append(data);
    }
    std::string_view Body() const {
        size_t end = Raw.find("\r\n\r\n");
        if (end == std::string::npos) return {};
        return std::string_view(Raw).substr(end + 4);
    }
};

}  // namespace

TTCConnectionBase::TTCConnectionBase(ICommonLoggerPtr logger) : logger_(std::move(logger)) {
    QZ_ASSERT("TCConnectionBase", logger_ != nullptr);
}

TXMLDocPtr TTCConnectionBase::ToXMLDoc(std::string text, const std::string& operationName,
                                       TXMLTextParser parse) {
    Logger().LogDebug(operationName + " result", MaskPrivateElements(text));
    // The document takes the text over and parses it in place.
    const std::string what = operationName + " result";
    TXMLDocPtr doc = parse ? parse(std::move(text), what) : ParseXMLText(std::move(text), what);
    CheckXML(*doc);
    doc->SetCreateMissingOnAccess(false);
    return doc;
}

void TTCConnectionBase::SetHTTPTimeoutsAndPartnerHeader(long timeoutMs,
                                                        const std::string& partnerHeader) {
    timeoutMs_ = timeoutMs;
    partnerHeader_ = partnerHeader;
}

void TTCConnectionBase::HandlePartnerAndTimeoutBeforePost(THttpsRequest& request) const {
    QZ_ASSERT("TCConnectionBase", timeoutMs_ != -1);
    QZ_ASSERT("TCConnectionBase", !partnerHeader_.empty());
    request.Headers.push_back(partnerHeader_);
    // Send and receive timeouts: the transfer aborts when no byte moves for that long.
    request.StallSeconds = std::max(1L, (timeoutMs_ + 999) / 1000);
}

void TTCConnectionBase::HandleBeforeExecute(const std::string& operationName,
                                            const std::string& maskedRequest,
                                            THttpsRequest& request) const {
    QZ_ASSERT("TCConnectionBase", timeoutMs_ != -1);
    request.ConnectTimeoutMs = timeoutMs_;
    request.TimeoutMs = 0;
    Logger().LogDebug(operationName + " request", maskedRequest);
}

void TTCConnectionBase::HandleAfterExecute(const std::string& operationName,
                                           std::string_view body) const {
    try {
        Logger().LogDebug(operationName + " response", MaskPrivateElements(body));
    } catch (const std::exception& e) {
        try {
            Logger().LogError(std::string("Cannot log the response: ") + e.what());
        } catch (...) {
        }
    }
}

std::string TTCConnectionBase::PostSoap(const std::string& url, const std::string& soapAction,
                                        const std::string& operationName, TSoapRequest& soap,
                                        const std::string& certificateFile,
                                        std::size_t maxResponseBytes) {
    THttpsRequest request;
    request.Url = url;
    request.Body = soap.Xml();
    request.CertificateFile = certificateFile;
    request.MaxResponseBytes = maxResponseBytes;
    request.Headers.push_back("Content-Type: text/xml; charset=utf-8");
    request.Headers.push_back("SOAPAction: \"" + soapAction + "\"");
    HandleBeforeExecute(operationName, soap.MaskedXml(), request);
    HandlePartnerAndTimeoutBeforePost(request);

    TAnswerCapture capture;
    request.Trace = [&capture](bool outgoing, std::string_view data) {
        if (!outgoing) capture.Add(data);
    };
    THttpsResponse response;
    try {
        response = HttpsPost(request);
    } catch (const EqzException& e) {
        // SOAP faults come with HTTP status 500: report the fault rather than the status.
        std::string_view body = capture.Body();
        if (!body.empty()) {
            HandleAfterExecute(operationName, body);
            std::string fault = SoapFaultMessage(body, ServerOfUrl(url));
            if (!fault.empty()) throw EqzException(fault);
        }
        throw ETimeClockUnreachable(e.Message());
    }
    HandleAfterExecute(operationName, response.Body);
    if (!ContainsText(response.ContentType, "xml"))
        throw EqzException(Format("The answer of %s is not XML (Content-Type \"%s\")",
                                  ServerOfUrl(url), response.ContentType));
    return std::move(response.Body);
}
