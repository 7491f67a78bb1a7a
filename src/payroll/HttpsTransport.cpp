/*
 * Sends one HTTPS POST through a libcurl easy handle and turns every way it can end into either a
 * response or an exception. HttpsPost fills a TTransferState on its stack and hands its address to
 * the progress, write, debug and TLS-context callbacks. Each callback records in that state why it
 * stopped the transfer, such as a cancel, a stall, an oversized answer or a bad CA file. Once
 * curl_easy_perform returns, HttpsPost reads those flags to pick the error message and the
 * RequestSent and TimedOut values of EHttpsError. libcurl's global setup runs once, before the
 * first handle is made.
 */
#include "payroll/HttpsTransport.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "common/Cancellation.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

// libcurl's global init must run before any handle is created. call_once makes it run once, even
// when several threads post at the same time.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared by all four callbacks through their user pointers. It lives on HttpsPost's stack, so it
// outlives curl_easy_perform, which is the only place the callbacks run.
struct TTransferState {
    const THttpsRequest* Request = nullptr;
    CURL* Handle = nullptr;
    std::string Body;
    bool TooBig = false;
    bool Cancelled = false;
    std::string CaError;
    // The stall limit, kept by hand: libcurl's low-speed check averages over several seconds
    // and fired seconds late.
    std::chrono::steady_clock::time_point LastMoved = std::chrono::steady_clock::now();
    // Bytes downloaded plus bytes uploaded at the last change. Any change in this total counts as
    // movement and restarts the stall clock.
    curl_off_t Moved = 0;
    bool Stalled = false;
};

// Called by libcurl at least once a second while a transfer runs: a nonzero answer aborts it,
// when the operator cancelled or when no byte moved for the stall limit.
int OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* state = static_cast<TTransferState*>(user);
    state->Cancelled = CancellationRequested();
    if (state->Cancelled) return 1;
    // A StallSeconds of 0 or less turns off only the stall check; a cancel is still honoured on
    // every call.
    if (state->Request->StallSeconds <= 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (downloaded + uploaded != state->Moved) {
        state->Moved = downloaded + uploaded;
        state->LastMoved = now;
        return 0;
    }
    // Example: with StallSeconds 60, if the total last changed at t and this call comes at t+60
    // with the same total, the transfer is aborted.
    if (now - state->LastMoved >= std::chrono::seconds(state->Request->StallSeconds)) {
        state->Stalled = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

// Returning fewer bytes than libcurl passed in makes it stop with a write error. TooBig records
// that the cause was size, so HttpsPost can report it as such.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TTransferState*>(user);
    size_t bytes = size * count;
    // Only the first chunk that arrives reserves space. A length of -1 means the server announced
    // no size, and then nothing is reserved.
    if (state->Body.empty() && state->Handle != nullptr) {
        // One allocation of the announced size: growing by doubling would need up to twice
        // the answer for a moment.
        curl_off_t length = -1;
        curl_easy_getinfo(state->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0 && static_cast<size_t>(length) <= state->Request->MaxResponseBytes)
            state->Body.reserve(static_cast<size_t>(length));
    }
    // Example: with MaxResponseBytes 100 and 95 bytes already kept, a 10-byte chunk aborts the
    // transfer. With MaxResponseBytes 0, any nonempty chunk aborts it.
    if (state->Body.size() + bytes > state->Request->MaxResponseBytes) {
        state->TooBig = true;
        return 0;  // makes libcurl abort the transfer
    }
    state->Body.append(data, bytes);
    return bytes;
}

// Only headers and body data in either direction reach Trace, and outgoing is true for what was
// sent. libcurl's informational text and TLS data are dropped.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* state = static_cast<TTransferState*>(user);
    if (!state->Request->Trace) return 0;
    if (type == CURLINFO_HEADER_OUT || type == CURLINFO_DATA_OUT)
        state->Request->Trace(true, std::string_view(data, size));
    else if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN)
        state->Request->Trace(false, std::string_view(data, size));
    return 0;
}

// Adds the certificates of the extra CA file to the store libcurl already filled with the
// system's CAs, so that both are trusted.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
    // libcurl calls this while it sets up the TLS context, after the system CAs are loaded, so the
    // certificates read here are added alongside them.
    auto* state = static_cast<TTransferState*>(user);
    const std::string& file = state->Request->CertificateFile;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(file.c_str(), "r"), BIO_free);
    if (!bio) {
        state->CaError = "cannot read the certificate file " + file;
        return CURLE_SSL_CERTPROBLEM;
    }
    int added = 0;
    // Reads PEM certificates one after another until a read fails at the end of the file. A
    // certificate the store refuses is freed and not counted.
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1) ++added;
        X509_free(cert);
    }
    // The final failed read leaves an entry in OpenSSL's per-thread error queue. Clearing it keeps
    // later TLS calls from picking up that stale error.
    ERR_clear_error();
    // A file without a single usable certificate fails the connection, rather than quietly relying
    // on the system CAs alone.
    if (added == 0) {
        state->CaError = "no certificate found in " + file;
        return CURLE_SSL_CERTPROBLEM;
    }
    return CURLE_OK;
}

