// The SMTP client against the SMTP simulator (sim/smtp_server.py) over real sockets.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "log/ChildProcess.h"
#include "mail/MimeText.h"
#include "mail/SmtpClient.h"
#include "mail/SmtpConfig.h"
#include "support/Simulator.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::SimulatorProcess;
using testing_support::TempDir;

namespace {

// SmtpSim runs the SMTP simulator with a fresh temporary mail directory and reads back what it
// stored. dir_ is declared before sim_, so it is built first and its path is ready when the
// initializer passes it to WithMailDir. Members are destroyed in reverse order, so the simulator
// stops before its directory is removed.
class SmtpSim {
  public:
    // The caller's options follow "--mail-dir <dir>". wrongHost is passed to SimulatorProcess
    // unchanged.
    explicit SmtpSim(std::vector<std::string> options = {}, bool wrongHost = false)
        : sim_("smtp_server.py", WithMailDir(dir_, std::move(options)), wrongHost) {}

    int Port() const { return sim_.Port(); }
    std::string CaFile() const { return sim_.CaFile(); }

    // Each stored message is the full text of one "msg-" file, returned in path order.
    std::vector<std::string> Messages() const { return Files("msg-"); }
    // The session logs are written when the server side of a session ends.
    std::string SessionLog() const {
        // Polls up to 500 times, 10 ms apart (about five seconds), and returns the first session
        // log in path order. If none appears it returns an empty string, so any find on the result
        // gives npos.
        for (int i = 0; i < 500; ++i) {
            auto logs = Files("session-");
            if (!logs.empty()) return logs.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    // The constructor takes the password before the user name. The defaults "tester" and "secret"
    // are the credentials the simulator reports as "X-Sim-Auth: tester".
    TQzSMTPClient Client(int authType, const std::string& user = "tester",
                         const std::string& password = "secret") const {
        return TQzSMTPClient("127.0.0.1", authType, password, user, Port());
    }
    // Only ExtraCaFile is set, so that the client accepts the simulator's certificate. Every other
    // security field keeps its default.
    TQzSMTPSecurity Security() const {
        TQzSMTPSecurity security;
        security.ExtraCaFile = CaFile();
        return security;
    }

  private:
    static std::vector<std::string> WithMailDir(const TempDir& dir,
                                                std::vector<std::string> options) {
        options.insert(options.begin(), {"--mail-dir", dir.Path().string()});
        return options;
    }
    // Files ending in ".tmp" are skipped. Sorting the paths makes the order the same on every run,
    // whatever order the directory listing gives.
    std::vector<std::string> Files(const std::string& prefix) const {
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(dir_.Path())) {
            std::string name = entry.path().filename().string();
            if (StartsWith(name, prefix, true) && !FinishesWith(name, ".tmp", true))
                paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        std::vector<std::string> texts;
        for (const auto& p : paths) texts.push_back(testing_support::ReadFileText(p));
        return texts;
    }

    TempDir dir_;
    SimulatorProcess sim_;
};

using testing_support::ErrorOf;

// SendQuickMessage connects, sends and disconnects, so Connected() is false afterwards. The
// ';'-separated recipients become separate RCPT TO commands and one To header joined with ", ".
// The line ".dot line" must arrive dot-stuffed as "..dot line", and the body must end with CRLF.
TEST(SmtpClient, AutomaticLoginUpgradesToTlsAndDeliversTheMessage) {
    SmtpSim sim;
    TQzSMTPClient client = sim.Client(qzsatAuto);
    client.SetSecurity(sim.Security());
    std::string trace;
    // out is true for lines the client sends, which are prefixed "C: ", and false for server
    // replies.
    client.SetTrace([&](bool out, std::string_view text) {
        trace += (out ? "C: " : "S: ") + std::string(text) + "\n";
    });
    client.SendQuickMessage("Sender <from@example.org>", "one@example.org;two@example.org",
                            "first line\r\n.dot line\r\nlast", "Report");
    EXPECT_FALSE(client.Connected());

    auto messages = sim.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string& m = messages[0];
    EXPECT_NE(m.find("X-Sim-Mail-From: <from@example.org>"), std::string::npos) << m;
    EXPECT_NE(m.find("X-Sim-Rcpt-To: <one@example.org>\r\nX-Sim-Rcpt-To: <two@example.org>"),
              std::string::npos);
    EXPECT_NE(m.find("X-Sim-TLS: yes"), std::string::npos);
    EXPECT_NE(m.find("X-Sim-Auth: tester"), std::string::npos);
    EXPECT_NE(m.find("To: one@example.org, two@example.org\r\n"), std::string::npos);
    // A bare host name is refused by strict servers (the simulator is one).
    EXPECT_EQ(m.find("X-Sim-Helo: \r\n"), std::string::npos) << m;
    EXPECT_NE(m.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(m.find("\r\n\r\nfirst line\r\n..dot line\r\nlast\r\n"), std::string::npos) << m;

    std::string log = sim.SessionLog();
    EXPECT_NE(log.find("C: STARTTLS"), std::string::npos) << log;
    EXPECT_NE(log.find("C: AUTH PLAIN"), std::string::npos) << log;
    // STARTTLS must come before AUTH PLAIN, so the credentials travel only inside TLS.
    EXPECT_LT(log.find("C: STARTTLS"), log.find("C: AUTH PLAIN"));
    // The 20-byte PLAIN credential is "tester", NUL, "tester", NUL, "secret" (6+1+6+1+6). Its
    // base64 form must never appear in the trace, which shows "AUTH PLAIN ****" instead.
    EXPECT_EQ(trace.find(QzMimeBase64EncodeStringNoCRLF(std::string("tester\0tester\0secret", 20))),
              std::string::npos);
    EXPECT_NE(trace.find("AUTH PLAIN ****"), std::string::npos) << trace;
}

// The cases check the following. With auto, the client uses the only mechanism offered (LOGIN). It
// skips AUTH when no mechanism is offered or the user name is empty. It uses a forced mechanism
// even when replies are split. It sends no AUTH with qzsatNone against a server that refuses EHLO.
// Every case must still deliver exactly one message.
TEST(SmtpClient, AuthenticationFollowsWhatTheServerOffers) {
    struct Case {
        std::vector<std::string> options;
        int authType;
        std::string user;
        std::string expectedAuth;  // the AUTH line the session log must show, "" for none
    } cases[] = {
        {{"--no-starttls", "--auth-mechanisms", "LOGIN", "--auth-equals"},
         qzsatAuto,
         "tester",
         "C: AUTH LOGIN"},
        {{"--no-starttls", "--auth-mechanisms", ""}, qzsatAuto, "tester", ""},
        {{"--no-starttls"}, qzsatAuto, "", ""},
        {{"--no-starttls"}, qzsatLogin, "tester", "C: AUTH LOGIN"},
        {{"--no-starttls", "--split-replies"}, qzsatPlain, "tester", "C: AUTH PLAIN"},
        {{"--no-starttls", "--no-ehlo"}, qzsatNone, "tester", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(JoinStrings(c.options, " "));
        // Each case gets its own simulator, so the message count and the session log belong to
        // that case only.
        SmtpSim sim(c.options);
        TQzSMTPClient client = sim.Client(c.authType, c.user);
        client.SetSecurity(sim.Security());
        ASSERT_NO_THROW(client.SendQuickMessage("a@x.org", "b@y.org", "body", "s"));
        ASSERT_EQ(sim.Messages().size(), 1u);
        std::string log = sim.SessionLog();
        if (c.expectedAuth.empty())
            EXPECT_EQ(log.find("C: AUTH"), std::string::npos) << log;
        else
            EXPECT_NE(log.find(c.expectedAuth), std::string::npos) << log;
    }
}

// With TlsOnConnect the session is encrypted from the first byte, so the simulator marks the
// message as TLS even though the log shows no STARTTLS.
TEST(SmtpClient, TlsFromTheStartAndSplitRepliesOverTls) {
    SmtpSim sim({"--tls-on-connect", "--split-replies"});
    TQzSMTPClient client = sim.Client(qzsatAuto);
    TQzSMTPSecurity security = sim.Security();
    security.TlsOnConnect = TQzSMTPSecurity::TTlsOnConnect::Yes;
    client.SetSecurity(security);
    client.SendQuickMessage("a@x.org", "b@y.org", "body", "s");
    auto messages = sim.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("X-Sim-TLS: yes"), std::string::npos);
    EXPECT_EQ(sim.SessionLog().find("C: STARTTLS"), std::string::npos);
}

// Each case must fail with the expected text, leave the client disconnected and store no message.
// The two TLS cases differ from the rest: the first does not trust the test CA, the second passes
// wrongHost to the simulator.
TEST(SmtpClient, RefusalsAndTransportFailuresRaiseClearErrors) {
    struct Case {
        std::vector<std::string> options;
        bool trustTestCa;
        bool wrongHost;
        std::string expectedPart;
    } cases[] = {
        {{"--refuse-auth"}, true, false, "535 5.7.8 Authentication credentials invalid"},
        {{"--refuse-rcpt", "b@y.org"}, true, false, "550 5.1.1 <b@y.org> Recipient refused"},
        {{"--refuse-data"}, true, false, "554 5.6.0 Message refused"},
        {{"--greeting-code", "554"}, true, false, "554 sim.test Service not available"},
        {{"--close-after", "MAIL"}, true, false, "Connection close gracefully!"},
        {{}, false, false, "TLS connection to 127.0.0.1:"},
        {{}, true, true, "TLS connection to 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        // The expected text is added to the trace label because the last two cases have identical
        // option lists.
        SCOPED_TRACE(JoinStrings(c.options, " ") + c.expectedPart);
        SmtpSim sim(c.options, c.wrongHost);
        TQzSMTPClient client = sim.Client(qzsatAuto);
        if (c.trustTestCa) client.SetSecurity(sim.Security());
        std::string error =
            ErrorOf([&] { client.SendQuickMessage("a@x.org", "b@y.org", "body", "s"); });
        EXPECT_NE(error.find(c.expectedPart), std::string::npos) << error;
        EXPECT_FALSE(client.Connected());
        EXPECT_TRUE(sim.Messages().empty());
    }
}

// Turning off AllowCleartextAuthOnLoopback makes the loopback simulator count as remote. Against a
// server without STARTTLS, the client must then stop before sending any AUTH command.
TEST(SmtpClient, PasswordIsNotSentOverAPlainConnectionToAnotherMachine) {
    SmtpSim sim({"--no-starttls"});
    TQzSMTPClient client = sim.Client(qzsatAuto);
    TQzSMTPSecurity security = sim.Security();
    security.AllowCleartextAuthOnLoopback = false;  // as if the server were elsewhere
    client.SetSecurity(security);
    std::string error = ErrorOf([&] { client.SendQuickMessage("a@x.org", "b@y.org", "b", "s"); });
    EXPECT_NE(error.find("offers no encrypted connection"), std::string::npos) << error;
    EXPECT_EQ(sim.SessionLog().find("C: AUTH"), std::string::npos);
}

// Binding to port 0 (addr is zeroed) makes the kernel pick a free port, and getsockname reads
// which one. Once the socket is closed, a connect there is refused: 111 is ECONNREFUSED on Linux.
TEST(SmtpClient, UnreachableServerGivesTheSocketErrorFormat) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd);  // nothing listens there now
    TQzSMTPClient client("127.0.0.1", qzsatNone, "", "", port);
    EXPECT_EQ(ErrorOf([&] { client.SendQuickMessage("a@x.org", "b@y.org", "b", "s"); }),
              "Connection refused (Error code:111)");
    // The reserved ".invalid" top-level domain never resolves, so name lookup fails. Only the
    // message prefix is checked because the error code can vary.
    TQzSMTPClient unknown("no-such-host.invalid", qzsatNone, "", "", 25);
    EXPECT_NE(ErrorOf([&] {
                  unknown.SendQuickMessage("a@x.org", "b@y.org", "b", "s");
              }).find("Host not found (Error code:"),
              std::string::npos);
}

// sendmail builds a multipart message from a TSmtpConfig and attaches the file. The file name
// contains a space, so it must appear quoted in Content-Disposition.
TEST(SmtpClient, SendmailAttachesTheFileAndEncodesNonAsciiText) {
    SmtpSim sim;
    TempDir dir;
    std::string file = dir.File("run log.7z");
    std::string content(1000, '\0');
    // The content covers many byte values, including NUL. char(i * 7) keeps the low byte: i = 37
    // gives 259, which becomes 3.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7);
    testing_support::WriteFileText(file, content);

    TSmtpConfig config;
    config.Server = "127.0.0.1";
    config.Port = sim.Port();
    config.UserName = "tester";
    config.Password = "secret";
    config.AddressFrom = "from@x.org";
    config.AddressTo = "to@y.org";
    TQzSMTPSecurity security;
    security.ExtraCaFile = sim.CaFile();
    sendmail(config, "Tâche échouée", "Grüße aus dem Lohnbüro", file, security);

    auto messages = sim.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string& m = messages[0];
    // The non-ASCII subject must be sent as a single encoded word, "=?UTF-8?B?" + base64 + "?=".
    EXPECT_NE(
        m.find("Subject: =?UTF-8?B?" + QzMimeBase64EncodeStringNoCRLF("Tâche échouée") + "?="),
        std::string::npos)
        << m;
    EXPECT_NE(m.find("Content-Type: multipart/mixed; boundary=\"---------------------------"),
              std::string::npos);
    EXPECT_NE(m.find("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
                     "base64\r\n\r\n" +
                     QzMimeBase64EncodeString("Grüße aus dem Lohnbüro")),
              std::string::npos);
    EXPECT_NE(m.find("Content-Disposition: attachment; filename=\"run log.7z\"\r\n\r\n" +
                     QzMimeBase64EncodeString(content) + "\r\n"),
              std::string::npos);
    // Everything from the first blank line on must be pure ASCII, so no raw 8-bit bytes reach the
    // server.
    EXPECT_TRUE(IsAsciiText(m.substr(m.find("\r\n\r\n"))));
}

// Over TLS a silent or resetting server reads as it does on a plain connection, never as an
// empty reason or "Resource temporarily unavailable".
TEST(SmtpClient, TlsTimeoutsAndResetsReadLikeThePlainSocket) {
    // 110 is ETIMEDOUT on Linux. The reset cases expect 104, which is ECONNRESET.
    const std::string timedOut = "Connection timed out (Error code:110)";
    struct Case {
        std::vector<std::string> options;
        bool tlsOnConnect;
        std::string handshakePrefix;  // "TLS connection to host:port failed: " for handshakes
        std::string reason;
    } cases[] = {
        {{"--tls-on-connect", "--silent-handshake"}, true, "TLS connection to", timedOut},
        {{"--silent-handshake"}, false, "TLS connection to", timedOut},
        {{"--tls-on-connect", "--silent-after", "GREETING"}, true, "", timedOut},
        {{"--tls-on-connect", "--silent-after", "MAIL"}, true, "", timedOut},
        {{"--no-starttls", "--silent-after", "MAIL"}, false, "", timedOut},
        {{"--tls-on-connect", "--reset-after", "MAIL"},
         true,
         "",
         "Connection reset by peer (Error code:104)"},
        {{"--no-starttls", "--reset-after", "MAIL"},
         false,
         "",
         "Connection reset by peer (Error code:104)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(JoinStrings(c.options, " "));
        SmtpSim sim(c.options);
        TQzSMTPClient client = sim.Client(qzsatAuto);
        TQzSMTPSecurity security = sim.Security();
        if (c.tlsOnConnect) security.TlsOnConnect = TQzSMTPSecurity::TTlsOnConnect::Yes;
        client.SetSecurity(security);
        // The short timeout ends the silent-server cases quickly instead of waiting for the
        // default.
        client.SetTimeout(400);
        std::string error =
            ErrorOf([&] { client.SendQuickMessage("a@x.org", "b@y.org", "body", "s"); });
        std::string expected =
            c.handshakePrefix.empty()
                ? c.reason
                : Format("TLS connection to 127.0.0.1:%d failed: %s", sim.Port(), c.reason);
        EXPECT_EQ(error, expected);
        EXPECT_FALSE(client.Connected());
    }
}

// The recipients are separated by both ';' and ','. Commas inside quoted display names must not
// split an address, and the unquoted non-ASCII name must survive.
TEST(SmtpClient, DisplayNamesWithCommasAndNonAsciiTextSurviveAStandardParser) {
    SmtpSim sim;
    TQzSMTPClient client = sim.Client(qzsatAuto);
    client.SetSecurity(sim.Security());
    client.SendQuickMessage("Reports <from@example.org>",
                            "\"Payroll Team, Zürich\" <team@example.ch>; ops@example.org,"
                            "\"Doe, John\" <jd@example.org>;Ærøskøbing Løn <loen@example.dk>",
                            "body", "s");
    auto messages = sim.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string& m = messages[0];
    for (const char* rcpt :
         {"<team@example.ch>", "<ops@example.org>", "<jd@example.org>", "<loen@example.dk>"})
        EXPECT_NE(m.find(std::string("X-Sim-Rcpt-To: ") + rcpt), std::string::npos) << rcpt;

    TempDir dir;
    testing_support::WriteFileText(dir.File("m.eml"), m);
    // The helper script prints one "name|address" line per recipient. An empty name appears as
    // nothing before '|'.
    TChildProcessResult parsed = RunChildProcess(
        {"python3",
         (testing_support::SourceDir() / "tests" / "mail" / "testdata" / "mail_addresses.py")
             .string(),
         dir.File("m.eml")});
    ASSERT_EQ(parsed.ExitCode, 0) << parsed.Output;
    EXPECT_EQ(parsed.Output,
              "Payroll Team, Zürich|team@example.ch\n"
              "|ops@example.org\n"
              "Doe, John|jd@example.org\n"
              "Ærøskøbing Løn|loen@example.dk\n");
}

// How Python's standard parser reads the one message the simulator holds.
std::string ParsedByPython(const std::string& message) {
    TempDir dir;
    testing_support::WriteFileText(dir.File("m.eml"), message);
    TChildProcessResult parsed = RunChildProcess(
        {"python3",
         (testing_support::SourceDir() / "tests" / "mail" / "testdata" / "mail_report.py").string(),
         dir.File("m.eml")});
    EXPECT_EQ(parsed.ExitCode, 0) << parsed.Output;
    return parsed.Output;
}

TEST(SmtpClient, ReportsReachTheServerAsPlainTextToEveryMailboxOfTheList) {
    // Builds 40 recipients in three forms: the To text, the RCPT headers the simulator should
    // record, and the lines the parser should print. This makes the To header long enough to need
    // folding.
    std::string forty, fortyRcpt, fortyParsed;
    for (int i = 1; i <= 40; ++i) {
        std::string address = "person" + std::to_string(i) + "@example.org";
        forty += "Person Number " + std::to_string(i) + " <" + address + ">; ";
        fortyRcpt += "X-Sim-Rcpt-To: <" + address + ">\r\n";
        fortyParsed += "to: Person Number " + std::to_string(i) + "|" + address + "\n";
    }
    struct Case {
        std::string to, rcpt, parsed;
    } cases[] = {
        {"Last, First <lf@example.org>; ops@example.org",
         "X-Sim-Rcpt-To: <lf@example.org>\r\nX-Sim-Rcpt-To: <ops@example.org>\r\n",
         "to: Last, First|lf@example.org\nto: |ops@example.org\n"},
        {"ops@example.org, Smith, John, Jr. <js@example.org>",
         "X-Sim-Rcpt-To: <ops@example.org>\r\nX-Sim-Rcpt-To: <js@example.org>\r\n",
         "to: |ops@example.org\nto: Smith, John, Jr.|js@example.org\n"},
        {forty, fortyRcpt, fortyParsed},
    };
    // A company name is outside text: markup in it stays text.
    const std::string body = "Acme <html><b>Payroll</b></html> & Sons: 2 errors";
    for (const Case& c : cases) {
        SmtpSim sim;
        TQzSMTPClient client = sim.Client(qzsatAuto);
        client.SetSecurity(sim.Security());
        client.SendQuickMessage("Reports <from@example.org>", c.to, body, "<html> report");
        auto messages = sim.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.to;
        // Takes the text from the first X-Sim-Rcpt-To header up to X-Sim-TLS, which relies on the
        // simulator writing the RCPT headers just before the TLS header.
        size_t from = messages[0].find("X-Sim-Rcpt-To: ");
        size_t end = messages[0].find("X-Sim-TLS: ");
        ASSERT_NE(from, std::string::npos);
        EXPECT_EQ(messages[0].substr(from, end - from), c.rcpt);
        std::string parsed = ParsedByPython(messages[0]);
        // The markup in the body and subject must not turn the message into HTML. The text must
        // arrive unchanged, and the parser must report no defects.
        EXPECT_NE(parsed.find("type: text/plain\n"), std::string::npos) << parsed;
        EXPECT_NE(parsed.find("defects: 0\n"), std::string::npos) << parsed;
        EXPECT_NE(parsed.find(c.parsed), std::string::npos) << parsed;
        EXPECT_NE(parsed.find("body: " + body + "\n"), std::string::npos) << parsed;
        // "longest line: " is 14 characters, so the number starts right after it. The limit of 78
        // applies to every line, including the folded To header for 40 recipients.
        size_t longest = std::stoul(parsed.substr(parsed.find("longest line: ") + 14));
        EXPECT_LE(longest, 78u) << c.to;
    }
}

// One client is used for all seven cases. Each case must be rejected with its reason before any
// connection is made, so the simulator stores nothing.
TEST(SmtpClient, AddressesNoServerWouldTakeAreRefusedWithTheReasonBeforeConnecting) {
    SmtpSim sim;
    TQzSMTPClient client = sim.Client(qzsatAuto);
    client.SetSecurity(sim.Security());
    struct Case {
        std::string from, to, message;
    } cases[] = {
        {"Robot <>", "ops@example.org", "The sender (From) address is empty"},
        {"robot@example.org", "Last, First", "\"Last, First\" is not an address"},
        {"robot@example.org", "Last; First <lf@example.org>", "\"Last\" is not an address"},
        {"robot@example.org", "Last, ops@example.org", "\"Last\" is not an address"},
        {"robot@example.org", "ops", "\"ops\" is not an address"},
        {"robot@example.org", "<ops>", "Invalid e-mail address: <ops> (not name@domain)"},
        {"robot@example.org", "Ops <>", "Invalid e-mail address: Ops <>"},
    };
    for (const Case& c : cases)
        EXPECT_NE(
            ErrorOf([&] { client.SendQuickMessage(c.from, c.to, "body", "s"); }).find(c.message),
            std::string::npos)
            << c.to;
    EXPECT_TRUE(sim.Messages().empty());
}

TEST(SmtpClient, EmptySenderIsRefusedBeforeConnecting) {
    SmtpSim sim;
    TQzSMTPClient client = sim.Client(qzsatAuto);
    client.SetSecurity(sim.Security());
    // A sender of only spaces is treated the same as an empty one.
    for (const char* from : {"", "   "})
        EXPECT_EQ(ErrorOf([&] { client.SendQuickMessage(from, "b@y.org", "body", "s"); }),
                  "The sender (From) address is empty");
    EXPECT_TRUE(sim.Messages().empty());
}

}  // namespace
