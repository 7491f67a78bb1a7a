#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ConnectionSettings.h"
#include "common/Exceptions.h"
#include "log/Logger.h"
#include "payroll/MemTable.h"
#include "payroll/VelTypes.h"
#include "payroll/XmlRpc.h"

// The server answered a call with an XML-RPC fault.
class EVelAPIError : public EqzException {
  public:
    // where: the method and the server ("vel.sb.openClient at host:port"), closing the message.
    EVelAPIError(int64_t errorCode, const std::string& errorText, const std::string& where = {});
    int64_t ErrorCode() const { return errorCode_; }
    const std::string& ErrorText() const { return errorText_; }

  private:
    int64_t errorCode_;
    std::string errorText_;
};

// The answer to "vel.sb.TCImport" was lost after the whole request had been sent (timeout,
// dropped connection, HTTP error, garbled answer): the import may or may not have landed.
class EVelImportAnswerLost : public EqzException {
  public:
    explicit EVelImportAnswerLost(const std::string& message, bool timedOut = false)
        : EqzException(message), timedOut_(timedOut) {}
    // No answer in time: the server may still be working on the import.
    bool TimedOut() const { return timedOut_; }

  private:
    bool timedOut_;
};

// True for the fault of an expired session: code 810 with exactly "Wrong session".
bool IsWrongSessionError(const EVelAPIError& error);

// Where the connection finds its files and how patient its transport is. The first two are the
// resolved `Certificate` file alias and `Queries` directory alias of the path redirection.
struct TVelServerEnvironment {
    std::string CertificateFile;  // an extra trusted CA; used when the file exists
    std::string QueryDirectory;   // the stored query files (*.rwq)
    long ConnectTimeoutMs = 30000;
    long StallSeconds = 120;  // a call is abandoned when no byte moves for this long
    long TimeoutMs = 0;       // whole call; 0 = none
    // The import call may work for a long time before it answers a byte; it has no stall
    // limit, only this whole-call limit.
    long ImportTimeoutSeconds = 3600;
    size_t MaxResponseBytes = 256u << 20;
};

using TDataSetPtr = std::unique_ptr<TMemTable>;

// Every payroll server operation. Data set results are owned by the caller; a null pointer
// means the server's answer held no table.
class IVelAPIConnection {
  public:
    virtual ~IVelAPIConnection() = default;

    virtual void OpenClient(int32_t clNbr) = 0;
    // queryFile: path of a stored query file; params: a struct of named ints, or nil for none.
    virtual TDataSetPtr RunQuery(const std::string& queryFile, const TXmlRpcValue& params = {}) = 0;
    virtual TDataSetPtr OpenSQL(const std::string& queryText, int32_t clNbr,
                                const std::string& text) = 0;
    virtual std::string AddReportTask(const TVelReportDef& report) = 0;
    virtual std::string AddPayrollReportTask(const TVelPrReportDef& report) = 0;
    virtual bool IsTaskFinished(const std::string& taskId) = 0;
    virtual void DeleteTask(const std::string& taskId) = 0;
    virtual std::string GetASCIIReport(const std::string& taskId) = 0;
    virtual TTCImportResult TCImport(const TVelPayrollBatchDef& batch,
                                     const TTimeClockImportData& data) = 0;
    virtual std::string GetPDFReport(const std::string& taskId) = 0;
    virtual TDataSetPtr GetW2List(int32_t eeNbr) = 0;
    virtual std::string GetW2(int32_t coTaxReturnRunsNbr) = 0;
    virtual TXmlRpcValue postTableChanges(int32_t clNbr, const TXmlRpcValue& changes) = 0;
    virtual std::string AddVelXImportTask(const TVelXImportInputFiles& files,
                                          const std::string& mapFile) = 0;
    virtual TVelXImportResults GetVelXImportResults(const std::string& taskId) = 0;
    virtual int64_t createNewClientDB() = 0;
    virtual TXmlRpcValue applyDataChangePacket(const TXmlRpcValue& packet) = 0;
    virtual TXmlRpcValue SB_CreateCoCalendar(int32_t number, const TXmlRpcValue& params,
                                             const std::string& text1, const std::string& text2,
                                             const std::string& text3,
                                             const std::string& text4) = 0;
    virtual TXmlRpcValue SB_TCImport(int32_t coNbr, int32_t prNbr, const std::string& fileText,
                                     const TXmlRpcValue& options, int32_t prBatchNbr) = 0;
    virtual std::string TaskQueue_RunCreatePayroll(const TXmlRpcValue& params) = 0;
    virtual void SB_autoEnlistEDsForNewEE(int32_t number1, int32_t number2) = 0;
    virtual std::string VelVersion() = 0;
    virtual std::string VelMajorVer() = 0;
    virtual std::string VelMinorVer() = 0;

    // Where the stored query files are.
    virtual const TVelServerEnvironment& Environment() const = 0;
    // "host:port" of the payroll server; empty when not known.
    virtual std::string ServerName() const { return {}; }
};

using IVelAPIConnectionPtr = std::shared_ptr<IVelAPIConnection>;

// The login parameters after the application key and the empty text: the user, the password
// and, when the user name holds exactly one "@" ... (see SplitVelUsername).
struct TVelLogin {
    std::string User;
    std::string Domain;  // empty: not sent
};
// Split at every "@": exactly two parts give user and domain; otherwise the whole text is the
// user and the domain is empty.
TVelLogin SplitVelUsername(const std::string& username);

// One session on the server: logs in when created, logs out when destroyed.
IVelAPIConnectionPtr CreateRawVelAPIConnection(const TVelAPIConnectionParam& param,
                                               const ICommonLoggerPtr& logger,
                                               const TVelServerEnvironment& environment);

// The connection the rest of the system holds: forwards to a session and opens a new session
// once when the server says the old one expired.
IVelAPIConnectionPtr CreateStableVelAPIConnection(const TVelAPIConnectionParam& param,
                                                  const ICommonLoggerPtr& logger,
                                                  const TVelServerEnvironment& environment);

// The stable connection, with the code tables refreshed from the server.
IVelAPIConnectionPtr CreateVelAPIConnection(const TVelAPIConnectionParam& param,
                                            const ICommonLoggerPtr& logger,
                                            const TVelServerEnvironment& environment);

// The "DATASET" result format as a table; null when the value is not in that format.
// Throws EqzException when a row does not fit the columns.
TDataSetPtr StructToDataSet(const TXmlRpcValue& value);

// Code tables: entries "name<TAB>code" separated by CR.
std::string TerminationCodeChoices();
std::string PositionStatusChoices();
void SetTerminationCodeChoices(const std::string& table);
void SetPositionStatusChoices(const std::string& table);
void ResetComboChoices();  // the built-in tables
// Refreshes the code tables from V_FIELD_CONSTANTS.rwq when the query directory has it.
void InitComboChoices(IVelAPIConnection& connection);
// The name of a code in a code table; "???" when none.
std::string GetVelNameByCode(const std::string& code, const std::string& codeTable);