// Cuts the body to its first 200 bytes and turns control bytes such as line breaks into spaces, so
// the error message stays on one line.
std::string Excerpt(const std::string& body) {
    std::string text = body.substr(0, 200);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return Trim(text);
}

}  // namespace

std::string ServerOfUrl(const std::string& url) {
    std::string rest = url;
    size_t scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    size_t end = rest.find_first_of("/?#");
    if (end != std::string::npos) rest = rest.substr(0, end);
    size_t at = rest.rfind('@');
    if (at != std::string::npos) rest = rest.substr(at + 1);
    // A bracketed IPv6 host contains colons even when it has no port, so the bracket test is what
    // decides whether to add one.
    if (rest.find(':') == std::string::npos || (rest.front() == '[' && rest.back() == ']'))
        rest += StartsWith(url, "http://") ? ":80" : ":443";
    return rest;
}

THttpsResponse HttpsPost(const THttpsRequest& request) {
    GlobalInit();
    // The scheme check comes before any handle exists, so a non-HTTPS address is refused without
    // opening any connection.
    ThrowIfCancelled();  // nothing is sent once the operator cancelled
    const std::string server = ServerOfUrl(request.Url);
    if (!StartsWith(request.Url, "https://"))
        throw EqzException("Refused to send to " + server + ": only HTTPS addresses are allowed");

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw EqzException("Cannot start an HTTPS request to " + server);
    TTransferState state;
    state.Request = &request;
    state.Handle = curl.get();
    // libcurl writes its detailed message here. The buffer is zeroed so that an empty first byte
    // means no message was written.
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    struct curl_slist* headers = nullptr;
    for (const std::string& header : request.Headers)
        headers = curl_slist_append(headers, header.c_str());
    // An empty "Expect:" header stops libcurl from adding "Expect: 100-continue" to larger POSTs
    // and then waiting for the server's interim reply.
    headers = curl_slist_append(headers, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                           curl_slist_free_all);

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, request.Url.c_str());
    // Limits the transfer to the https protocol only.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for its timeouts, which matters when requests run on
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl does not copy this body, so request.Body must stay unchanged until curl_easy_perform
    // returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.Body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.ConnectTimeoutMs);
    if (request.TimeoutMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.TimeoutMs);
    // Lets libcurl refuse an answer early when its announced size is already too big. Answers
    // without an announced size are caught in OnWrite.
    if (request.MaxResponseBytes > 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(request.MaxResponseBytes));
    if (request.Trace) {
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, &state);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    }
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    // Progress reporting must be switched on, otherwise OnProgress is never called and neither a
    // cancel nor a stall would be noticed.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (!request.CertificateFile.empty()) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &state);
    }

    CURLcode code = curl_easy_perform(h);
    // A stall also ends with CURLE_ABORTED_BY_CALLBACK. Only the Cancelled flag separates a
    // cancel, which raises ECancelledByOperator, from a stall, which gets a timeout message.
    if (code == CURLE_ABORTED_BY_CALLBACK && state.Cancelled) throw ECancelledByOperator();
    if (code != CURLE_OK) {
        std::string reason;
        // The size check comes first because an oversized answer ends either as a write error from
        // OnWrite or as CURLE_FILESIZE_EXCEEDED from libcurl.
        if (state.TooBig || code == CURLE_FILESIZE_EXCEEDED)
            reason = Format("the answer is larger than %d bytes",
                            static_cast<long long>(request.MaxResponseBytes));
        else if (state.Stalled)
            reason = Format("timed out (nothing was sent or received for %d seconds)",
                            static_cast<long long>(request.StallSeconds));
        else if (code == CURLE_OPERATION_TIMEDOUT)
            reason = std::string("timed out (") +
                     (errorBuffer[0] ? errorBuffer : curl_easy_strerror(code)) + ")";
        else if (!state.CaError.empty())
            reason = state.CaError;
        else
            reason = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
            code == CURLE_SSL_CONNECT_ERROR || code == CURLE_SSL_CERTPROBLEM)
            reason = "TLS failure: " + reason;
        // The request counts as sent once the whole body was uploaded. With an empty body this is
        // true even when no connection was made.
        curl_off_t uploaded = 0;
        curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        throw EHttpsError("HTTPS request to " + server + " failed: " + reason,
                          uploaded >= static_cast<curl_off_t>(request.Body.size()), 0, {}, {},
                          code == CURLE_OPERATION_TIMEDOUT || state.Stalled);
    }
    THttpsResponse response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.Status);
    char* contentType = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType) response.ContentType = contentType;
    char* redirect = nullptr;
    // Redirects are not followed, so a 3xx answer comes back to the caller with its target in
    // RedirectUrl.
    if (response.Status >= 300 && response.Status < 400 &&
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
        response.RedirectUrl = redirect;
    response.Body = std::move(state.Body);
    // An error status raises EHttpsError with RequestSent set to true and the body attached,
    // unless the caller asked to receive such answers.
    if (response.Status >= 400 && !request.ReturnErrorStatus) {
        const std::string message = Format("HTTPS request to %s failed: HTTP status %d: %s", server,
                                           response.Status, Excerpt(response.Body));
        throw EHttpsError(message, true, response.Status, response.ContentType,
                          std::move(response.Body));
    }
    return response;
}
