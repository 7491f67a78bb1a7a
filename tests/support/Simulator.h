#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The throw-away CA and server certificates (made once per build folder by sim/testca.py).
struct TestCertificates {
    std::filesystem::path Dir;
    std::string CaFile() const { return (Dir / "ca.pem").string(); }
    std::string ServerCert() const { return (Dir / "server.pem").string(); }
    std::string ServerKey() const { return (Dir / "server.key").string(); }
    std::string WrongHostCert() const { return (Dir / "wronghost.pem").string(); }
    std::string WrongHostKey() const { return (Dir / "wronghost.key").string(); }
};
const TestCertificates& Certificates();

// One simulator from sim/ running as a child process on a loopback port, over HTTPS with the
// test CA. Stopped with the object.
class SimulatorProcess {
public:
    // script: file name under sim/, e.g. "payroll_server.py"; extraArgs: e.g. {"--data", path}.
    explicit SimulatorProcess(const std::string& script, std::vector<std::string> extraArgs = {},
                              bool wrongHostCertificate = false);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    int Port() const { return port_; }
    std::string Host() const { return "127.0.0.1"; }
    std::string BaseUrl() const;  // https://127.0.0.1:PORT
    std::string CaFile() const { return Certificates().CaFile(); }

    // JSON control calls (see sim/simbase.py): Control("fault", R"({"kind":"drop"})").
    std::string Control(const std::string& name, const std::string& jsonBody = "{}") const;
    std::string Received() const;  // JSON list of the requests received so far
    void Reset() const { Control("reset"); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path readyFile_;
};

// A plain HTTPS request to a simulator, verified against the test CA (for control calls).
std::string HttpsRequest(const std::string& method, const std::string& url,
                         const std::string& body, const std::string& caFile);

}  // namespace testing_support
