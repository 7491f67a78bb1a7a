#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "mail/SmtpReply.h"
#include "mail/SmtpSocket.h"

// Authentication types of the client.
enum TQzSMTPAuthType {
    qzsatNone = 0,
    qzsatPlain = 1,
    qzsatLogin = 2,
    qzsatCramMD5 = 3,
    qzsatCramSHA1 = 4,
    qzsatAuto = 5  // chosen from the server's EHLO reply
};

// Bits of the mechanisms a server offers.
enum TQzSMTPMechanism { qzsmPlain = 2, qzsmLogin = 4, qzsmCramMD5 = 8, qzsmCramSHA1 = 16 };

// How the connection is protected. TLS is used whenever the server offers STARTTLS; with
// TlsOnConnect (the default for port 465) it starts before the greeting.
struct TQzSMTPSecurity {
    std::string ExtraCaFile;  // trusted in addition to the system's CAs; may be empty
    enum class TTlsOnConnect { ByPort, Yes, No } TlsOnConnect = TTlsOnConnect::ByPort;
    // A password goes over a connection that is not encrypted only to a server on this machine.
    bool AllowCleartextAuthOnLoopback = true;
};

// A small blocking SMTP client that sends one message per connection.
class TQzSMTPClient {
  public:
    TQzSMTPClient(const std::string& host, int authType, const std::string& password,
                  const std::string& userName, int port);
    ~TQzSMTPClient();
    TQzSMTPClient(const TQzSMTPClient&) = delete;
    TQzSMTPClient& operator=(const TQzSMTPClient&) = delete;

    void SetTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    void SetSecurity(const TQzSMTPSecurity& security) { security_ = security; }
    void SetClock(const IClockPtr& clock) { clock_ = clock; }
    // Sees every line sent and every reply; credentials are masked before they reach it.
    void SetTrace(std::function<void(bool outgoing, std::string_view text)> trace) {
        trace_ = std::move(trace);
    }

    void SendQuickMessage(const std::string& from, const std::string& to, const std::string& body,
                          const std::string& subject);
    void SendQuickAttach(const std::string& from, const std::string& to,
                         const std::string& attachmentFileName, const std::string& body,
                         const std::string& subject);
    // The SMTP dialogue for already rendered data; the connection is always closed at the end.
    // An empty from is refused before connecting.
    void DoSendMail(const std::string& from, const std::vector<std::string>& recipients,
                    const std::string& data);

    void Connect();
    void Helo();
    void Ehlo();
    // STARTTLS and the new EHLO on the protected connection.
    void StartTls();
    void Auth();
    void MailFrom(const std::string& from);
    void RcptTo(const std::vector<std::string>& recipients);
    void Data(const std::string& data);
    void Quit();
    void Disconnect();

    std::string SendCmd(const std::string& command, std::initializer_list<int> expectedCodes);
    std::string GetResponse(std::initializer_list<int> expectedCodes);

    bool Connected() const { return connected_; }
    bool Encrypted() const { return socket_.IsEncrypted(); }
    int OfferedMechanisms() const { return offeredMechanisms_; }
    bool StartTlsOffered() const { return startTlsOffered_; }

  private:
    void ReadCapabilities(const std::string& ehloReply);
    // The name EHLO and HELO send: the fully qualified host name, else an address literal.
    std::string GreetingName() const;
    std::string SendSecret(const std::string& command, const std::string& shown,
                           std::initializer_list<int> expectedCodes);
    void TraceText(bool outgoing, std::string_view text);

    std::string host_;
    int port_;
    int authType_;
    std::string password_;
    std::string userName_;
    int timeoutMs_ = 60000;
    TQzSMTPSecurity security_;
    IClockPtr clock_;
    std::function<void(bool, std::string_view)> trace_;

    TSmtpSocket socket_;
    TSmtpReplyReader reader_;
    bool connected_ = false;
    int offeredMechanisms_ = 0;
    bool startTlsOffered_ = false;
    bool ehloAnswered_ = false;
};
