/*
 * Runs helper Python scripts as child processes and talks to them over HTTPS. Certificates() runs
 * the CA script once through RunAndWait and caches the folder it filled. SimulatorProcess forks a
 * simulator script with the server certificate and key, port 0 and a ready file in a fresh
 * temporary folder, then polls that file for the port in use. The destructor sends SIGTERM, reaps
 * the child and deletes the folder. Control, Received and Reset all go through HttpsRequest, a
 * libcurl call that verifies the peer against the test CA file.
 */
#include "support/Simulator.h"

#include <curl/curl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/TestSupport.h"

namespace testing_support {

namespace {

// Forks, executes args[0] looked up on PATH, and blocks until it ends. Returns the exit status, or
// -1 when the child was ended by a signal. A child whose exec fails exits with 127, so a missing
// program reads as status 127.
int RunAndWait(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execvp needs the argument array to end with a null pointer.
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit rather than exit, so the forked child does not run the parent's atexit handlers or
        // flush stdio buffers it inherited.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// libcurl write callback. It appends the size*count bytes to the std::string given as
// CURLOPT_WRITEDATA. Returning the same count tells curl everything was taken; any other value
// would abort the transfer.
size_t AppendToString(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}  // namespace

const TestCertificates& Certificates() {
    // A function-local static is built once, even with several threads. If the lambda throws, the
    // next call tries again.
    static const TestCertificates certificates = [] {
        TestCertificates c{BuildDir() / "test-ca"};
        std::string script = (SourceDir() / "sim" / "testca.py").string();
        // Any non-zero status throws, including 127 when python3 cannot be started.
        if (RunAndWait({"python3", script, c.Dir.string()}) != 0)
            throw std::runtime_error("sim/testca.py failed");
        return c;
    }();
    return certificates;
}

SimulatorProcess::SimulatorProcess(const std::string& script, std::vector<std::string> extraArgs,
                                   bool wrongHostCertificate) {
    const TestCertificates& certs = Certificates();
    // mkdtemp rewrites the six X's in place, so the pattern must be a writable array rather than a
    // string literal.
    char pattern[] = "/tmp/velmora-sim-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The ready file gets a folder of its own, so the destructor can remove the whole folder.
    readyFile_ = std::filesystem::path(pattern) / "port";

    // The real port is not passed here. It is read back from the ready file below.
    std::vector<std::string> args = {
        "python3", (SourceDir() / "sim" / script).string(),
        "--cert", wrongHostCertificate ? certs.WrongHostCert() : certs.ServerCert(),
        "--key", wrongHostCertificate ? certs.WrongHostKey() : certs.ServerKey(),
        "--port", "0", "--ready-file", readyFile_.string()};
    // Extra arguments come after the fixed options.
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A test that crashes must not leave its simulators behind (they would also hold
        // ctest's output pipe open).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Polls every 20 ms for up to 20 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(readyFile_)) {
            // The file may exist before its text is complete. atoi gives 0 for empty or partial
            // text, so the loop keeps polling until it reads a positive port.
            port_ = std::atoi(ReadFileText(readyFile_).c_str());
            if (port_ > 0) return;
        }
        int status = 0;
        // With WNOHANG this returns the pid only once the child has ended, and it reaps that
        // child.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("simulator " + script + " exited at start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("simulator " + script + " did not start");
}

// Only a started child is signalled. The blocking waitpid then waits for the script to exit before
// the folder is removed. The error_code overload keeps remove_all from throwing in the destructor.
SimulatorProcess::~SimulatorProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(readyFile_.parent_path(), ignored);
}

std::string SimulatorProcess::BaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

// POSTs the JSON body to /_control/<name> and returns the answer body. Only transport failures
// throw.
std::string SimulatorProcess::Control(const std::string& name, const std::string& jsonBody) const {
    return HttpsRequest("POST", BaseUrl() + "/_control/" + name, jsonBody, CaFile());
}

std::string SimulatorProcess::Received() const {
    return HttpsRequest("GET", BaseUrl() + "/_control/received", "", CaFile());
}

// Uses one curl handle per call. Only "POST" gets a body; any other method value sends curl's
// default GET. HTTP error statuses are returned as body text, because curl reports them as
// CURLE_OK unless told otherwise.
std::string HttpsRequest(const std::string& method, const std::string& url,
                         const std::string& body, const std::string& caFile) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) throw std::runtime_error("curl_easy_init failed");
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The test CA file is the only trust root, so a server certificate not issued by it fails the
    // request.
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // 30-second limit for the whole transfer.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    struct curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (method == "POST") {
        // curl does not copy POSTFIELDS, so body must stay alive until curl_easy_perform returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        // The size is given explicitly, so the length comes from body.size() and not from
        // searching for a terminating zero.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    CURLcode code = curl_easy_perform(curl);
    // The header list is freed only after the transfer, because curl reads it during
    // curl_easy_perform.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK)
        throw std::runtime_error(std::string("control request failed: ") + curl_easy_strerror(code));
    return answer;
}

}  // namespace testing_support
