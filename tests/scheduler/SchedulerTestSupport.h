#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/ConnectionSettings.h"
#include "common/DateTime.h"
#include "log/LoggerCore.h"
#include "mail/SmtpConfig.h"

namespace scheduler_test {

// A clock that says what the test sets.
class TFixedClock : public IClock {
  public:
    explicit TFixedClock(TDateTime now) : now_(now) {}
    TDateTime Now() const override { return now_; }
    void Set(TDateTime now) { now_ = now; }

  private:
    TDateTime now_;
};

TDateTime At(int year, int month, int day, int hour, int minute, int second);
TVelCompanyDef DemoCompany();

// Records every message logged (kind and text) and every block entered.
class TRecordingSink : public TLoggerEventSink {
  public:
    void BlockEntered(const TLogState& state) override;
    void MessageLogged(const TLogState& state) override;
    bool HasMessage(TLogMessageKind kind, const std::string& text) const;
    std::vector<std::pair<TLogMessageKind, std::string>> Messages;
    std::vector<std::string> Blocks;
};

// A logger chain with a recording sink attached.
struct TTestLogger {
    TTestLogger();
    ~TTestLogger();
    IStatefulLoggerPtr Stateful;
    ICommonLoggerPtr Logger;
    std::shared_ptr<TRecordingSink> Sink;
};

}  // namespace scheduler_test

namespace scheduler_test {

// One message the SMTP simulator stored: envelope, headers unfolded, body decoded.
struct TReceivedMail {
    std::string From;
    std::vector<std::string> Recipients;
    std::string Subject;
    std::string Body;
};
// The messages in the simulator's mail folder, oldest first.
std::vector<TReceivedMail> ReadMails(const std::string& mailDir);

// Mail settings for the SMTP simulator at port: in use, with a login, one sender and one
// recipient.
inline TSmtpConfig SmtpSimulatorConfig(int port) {
    TSmtpConfig config;
    config.Server = "127.0.0.1";
    config.Port = port;
    config.UserName = "tester";
    config.Password = "secret";
    config.AddressFrom = "robot@velmora.test";
    config.AddressTo = "ops@velmora.test";
    config.Use = true;
    return config;
}

}  // namespace scheduler_test
