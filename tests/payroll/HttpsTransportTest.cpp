/*
 * Exercises HttpsPost against a local echo simulator: a successful post with byte tracing, refusal
 * of certificates that do not verify, injected server faults, and refusal of plain HTTP or a
 * missing CA file. RequestTo builds a POST to /RPC2 that trusts the simulator's CA file. ErrorOf
 * turns a thrown EqzException into its message.
 */
#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "payroll/HttpsTransport.h"
#include "support/Simulator.h"

using testing_support::SimulatorProcess;

namespace {

// The connect timeout is 5000 ms and the stall limit 10 seconds; tests that need tighter limits
// change them on the returned copy.
THttpsRequest RequestTo(const SimulatorProcess& sim, const std::string& body) {
    THttpsRequest request;
    request.Url = sim.BaseUrl() + "/RPC2";
    request.Body = body;
    request.Headers = {"Content-Type: text/xml"};
    request.CertificateFile = sim.CaFile();
    request.ConnectTimeoutMs = 5000;
    request.StallSeconds = 10;
    return request;
}

// A successful post returns an empty string, so every find on the result fails and an unexpected
// success is reported as a test failure.
std::string ErrorOf(const THttpsRequest& request) {
    try {
        HttpsPost(request);
    } catch (const EqzException& e) {
        return e.Message();
    }
    return {};
}

}  // namespace

TEST(HttpsTransport, PostsOverVerifiedTlsAndTracesTheRawBytes) {
    SimulatorProcess echo("echo_server.py");
    THttpsRequest request = RequestTo(echo, "<hello/>");
    std::string sent, received;
    // The trace sees raw bytes in both directions, so the request line and body show up in sent
    // and the status line in received.
    request.Trace = [&](bool outgoing, std::string_view data) {
        (outgoing ? sent : received) += data;
    };
    THttpsResponse response = HttpsPost(request);
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.Body, "<hello/>");
    EXPECT_EQ(response.ContentType, "text/xml");
    EXPECT_NE(sent.find("POST /RPC2"), std::string::npos);
    EXPECT_NE(sent.find("<hello/>"), std::string::npos);
    EXPECT_NE(received.find(" 200 OK"), std::string::npos);
}

TEST(HttpsTransport, RefusesUntrustedOrWrongHostCertificates) {
    SimulatorProcess echo("echo_server.py");
    THttpsRequest noExtraCa = RequestTo(echo, "x");
    // Without the simulator's CA file the echo server's certificate does not verify, and the post
    // fails.
    noExtraCa.CertificateFile.clear();
    EXPECT_NE(ErrorOf(noExtraCa).find("TLS failure"), std::string::npos);

    SimulatorProcess wrongHost("echo_server.py", {}, true);
    std::string error = ErrorOf(RequestTo(wrongHost, "x"));
    EXPECT_NE(error.find("TLS failure"), std::string::npos) << error;
    // The error must also name the host and port that was contacted.
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(wrongHost.Port())), std::string::npos)
        << error;
}

TEST(HttpsTransport, FaultsGiveErrorsNamingTheServer) {
    SimulatorProcess echo("echo_server.py");
    const std::string server = "127.0.0.1:" + std::to_string(echo.Port());
    struct Case {
        const char* Fault;
        const char* Expected;
    } cases[] = {
        {R"({"kind":"big","bytes":3000000})", "larger than"},
        {R"({"kind":"drop"})", "failed"},
        {R"({"kind":"http500"})", "HTTP status 500: Internal Server Error"},
        {R"({"kind":"delay","seconds":3})", "timed out"},
    };
    for (const Case& c : cases) {
        echo.Control("fault", c.Fault);
        THttpsRequest request = RequestTo(echo, "x");
        // The 1 MiB cap is below the 3,000,000-byte fault, and the 1000 ms timeout is shorter than
        // the 3-second delay.
        request.MaxResponseBytes = 1u << 20;
        request.TimeoutMs = 1000;
        std::string error = ErrorOf(request);
        EXPECT_NE(error.find(c.Expected), std::string::npos) << c.Fault << ": " << error;
        EXPECT_NE(error.find(server), std::string::npos) << c.Fault << ": " << error;
        // Reset clears the injected fault so each case starts from a healthy server.
        echo.Reset();
    }
    // The simulator is healthy again after the faults.
    EXPECT_EQ(HttpsPost(RequestTo(echo, "again")).Body, "again");
}

TEST(HttpsTransport, RefusesPlainHttpAndMissingCaFile) {
    THttpsRequest plain;
    // No simulator is needed, because the URL is refused for its scheme before any connection is
    // tried.
    plain.Url = "http://127.0.0.1:1/RPC2";
    EXPECT_NE(ErrorOf(plain).find("only HTTPS"), std::string::npos);

    SimulatorProcess echo("echo_server.py");
    THttpsRequest missing = RequestTo(echo, "x");
    missing.CertificateFile = "/nonexistent/ca.pem";
    EXPECT_NE(ErrorOf(missing).find("certificate file"), std::string::npos) << ErrorOf(missing);
}
