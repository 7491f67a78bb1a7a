/*
 * Implements the payroll test helpers. TRecordingSink turns each logger event into one line in
 * Lines and keeps Details index-aligned with it; Count, CountStartingWith and DetailsOf scan those
 * lines. TTestLogger builds a logger chain that feeds such a sink. TPayrollSim starts the payroll
 * simulator and derives the connection settings for it, and Batch5001 returns a fixed batch.
 */
#include "PayrollTestSupport.h"

#include "common/DateTime.h"
#include "support/TestSupport.h"

namespace payroll_testing {

// Every non-message line adds an empty Details entry so Lines[i] and Details[i] stay paired.
void TRecordingSink::BlockEntered(const TLogState& state) {
    Lines.push_back("> " + state.Last().Name);
    Details.emplace_back();
}
void TRecordingSink::BlockLeaving(const TLogState& state) {
    Lines.push_back("< " + state.Last().Name);
    Details.emplace_back();
}
void TRecordingSink::ContextItemLogged(const TLogState& state) {
    const TLogBlockContextItem& item = state.Last().Context.back();
    Lines.push_back("item " + item.Name + "=" + item.Value);
    Details.emplace_back();
}
void TRecordingSink::MessageLogged(const TLogState& state) {
    const TLogMessage& message = state.Last().Messages.back();
    Lines.push_back(KindAsStr(message.Kind) + ": " + message.Text);
    Details.push_back(message.Details);
}

int TRecordingSink::Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : Lines) n += l == line ? 1 : 0;
    return n;
}
int TRecordingSink::CountStartingWith(const std::string& prefix) const {
    int n = 0;
    // rfind with position 0 only tries a match at the start, so this counts lines that begin with
    // prefix.
    for (const std::string& l : Lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}
std::string TRecordingSink::DetailsOf(const std::string& line) const {
    // Scanning backwards returns the details of the last exact match; "(not logged)" means no line
    // matched.
    for (size_t i = Lines.size(); i-- > 0;)
        if (Lines[i] == line) return Details[i];
    return "(not logged)";
}
std::string TRecordingSink::All() const {
    std::string text;
    for (const std::string& l : Lines) text += l + "\n";
    return text;
}

// The sink is created first and advised on the stateful logger, which is then wrapped by the
// exception logger and the common logger. Everything logged through Logger therefore reaches Sink.
TTestLogger::TTestLogger() : Sink(std::make_shared<TRecordingSink>()) {
    IStatefulLoggerPtr stateful = CreateStatefulLogger("test");
    stateful->Advise(Sink);
    Logger = CreateCommonLogger(CreateExceptionLogger(stateful));
}

// The simulator is started with the bureau data file from the source tree.
TPayrollSim::TPayrollSim()
    : Process("payroll_server.py",
              {"--data",
               (testing_support::SourceDir() / "sim" / "data" / "payroll_bureau.json").string()}) {}

TVelAPIConnectionParam TPayrollSim::Param(const std::string& user,
                                          const std::string& password) const {
    TVelAPIConnectionParam param;
    param.APIServerAddress = Process.Host();
    param.APIServerPort = Process.Port();
    param.Username = user;
    param.Password = password;
    return param;
}

TVelServerEnvironment TPayrollSim::Environment() const {
    TVelServerEnvironment environment;
    environment.CertificateFile = Process.CaFile();
    // The same query folder that QueryFile builds paths into.
    environment.QueryDirectory = (testing_support::SourceDir() / "data" / "queries").string();
    environment.ConnectTimeoutMs = 5000;
    environment.StallSeconds = 10;
    return environment;
}

std::string TPayrollSim::QueryFile(const std::string& name) const {
    return (testing_support::SourceDir() / "data" / "queries" / name).string();
}

TVelPayrollBatchDef Batch5001() {
    TVelPayrollBatchDef batch;
    batch.Company = {1, 11, "NW01", "Northwind Staffing", "C100", "Northwind Services"};
    // The check date, run number and payroll and batch numbers must match the simulator's data for
    // tests that use this batch.
    batch.CheckDate = EncodeDate(2026, 12, 18);
    batch.RunNumber = 1;
    batch.PrNbr = 1101;
    batch.PrBatchNbr = 5001;
    batch.HasChecks = true;
    return batch;
}

}  // namespace payroll_testing
