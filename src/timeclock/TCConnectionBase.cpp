#include "timeclock/TCConnectionBase.h"

#include "common/Cancellation.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

// The start of an answer body on one line, for messages.
std::string Excerpt(std::string_view body) {
    std::string text(body.substr(0, 200));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return Trim(text);
}

// The details of a "<operation> result" debug message: the text itself is in the response.
std::string ResultNote(const std::string& text) {
    return Format("%d characters, as in the response above", static_cast<long long>(text.size()));
}

}  // namespace

TTCConnectionBase::TTCConnectionBase(ICommonLoggerPtr logger) : logger_(std::move(logger)) {
    QZ_ASSERT("TCConnectionBase", logger_ != nullptr);
}

TXMLDocPtr TTCConnectionBase::ToXMLDoc(std::string text, const std::string& operationName,
                                       TXMLTextParser parse) {
    // The text is in the response logged just before: a large list is not logged twice.
    Logger().LogDebug(operationName + " result", ResultNote(text));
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

    // SOAP faults come with HTTP status 500: the body (as libcurl decoded it, whatever the
    // transfer encoding) says what went wrong, not the status.
    request.ReturnErrorStatus = true;
    THttpsResponse response;
    try {
        response = HttpsPost(request);
    } catch (const ECancelledByOperator&) {
        throw;
    } catch (const EHttpsError& e) {
        throw ETimeClockUnreachable(e.Message(), e.RequestSent());
    } catch (const EqzException& e) {
        throw ETimeClockUnreachable(e.Message());
    }
    const std::string server = ServerOfUrl(url);
    // A redirect is no answer of the service either: it names where the address now points.
    if (response.Status >= 300 && response.Status < 400)
        throw ETimeClockUnreachable(
            Format("The answer of %s is a redirect (HTTP status %d) to %s", server, response.Status,
                   response.RedirectUrl.empty() ? std::string("an unnamed address")
                                                : response.RedirectUrl));
    if (response.Status >= 400) {
        HandleAfterExecute(operationName, response.Body);
        std::string fault = SoapFaultMessage(response.Body, server);
        if (!fault.empty()) throw EqzException(fault);
        throw ETimeClockUnreachable(Format("HTTPS request to %s failed: HTTP status %d: %s", server,
                                           response.Status, Excerpt(response.Body)),
                                    response.Status >= 500);
    }
    HandleAfterExecute(operationName, response.Body);
    if (!ContainsText(response.ContentType, "xml"))
        throw EqzException(Format("The answer of %s is not XML (Content-Type \"%s\")",
                                  ServerOfUrl(url), response.ContentType));
    return std::move(response.Body);
}
