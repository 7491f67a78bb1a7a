#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/ConnectionSettings.h"
#include "log/LoggerCore.h"
#include "payroll/VelAPIConnection.h"
#include "support/Simulator.h"

namespace payroll_testing {

// Everything the logger was told, one line each: "> block", "< block", "item Name=Value",
// "Kind: text" (and details on "  | ..." when asked to keep them).
class TRecordingSink : public TLoggerEventSink {
  public:
    std::vector<std::string> Lines;
    std::vector<std::string> Details;  // parallel to the message lines ("" for others)

    void BlockEntered(const TLogState& state) override;
    void BlockLeaving(const TLogState& state) override;
    void ContextItemLogged(const TLogState& state) override;
    void MessageLogged(const TLogState& state) override;

    int Count(const std::string& line) const;  // exact matches
    int CountStartingWith(const std::string& prefix) const;
    std::string DetailsOf(const std::string& line) const;  // of the last exact match
    std::string All() const;
};

struct TTestLogger {
    TTestLogger();
    ICommonLoggerPtr Logger;
    std::shared_ptr<TRecordingSink> Sink;
};

// The payroll simulator with the bureau's data; the parameters of a valid login to it.
class TPayrollSim {
  public:
    TPayrollSim();
    testing_support::SimulatorProcess Process;
    TVelAPIConnectionParam Param(const std::string& user = "operator",
                                 const std::string& password = "Payr0ll!") const;
    TVelServerEnvironment Environment() const;
    std::string QueryFile(const std::string& name) const;  // path in data/queries
    std::string Calls() const { return Process.Control("calls"); }
};

// The bureau's open batch: company NW01 of client 1, payroll 1101, batch 5001 (with checks).
TVelPayrollBatchDef Batch5001();

}  // namespace payroll_testing
