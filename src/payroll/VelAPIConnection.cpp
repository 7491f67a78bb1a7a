/*
 * Talks to the Velmora server over XML-RPC carried by HTTPS POST. TVelAPIConnection logs in when
 * it is built, keeps the session text and sends it as the first parameter of each later operation.
 * Each operation goes through Operation, which opens a log block, builds the parameters, sends
 * them with Call and reads the answer through ReadAnswer, so that errors name the method and the
 * server. Data set answers may be read row by row inside Call and handed to TakeDataSet through
 * streamed_. TStableVelAPIConnection wraps one such connection, logs in again after a failure and
 * reopens the client database the old session had open.
 */
#include "payroll/VelAPIConnection.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/AppConstants.h"
#include "common/Cancellation.h"
#include "common/TextUtils.h"
#include "payroll/DataSetReader.h"
#include "payroll/HttpsTransport.h"

// The message joins the server's code, its text and where the call was made; code and text are
// also kept apart so that IsWrongSessionError can compare them.
EVelAPIError::EVelAPIError(int64_t errorCode, const std::string& errorText,
                           const std::string& where)
    : EqzException(Format("Velmora server returned error: (%d) %s. %s", errorCode, errorText, where)),
      errorCode_(errorCode),
      errorText_(errorText) {}

// Both the code and the exact text must match; the same code with any other text counts as a plain
// server error.
bool IsWrongSessionError(const EVelAPIError& error) {
    return error.ErrorCode() == 810 && error.ErrorText() == "Wrong session";
}

// Splits "user@domain" at the '@'. Any other count of parts keeps the whole text as the user with
// an empty domain: "a@b@c" gives three parts, so the user is "a@b@c", and "a" gives one part and
// no domain.
TVelLogin SplitVelUsername(const std::string& username) {
    std::vector<std::string> parts = SplitString(username, '@');
    if (parts.size() == 2) return {parts[0], parts[1]};
    return {username, {}};
}

namespace {

// kUnit names this unit in assertions; kComponent is logged as the "Component" context item of
// each operation that asks for it.
const char kUnit[] = "VelAPIConnection";
const char kComponent[] = "Velmora connection";

// Walks the text one sequence at a time. The lead byte gives the count of continuation bytes (0 to
// 3), each of which must have 10 as its top two bits, and a sequence cut off by the end of the
// text fails. For 0xC3 0xA9: 0xC3 >> 5 is 6, so there is one extra byte; 0xA9 >> 6 is 2, so it
// passes and i moves to 2.
bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = text[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For a single byte the added 1 makes the test never true; for longer sequences it fails
        // when the last continuation byte would lie at or past the end.
        if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += extra + 1;
    }
    return true;
}

// The answer's declared encoding when it is not UTF-8 (then it is not checked as UTF-8).
bool DeclaresOtherEncoding(const std::string& document) {
    // Looks only at the text before the first "?>", and only when the document starts with
    // "<?xml". Lowercased, the prolog declares another encoding when it has "encoding" with no
    // "utf-8" after it. encoding="windows-1252" gives true; encoding="UTF-8", or no encoding at
    // all, gives false, so the body is checked as UTF-8.
    size_t end = document.find("?>");
    if (!StartsWith(document, "<?xml") || end == std::string::npos) return false;
    std::string prolog = LowerCase(document.substr(0, end));
    size_t at = prolog.find("encoding");
    return at != std::string::npos && prolog.find("utf-8", at) == std::string::npos;
}

// Reads the whole file as raw bytes; a file that cannot be opened throws EqzException naming the
// path.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EqzException("Cannot read the query file " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// One login session. The constructor connects, Operation runs each later call with the session as
// its first parameter, and the destructor logs out. An empty session_ means there is nothing to
// log out of.
class TVelAPIConnection : public IVelAPIConnection {
  public:
    // quietWrongSession: the caller logs in once more when the login meets an expired session.
    TVelAPIConnection(const TVelAPIConnectionParam& param, const ICommonLoggerPtr& logger,
                      const TVelServerEnvironment& environment, bool quietWrongSession = false)
        : param_(param), logger_(logger), environment_(environment) {
        QZ_ASSERT(kUnit, logger_ != nullptr);
        // server_ is "address:port" and is used both as the URL host and in error messages.
        server_ = param_.APIServerAddress + ":" + std::to_string(param_.APIServerPort);
        TLogBlockScope block(*logger_, "Connecting to Velmora");
        try {
            logger_->LogContextItem("Component", kComponent);
            logger_->LogContextItem("APIServerAddress", param_.APIServerAddress);
            logger_->LogContextItem("APIServerPort", std::to_string(param_.APIServerPort));
            logger_->LogContextItem("Username", param_.Username);
            // The login parameters are the application key, an empty string, the user and the
            // password, plus the domain only when the username had one.
            TVelLogin login = SplitVelUsername(param_.Username);
            std::vector<TXmlRpcValue> params = {
                TXmlRpcValue::String(AppConstants().ApplicationKey), TXmlRpcValue::String(""),
                TXmlRpcValue::String(login.User), TXmlRpcValue::String(param_.Password)};
            if (!login.Domain.empty()) params.push_back(TXmlRpcValue::String(login.Domain));
            // Call is used directly, not Operation, because there is no session yet to send first.
            // SESSION and VER are read through ReadAnswer, so any error reading them names the
            // method and the server.
            TXmlRpcValue result = Call("vel.sb.connect", params);
            ReadAnswer("vel.sb.connect", [&] {
                session_ = result.Member("SESSION").AsString();
                version_ = result.Member("VER").AsString();
            });
            // An answer with an empty session would leave Operation sending an empty session and
            // Logout doing nothing, so it is refused here.
            if (session_.empty())
                throw EqzException("The server gave an empty session at login (" + server_ + ")");
        } catch (const EVelAPIError& e) {
            // Only the expired-session error of a quiet login skips PassthroughException; other
            // EVelAPIErrors are passed to the logger.
            if (!quietWrongSession || !IsWrongSessionError(e)) logger_->PassthroughException();
            logger_->LogDebug(e.Message());
            throw;
        } catch (...) {
            logger_->PassthroughException();
        }
    }

    // Ends the session when the object goes away; Logout clears session_ first, so a session
    // already logged out is not ended twice.
    ~TVelAPIConnection() override {
        try {
            Logout();
        } catch (const ECancelledByOperator&) {
            // The operator stopped everything: the server ends the session by itself.
        } catch (const std::exception& e) {
            // A destructor cannot pass the error on; it is kept in the log.
            try {
                logger_->LogWarning("Logging out of Velmora failed", e.what());
            } catch (...) {
            }
        }
    }

    void Logout() {
        // A connection already logged out has an empty session and sends nothing.
        if (session_.empty()) return;
        // The session is cleared before the call, so even when vel.disconnect throws, a later
        // Logout or the destructor does not try again. clear() is needed because a moved-from
        // string is not guaranteed to be empty.
        std::string session = std::move(session_);
        session_.clear();
        try {
            Call("vel.disconnect", {TXmlRpcValue::String(session)});
        } catch (const EVelAPIError& e) {
            // An expired session is already gone on the server, so that error is ignored; other
            // errors pass on.
            if (!IsWrongSessionError(e)) throw;
        }
    }

    const TVelServerEnvironment& Environment() const override { return environment_; }
    std::string ServerName() const override { return server_; }

    // Opens the client database numbered clNbr for this session; the answer carries nothing that
    // is used, so the reader returns 0.
    void OpenClient(int32_t clNbr) override {
        Operation<int>(
            "Opening Velmora client database", true,
            [&] { logger_->LogContextItem("Internal Cl#", std::to_string(clNbr)); },
            "vel.sb.openClient", {TXmlRpcValue::Int(clNbr)}, [](const TXmlRpcValue&) { return 0; });
    }

    TDataSetPtr RunQuery(const std::string& queryFile, const TXmlRpcValue& params) override {
        return Operation<TDataSetPtr>(
            "Velmora query", true, [&] { logger_->LogContextItem("Query file", queryFile); },
            "vel.runQBQuery",
            [&] {
                // The file is read here, inside Operation's log block, so a missing file is caught
                // and logged like a failed call. The query goes as Base64, then an empty string,
                // then params only when they are not nil.
                std::vector<TXmlRpcValue> p = {TXmlRpcValue::Base64(ReadFileBytes(queryFile)),
                                               TXmlRpcValue::String("")};
                if (!params.IsNil()) p.push_back(params);
                return p;
            },
            [this](const TXmlRpcValue& result) { return TakeDataSet(result); });
    }

    // After the session, the parameters are the query text, text and clNbr, in that order.
    TDataSetPtr OpenSQL(const std::string& queryText, int32_t clNbr,
                        const std::string& text) override {
        return Operation<TDataSetPtr>(
            "Velmora Open SQL Query", true,
            [&] { logger_->LogContextItem("Query text", queryText); }, "vel.legacy.openSQL",
            {TXmlRpcValue::String(queryText), TXmlRpcValue::String(text), TXmlRpcValue::Int(clNbr)},
            [this](const TXmlRpcValue& result) { return TakeDataSet(result); });
    }

    // Returns the task id text the server gives; the task-queue methods below take such an id.
    std::string AddReportTask(const TVelReportDef& report) override {
        return Operation<std::string>(
            "Starting Velmora report generation", true,
            [&] {
                logger_->LogContextItem("Report", report.Kind + std::to_string(report.ReportNbr));
            },
            "vel.taskQueue.runReport",
            {TXmlRpcValue::Int(report.ReportNbr), report.Params, TXmlRpcValue::String(report.Kind)},
            [](const TXmlRpcValue& r) { return r.AsString(); });
    }

    std::string AddPayrollReportTask(const TVelPrReportDef& report) override {
        return Operation<std::string>(
            "Starting Velmora checkstock report generation", true,
            [&] { logger_->LogContextItem("Pr_Check_Nbr list", report.CheckNbrList); },
            "vel.taskQueue.runPayrollReport",
            {TXmlRpcValue::Int(report.Number), TXmlRpcValue::DateTime(report.CheckDate),
             TXmlRpcValue::String(report.CheckNbrList)},
            [](const TXmlRpcValue& r) { return r.AsString(); });
    }

    // An empty task id fails the assertion before any call is made.
    bool IsTaskFinished(const std::string& taskId) override {
        QZ_ASSERT(kUnit, !taskId.empty());
        return Operation<bool>("Querying status of an Velmora task", true, TaskItem(taskId),
                               "vel.taskQueue.isTaskFinished", {TXmlRpcValue::String(taskId)},
                               [](const TXmlRpcValue& r) { return r.AsBoolean(); });
    }

    void DeleteTask(const std::string& taskId) override {
        QZ_ASSERT(kUnit, !taskId.empty());
        Operation<int>("Deleting an Velmora task", true, TaskItem(taskId),
                       "vel.taskQueue.deleteTask", {TXmlRpcValue::String(taskId)},
                       [](const TXmlRpcValue&) { return 0; });
    }

    std::string GetASCIIReport(const std::string& taskId) override {
        QZ_ASSERT(kUnit, !taskId.empty());
        return Operation<std::string>(
            "Getting Velmora report", true, TaskItem(taskId), "vel.taskQueue.getReport",
            {TXmlRpcValue::String(taskId)}, [](const TXmlRpcValue& r) {
                // The answer is a struct with Type and Report. Type "ERROR" throws with the report
                // text as the reason, any other type but "ASCII" throws, and only an ASCII report
                // is returned.
                std::string type = r.Member("Type").AsString();
                std::string report = r.Member("Report").AsBytes();
                if (type == "ERROR")
                    throw EqzException(Format("Report finished with errors: %s", report));
                if (type != "ASCII") throw EqzException(Format("Unexpected report type: %s", type));
                return report;
            });
    }

    // Opens the company's client database first, as its own logged operation, then sends the
    // import with the options struct and the batch numbers. Call gives this method a long timeout
    // and no stall limit. When its request was sent and no clear answer came back, it fails with
    // EVelImportAnswerLost.
    TTCImportResult TCImport(const TVelPayrollBatchDef& batch,
                             const TTimeClockImportData& data) override {
        OpenClient(batch.Company.ClNbr);
        return Operation<TTCImportResult>(
            "Executing TC Import", true,
            [&] {
                LogVelPayrollBatchDef(*logger_, batch);
                logger_->LogContextItem("Look up employee by", LookupOptionName(data.LookupOption));
                logger_->LogContextItem("DBDT match", DBDTOptionName(data.DBDTOption));
                logger_->LogContextItem("File format", FileFormatName(data.FileFormat));
                logger_->LogContextItem("Use four digits for year",
                                        data.FourDigitYear ? "True" : "False");
                logger_->LogContextItem("Auto import job codes",
                                        data.AutoImportJobCodes ? "True" : "False");
                logger_->LogContextItem("Use employee pay rates",
                                        data.UseEmployeePayRates ? "True" : "False");
                // The whole import file goes to the debug log.
                logger_->LogDebug("tc import file", data.Data);
            },
            "vel.sb.TCImport",
            [&] {
                TXmlRpcValue options = TXmlRpcValue::Struct();
                options.Add("LookupOption", TXmlRpcValue::Int(data.LookupOption));
                options.Add("DBDTOption", TXmlRpcValue::Int(data.DBDTOption));
                options.Add("FourDigitYear", TXmlRpcValue::Boolean(data.FourDigitYear));
                options.Add("FileFormat", TXmlRpcValue::Int(data.FileFormat));
                options.Add("AutoImportJobCodes", TXmlRpcValue::Boolean(data.AutoImportJobCodes));
                options.Add("UseEmployeePayRates", TXmlRpcValue::Boolean(data.UseEmployeePayRates));
                return std::vector<TXmlRpcValue>{
                    TXmlRpcValue::Int(batch.Company.CoNbr), TXmlRpcValue::Int(batch.PrNbr),
                    TXmlRpcValue::Base64(data.Data), options, TXmlRpcValue::Int(batch.PrBatchNbr)};
            },
            [](const TXmlRpcValue& r) {
                TTCImportResult result;
                result.RejectedRecords = r.Member("RejectedRecords").AsInt();
                result.LogFile = r.Member("LogFile").AsBytes();
                return result;
            });
    }

    // Logged without the Component item. Any answer that is not Base64 is taken as a blank report
    // and throws.
    std::string GetPDFReport(const std::string& taskId) override {
        QZ_ASSERT(kUnit, !taskId.empty());
        return Operation<std::string>("Getting Velmora pdf report", false, TaskItem(taskId),
                                      "vel.taskQueue.getPDFReport", {TXmlRpcValue::String(taskId)},
                                      [](const TXmlRpcValue& r) {
                                          if (r.Type() != TXmlRpcType::Base64)
                                              throw EqzException("The report is blank");
                                          return r.AsBytes();
                                      });
    }

    // Also logged without the Component item; the list comes back as a data set.
    TDataSetPtr GetW2List(int32_t eeNbr) override {
        return Operation<TDataSetPtr>(
            "Getting employee W2 report list", false,
            [&] { logger_->LogContextItem("Ee Nbr", std::to_string(eeNbr)); }, "vel.ee.getW2List",
            {TXmlRpcValue::Int(eeNbr)}, [this](const TXmlRpcValue& r) { return TakeDataSet(r); });
    }

    std::string GetW2(int32_t number) override {
        return Operation<std::string>(
            "Getting employee W2 pdf report", false,
            [&] { logger_->LogContextItem("CoTaxReturnRunsNbr", std::to_string(number)); },
            "vel.ee.getW2", {TXmlRpcValue::Int(number)},
            [](const TXmlRpcValue& r) { return r.AsBytes(); });
    }

    // Opens the client database first, then posts the changes.
    TXmlRpcValue postTableChanges(int32_t clNbr, const TXmlRpcValue& changes) override {
        OpenClient(clNbr);
        return Operation<TXmlRpcValue>("Velmora postTableChanges", true, {},
                                       "vel.legacy.postTableChanges", {changes},
                                       [](const TXmlRpcValue& r) {
                                           // The result of Members() is not used; because the call
                                           // runs inside ReadAnswer, any error it throws is
                                           // reported as an unexpected answer to this method.
                                           r.Members();
                                           return r;
                                       });
    }

    std::string AddVelXImportTask(const TVelXImportInputFiles& files,
                                  const std::string& mapFile) override {
        return Operation<std::string>(
            "Starting Velmora VelX import task", true,
            [&] {
                for (size_t i = 0; i < files.size(); ++i)
                    logger_->LogDebug(
                        Format("File data #%d (%s)", static_cast<long long>(i), files[i].FileName),
                        files[i].FileData);
                logger_->LogDebug("Map file", mapFile);
            },
            "vel.taskQueue.velXImport",
            [&] {
                // Files go as an array of structs with fileName and Base64 fileData, in the order
                // given; the map file follows as Base64.
                TXmlRpcValue list = TXmlRpcValue::Array();
                for (const TVelXImportInputFile& file : files) {
                    TXmlRpcValue item = TXmlRpcValue::Struct();
                    item.Add("fileName", TXmlRpcValue::String(file.FileName));
                    item.Add("fileData", TXmlRpcValue::Base64(file.FileData));
                    list.Append(item);
                }
                return std::vector<TXmlRpcValue>{list, TXmlRpcValue::Base64(mapFile)};
            },
            [](const TXmlRpcValue& r) {
                std::string task = r.Member("taskNbr").AsString();
                // A task number of "-1" means the server made no task; its errorLog, when present,
                // becomes the reason.
                if (task == "-1") {
                    const TXmlRpcValue* log = r.Find("errorLog");
                    throw EqzException(Format("Failed to create VelX import task: %s",
                                              log ? log->AsString() : std::string()));
                }
                return task;
            });
    }

    TVelXImportResults GetVelXImportResults(const std::string& taskId) override {
        QZ_ASSERT(kUnit, !taskId.empty());
        return Operation<TVelXImportResults>(
            "Getting Velmora VelX import results", true, TaskItem(taskId),
            "vel.taskQueue.getVelXImportResults", {TXmlRpcValue::String(taskId)},
            [](const TXmlRpcValue& r) {
                TVelXImportResults results;
                // One result per array item; errorsList is optional, and the other counts are read
                // for every item.
                for (const TXmlRpcValue& item : r.Items()) {
                    TVelXImportResult one;
                    one.InputRowsAmount = item.Member("inputRowsAmount").AsInt();
                    one.ImportedRowsAmount = item.Member("importedRowsAmount").AsInt();
                    if (const TXmlRpcValue* errors = item.Find("errorsList"))
                        one.ErrorsList = errors->AsString();
                    one.RealErrorsAmount = item.Member("realErrorsAmount").AsInt();
                    one.WarningsAmount = item.Member("warningsAmount").AsInt();
                    results.push_back(one);
                }
                // An empty array is treated as a failed import rather than a success with nothing
                // in it.
                if (results.empty())
                    throw EqzException(
                        "VelX import returned no results at all. The import probably has failed");
                return results;
            });
    }

    // Sends only the session. With logErrors false, a failure is rethrown without
    // PassthroughException.
    int64_t createNewClientDB() override {
        return Operation<int64_t>(
            "Velmora createNewClientDB", true, {}, "vel.createNewClientDB",
            std::vector<TXmlRpcValue>{}, [](const TXmlRpcValue& r) { return r.AsInt(); }, false);
    }

    TXmlRpcValue applyDataChangePacket(const TXmlRpcValue& packet) override {
        return Operation<TXmlRpcValue>("Velmora applyDataChangePacket", true, {},
                                       "vel.applyDataChangePacket", {packet},
                                       [](const TXmlRpcValue& r) {
                                           r.Members();
                                           return r;
                                       });
    }

    TXmlRpcValue SB_CreateCoCalendar(int32_t number, const TXmlRpcValue& params,
                                     const std::string& t1, const std::string& t2,
                                     const std::string& t3, const std::string& t4) override {
        return Operation<TXmlRpcValue>(
            "Velmora createCoCalendar", true, {}, "vel.sb.createCoCalendar",
            {TXmlRpcValue::Int(number), params, TXmlRpcValue::String(t1), TXmlRpcValue::String(t2),
             TXmlRpcValue::String(t3), TXmlRpcValue::String(t4)},
            [](const TXmlRpcValue& r) {
                // As with Members() above, the result of Items() is unused, and any error it
                // throws becomes an unexpected-answer error.
                r.Items();
                return r;
            },
            false);
    }

    // Takes the same vel.sb.TCImport path as TCImport, so Call gives it the import timeout and it
    // can fail with EVelImportAnswerLost. It opens no client database and returns the answer
    // struct as it is.
    TXmlRpcValue SB_TCImport(int32_t coNbr, int32_t prNbr, const std::string& fileText,
                             const TXmlRpcValue& options, int32_t prBatchNbr) override {
        return Operation<TXmlRpcValue>(
            "Velmora Time Clock Import", true, {}, "vel.sb.TCImport",
            {TXmlRpcValue::Int(coNbr), TXmlRpcValue::Int(prNbr), TXmlRpcValue::Base64(fileText),
             options, TXmlRpcValue::Int(prBatchNbr)},
            [](const TXmlRpcValue& r) {
                r.Members();
                return r;
            });
    }

    std::string TaskQueue_RunCreatePayroll(const TXmlRpcValue& params) override {
        return Operation<std::string>(
            "Velmora Create Payroll", true, {}, "vel.taskQueue.runCreatePayroll", {params},
            [](const TXmlRpcValue& r) { return r.AsString(); }, false);
    }

    void SB_autoEnlistEDsForNewEE(int32_t number1, int32_t number2) override {
        Operation<int>("Velmora Auto Enlist Scheduled E/Ds Codes", true, {},
                       "vel.sb.autoEnlistEDsForNewEE",
                       {TXmlRpcValue::Int(number1), TXmlRpcValue::Int(number2)},
                       [](const TXmlRpcValue&) { return 0; });
    }

    std::string VelVersion() override { return version_; }
    // Major is the first two characters of the version text, and minor is the two starting at
    // index 3: "12.34.5" gives "12" and "34". Minor is empty when the text has 3 characters or
    // fewer.
    std::string VelMajorVer() override { return version_.substr(0, 2); }
    std::string VelMinorVer() override {
        return version_.size() > 3 ? version_.substr(3, 2) : std::string();
    }

  private:
    // The returned function copies taskId, so it stays valid after the caller's string is gone.
    std::function<void()> TaskItem(const std::string& taskId) {
        return [this, taskId] { logger_->LogContextItem("Task Id", taskId); };
    }

    // Errors met while reading an answer name the method and the server.
    template <typename F>
    void ReadAnswer(const std::string& method, F read) {
        // Server errors and assertion failures pass unchanged. Any other exception from reading
        // the answer is rewritten to name the method and the server, with requestSent true since
        // an answer did arrive; for the import it therefore becomes EVelImportAnswerLost.
        try {
            read();
        } catch (const EVelAPIError&) {
            throw;
        } catch (const EAssertionFailed&) {
            throw;
        } catch (const std::exception& e) {
            ThrowCallError(method,
                           Format("Unexpected answer to %s from %s: %s", method, server_, e.what()),
                           true);
        }
    }

    // The import call is not safe to repeat: when its request left in full and no clear answer
    // came back, the caller must find out whether it landed.
    static bool IsImportMethod(const std::string& method) { return method == "vel.sb.TCImport"; }

    [[noreturn]] static void ThrowCallError(const std::string& method, const std::string& message,
                                            bool requestSent, bool timedOut = false) {
        // Only for the import, and only when the request was sent in full, is a lost answer
        // reported as EVelImportAnswerLost, carrying whether the wait timed out; every other case
        // is a plain EqzException.
        if (IsImportMethod(method) && requestSent) throw EVelImportAnswerLost(message, timedOut);
        throw EqzException(message);
    }

    // A fault may come with an HTTP error status; it is still the server's answer.
    void ThrowFaultOfErrorAnswer(const std::string& method, const EHttpsError& error) {
        // Only an error status of 400 or above with "<fault>" in its body is parsed. A body that
        // does not parse, or that parses without a fault, returns so that the caller reports the
        // HTTP error instead.
        if (error.Status() < 400 || error.Body().find("<fault>") == std::string::npos) return;
        TXmlRpcResponse parsed;
        try {
            parsed = ParseXmlRpcResponse(error.Body());
        } catch (const EqzException&) {
            return;
        }
        if (parsed.IsFault)
            throw EVelAPIError(parsed.FaultCode, parsed.FaultString, method + " at " + server_);
    }

    template <typename R>
    R Operation(const std::string& title, bool component, const std::function<void()>& items,
                const std::string& method, const std::vector<TXmlRpcValue>& params,
                const std::function<R(const TXmlRpcValue&)>& read, bool logErrors = true) {
        // Wraps the fixed parameter list in a function so that both overloads share one body; the
        // lambda captures params by reference, which holds because it is called before this call
        // returns.
        return Operation<R>(
            title, component, items, method, [&] { return params; }, read, logErrors);
    }

    template <typename R>
    R Operation(const std::string& title, bool component, const std::function<void()>& items,
                const std::string& method,
                const std::function<std::vector<TXmlRpcValue>()>& makeParams,
                const std::function<R(const TXmlRpcValue&)>& read, bool logErrors = true) {
        // Steps run in a fixed order inside one log block: context items, then parameters, then
        // the call, then reading. Because the parameters are built after the items, a failure
        // there is logged under the operation's title.
        TLogBlockScope block(*logger_, title);
        try {
            if (component) logger_->LogContextItem("Component", kComponent);
            if (items) items();
            logger_->LogContextItem("API method name", method);
            // The session is always the first parameter; makeParams supplies the rest.
            std::vector<TXmlRpcValue> params = {TXmlRpcValue::String(session_)};
            for (TXmlRpcValue& p : makeParams()) params.push_back(std::move(p));
            TXmlRpcValue result = Call(method, params);
            // R must be default-constructible: value starts empty, and read fills it inside
            // ReadAnswer.
            R value{};
            ReadAnswer(method, [&] { value = read(result); });
            return value;
        } catch (const EVelImportAnswerLost& e) {
            // Not an error yet: the caller finds out from the batch whether the import landed.
            logger_->LogDebug(e.Message());
            throw;
        } catch (const EVelAPIError& e) {
            // In quiet mode an expired session is written only as debug text and rethrown for the
            // stable connection to retry. lastQuiet_ keeps the exception last written this way, so
            // the same one is not written twice.
            if (quietWrongSession_ && IsWrongSessionError(e)) {
                // The caller opens a new session and runs the operation again: not an error yet.
                if (std::current_exception() != lastQuiet_) {
                    lastQuiet_ = std::current_exception();
                    logger_->LogDebug(e.Message());
                }
                throw;
            }
            // With logErrors false, the error is rethrown without PassthroughException.
            if (logErrors) logger_->PassthroughException();
            throw;
        } catch (...) {
            if (logErrors) logger_->PassthroughException();
            throw;
        }
    }

    // The three methods whose answers Call tries to read row by row into a table; TakeDataSet must
    // be their reader.
    static bool IsDataSetMethod(const std::string& method) {
        return method == "vel.runQBQuery" || method == "vel.legacy.openSQL" ||
               method == "vel.ee.getW2List";
    }

    // The table of the last data set call: read while the answer came in, or from its value.
    TDataSetPtr TakeDataSet(const TXmlRpcValue& result) {
        // The table is moved out and streamed_ reset, so it is handed over only once. Otherwise
        // StructToDataSet converts the parsed value, giving null when it is not a data set.
        if (streamed_) {
            TDataSetPtr table = std::move(*streamed_);
            streamed_.reset();
            return table;
        }
        return StructToDataSet(result);
    }

    TXmlRpcValue Call(const std::string& method, const std::vector<TXmlRpcValue>& params) {
        // A table left over from an earlier call must not be taken as this call's result.
        streamed_.reset();
        std::string sent, received;
        auto started = std::chrono::steady_clock::now();
        logger_->LogDebug(Format("Call time: %s", DateToText(Now())));
        THttpsRequest request;
        request.Url = "https://" + server_;
        request.Body = BuildXmlRpcRequest(method, params);
        request.Headers = {"Accept: */*", "Content-Type: text/xml", "Connection: Keep-Alive"};
        // A configured certificate file is used only when it exists; otherwise the request has
        // none set.
        if (!environment_.CertificateFile.empty() &&
            std::filesystem::exists(environment_.CertificateFile))
            request.CertificateFile = environment_.CertificateFile;
        request.ConnectTimeoutMs = environment_.ConnectTimeoutMs;
        request.StallSeconds = environment_.StallSeconds;
        request.TimeoutMs = environment_.TimeoutMs;
        // The import gets no stall limit and its own total timeout, given in seconds:
        // ImportTimeoutSeconds 600 becomes TimeoutMs 600000.
        if (IsImportMethod(method)) {
            request.StallSeconds = 0;
            request.TimeoutMs = environment_.ImportTimeoutSeconds * 1000;
        }
        request.MaxResponseBytes = environment_.MaxResponseBytes;
        // vel.runQBQuery answers are not traced, so large query results are not copied into sent
        // and received; only the elapsed time is logged for them.
        const bool keepLogs = method != "vel.runQBQuery";
        if (keepLogs)
            request.Trace = [&](bool outgoing, std::string_view data) {
                (outgoing ? sent : received) += data;
            };
        // Runs on every path, including failures, so the traffic and time of a failed call are
        // still logged.
        auto logTraffic = [&] {
            double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            logger_->LogDebug(Format("Time elapsed: %.3f sec", seconds));
            if (!keepLogs) return;
            // For the login, the password's escaped <string> element in the sent text is replaced
            // with asterisks before logging.
            if (method == "vel.sb.connect" && !param_.Password.empty())
                sent =
                    ReplaceAll(sent, "<string>" + XmlRpcEscapedText(param_.Password) + "</string>",
                               "<string>********</string>");
            logger_->LogDebug("SentLog", sent);
            logger_->LogDebug("ReceivedLog", received);
        };
        THttpsResponse response;
        // A cancellation passes on as it is. An HTTPS error is first checked for a server fault in
        // its body, then reported through ThrowCallError with whether the request left and whether
        // it timed out. Other EqzExceptions get the method name in front.
        try {
            response = HttpsPost(request);
        } catch (const ECancelledByOperator&) {
            logTraffic();
            throw;
        } catch (const EHttpsError& e) {
            logTraffic();
            ThrowFaultOfErrorAnswer(method, e);
            ThrowCallError(method, method + ": " + e.Message(), e.RequestSent(), e.TimedOut());
        } catch (const EqzException& e) {
            logTraffic();
            throw EqzException(method + ": " + e.Message());
        }
        logTraffic();
        TXmlRpcResponse parsed;
        try {
            // The answer is refused unless its Content-Type contains "xml", and, when the prolog
            // names no other encoding, unless it is valid UTF-8.
            if (!ContainsText(response.ContentType, "xml"))
                throw EqzException("the answer is not XML (Content-Type \"" + response.ContentType +
                                   "\")");
            if (!DeclaresOtherEncoding(response.Body) && !IsValidUtf8(response.Body))
                throw EqzException("the answer is not valid UTF-8");
            // For data set methods, ReadDataSetAnswer may return a table; the table then waits in
            // streamed_ for TakeDataSet and the call returns an empty value. When it returns none,
            // the body is parsed as ordinary XML-RPC.
            if (IsDataSetMethod(method)) {
                // Large tables are read row by row; anything unusual is read below as before.
                if (auto table = ReadDataSetAnswer(response.Body)) {
                    streamed_ = std::move(*table);
                    return {};
                }
            }
            parsed = ParseXmlRpcResponse(response.Body);
        } catch (const EqzException& e) {
            // Any check or parse failure counts as an unexpected answer with requestSent true.
            ThrowCallError(
                method, Format("Unexpected answer to %s from %s: %s", method, server_, e.Message()),
                true);
        }
        // A well-formed fault becomes EVelAPIError, which Operation and the stable connection tell
        // apart from transport errors.
        if (parsed.IsFault)
            throw EVelAPIError(parsed.FaultCode, parsed.FaultString, method + " at " + server_);
        return parsed.Value;
    }

  public:
    // Set by the stable connection while an expired session will be retried.
    void SetQuietWrongSession(bool quiet) { quietWrongSession_ = quiet; }

  private:
    TVelAPIConnectionParam param_;
    ICommonLoggerPtr logger_;
    TVelServerEnvironment environment_;
    // quietWrongSession_ is set only through SetQuietWrongSession; the constructor's
    // quietWrongSession argument governs only the login.
    bool quietWrongSession_ = false;
    std::exception_ptr lastQuiet_;
    // Empty when no table waits; a present value carries the table from Call to TakeDataSet.
    std::optional<TDataSetPtr> streamed_;
    std::string server_;
    // Empty before login and after Logout.
    std::string session_;
    std::string version_;
};

// Forwards every operation; one new session when the old one expired.
class TStableVelAPIConnection : public IVelAPIConnection {
  public:
    // Logs in at once, so a failing first login throws from the constructor.
    TStableVelAPIConnection(const TVelAPIConnectionParam& param, const ICommonLoggerPtr& logger,
                            const TVelServerEnvironment& environment)
        : param_(param), logger_(logger), environment_(environment) {
        NewSession();
    }

    const TVelServerEnvironment& Environment() const override { return environment_; }
    // Built from the parameters rather than taken from the inner connection, so it needs no
    // session.
    std::string ServerName() const override {
        return param_.APIServerAddress + ":" + std::to_string(param_.APIServerPort);
    }

    // Passing clNbr tells Run that this operation leaves that client database open, so it is
    // reopened after a later new session.
    void OpenClient(int32_t clNbr) override {
        Run(
            [&](IVelAPIConnection& c) {
                c.OpenClient(clNbr);
                return 0;
            },
            clNbr);
    }
    TDataSetPtr RunQuery(const std::string& f, const TXmlRpcValue& p) override {
        return Run([&](IVelAPIConnection& c) { return c.RunQuery(f, p); });
    }
    TDataSetPtr OpenSQL(const std::string& q, int32_t cl, const std::string& t) override {
        return Run([&](IVelAPIConnection& c) { return c.OpenSQL(q, cl, t); });
    }
    std::string AddReportTask(const TVelReportDef& r) override {
        return Run([&](IVelAPIConnection& c) { return c.AddReportTask(r); });
    }
    std::string AddPayrollReportTask(const TVelPrReportDef& r) override {
        return Run([&](IVelAPIConnection& c) { return c.AddPayrollReportTask(r); });
    }
    bool IsTaskFinished(const std::string& t) override {
        return Run([&](IVelAPIConnection& c) { return c.IsTaskFinished(t); });
    }
    void DeleteTask(const std::string& t) override {
        Run([&](IVelAPIConnection& c) {
            c.DeleteTask(t);
            return 0;
        });
    }
    std::string GetASCIIReport(const std::string& t) override {
        return Run([&](IVelAPIConnection& c) { return c.GetASCIIReport(t); });
    }
    TTCImportResult TCImport(const TVelPayrollBatchDef& b, const TTimeClockImportData& d) override {
        // TCImport also opens the company's client database, so its number is remembered the same
        // way.
        return Run([&](IVelAPIConnection& c) { return c.TCImport(b, d); }, b.Company.ClNbr);
    }
    std::string GetPDFReport(const std::string& t) override {
        return Run([&](IVelAPIConnection& c) { return c.GetPDFReport(t); });
    }
    TDataSetPtr GetW2List(int32_t e) override {
        return Run([&](IVelAPIConnection& c) { return c.GetW2List(e); });
    }
    std::string GetW2(int32_t n) override {
        return Run([&](IVelAPIConnection& c) { return c.GetW2(n); });
    }
    // postTableChanges likewise opens cl.
    TXmlRpcValue postTableChanges(int32_t cl, const TXmlRpcValue& ch) override {
        return Run([&](IVelAPIConnection& c) { return c.postTableChanges(cl, ch); }, cl);
    }
    std::string AddVelXImportTask(const TVelXImportInputFiles& f, const std::string& m) override {
        return Run([&](IVelAPIConnection& c) { return c.AddVelXImportTask(f, m); });
    }
    TVelXImportResults GetVelXImportResults(const std::string& t) override {
        return Run([&](IVelAPIConnection& c) { return c.GetVelXImportResults(t); });
    }
    int64_t createNewClientDB() override {
        return Run([&](IVelAPIConnection& c) { return c.createNewClientDB(); });
    }
    TXmlRpcValue applyDataChangePacket(const TXmlRpcValue& p) override {
        return Run([&](IVelAPIConnection& c) { return c.applyDataChangePacket(p); });
    }
    TXmlRpcValue SB_CreateCoCalendar(int32_t n, const TXmlRpcValue& p, const std::string& a,
                                     const std::string& b, const std::string& d,
                                     const std::string& e) override {
        return Run([&](IVelAPIConnection& c) { return c.SB_CreateCoCalendar(n, p, a, b, d, e); });
    }
    TXmlRpcValue SB_TCImport(int32_t co, int32_t pr, const std::string& f, const TXmlRpcValue& o,
                             int32_t b) override {
        return Run([&](IVelAPIConnection& c) { return c.SB_TCImport(co, pr, f, o, b); });
    }
    std::string TaskQueue_RunCreatePayroll(const TXmlRpcValue& p) override {
        return Run([&](IVelAPIConnection& c) { return c.TaskQueue_RunCreatePayroll(p); });
    }
    void SB_autoEnlistEDsForNewEE(int32_t a, int32_t b) override {
        Run([&](IVelAPIConnection& c) {
            c.SB_autoEnlistEDsForNewEE(a, b);
            return 0;
        });
    }
    // Version calls go to the current session and log in first when there is none.
    std::string VelVersion() override { return Inner().VelVersion(); }
    std::string VelMajorVer() override { return Inner().VelMajorVer(); }
    std::string VelMinorVer() override { return Inner().VelMinorVer(); }

  private:
    // opensClient: the client database the operation leaves open, if any.
    template <typename F>
    auto Run(F operation, std::optional<int32_t> opensClient = std::nullopt)
        -> decltype(operation(std::declval<IVelAPIConnection&>())) {
        // The retry count starts at zero for each operation. On the first try an expired session
        // is quiet; after a reconnect it is logged like any other error.
        retryCount_ = 0;
        for (;;) {
            try {
                TVelAPIConnection& inner = Inner();
                inner.SetQuietWrongSession(retryCount_ == 0);
                // A new session has no client database open; the old one had.
                if (reopenClient_ && openClient_) inner.OpenClient(*openClient_);
                // Cleared once the reopen has run without throwing.
                reopenClient_ = false;
                if (opensClient) openClient_.reset();  // unknown until the operation succeeds
                auto result = operation(inner);
                // Set only after success, so a failed operation leaves no client database recorded
                // as open.
                if (opensClient) openClient_ = opensClient;
                return result;
            } catch (const EVelImportAnswerLost&) {
                throw;  // told apart by the caller, never retried
            } catch (const EVelAPIError& e) {
                // The first expired-session error is expected and goes unlogged; a repeat after
                // reconnecting, or any other server error, is passed to the logger.
                if (retryCount_ != 0 || !IsWrongSessionError(e)) logger_->PassthroughException();
            } catch (...) {
                logger_->PassthroughException();
            }
            // When a handler returns, the session is replaced and the loop tries the operation
            // again; an exception from the new login leaves Run.
            Reconnect();
        }
    }

    // The current session; a new login when the last one failed.
    TVelAPIConnection& Inner() {
        // inner_ is null after a Reconnect whose login threw; the next use logs in again here.
        if (!inner_) NewSession();
        return *inner_;
    }

    void NewSession() {
        try {
            // The first login is quiet on an expired session. On exactly that error one plain
            // login follows; any other error, or a failure of the second login, passes on.
            inner_ = std::make_shared<TVelAPIConnection>(param_, logger_, environment_, true);
        } catch (const EVelAPIError& e) {
            if (!IsWrongSessionError(e)) throw;
            logger_->LogEvent("Reconnecting to Velmora");
            inner_ = std::make_shared<TVelAPIConnection>(param_, logger_, environment_);
            logger_->LogEvent("Reconnected to Velmora");
        }
        // Reached only when a login succeeded: the session is new and has no client database open
        // yet.
        reopenClient_ = true;
    }

    void Reconnect() {
        logger_->LogEvent("Reconnecting to Velmora");
        // Counting before the new login makes the next try in Run log an expired session instead
        // of keeping quiet.
        ++retryCount_;
        inner_.reset();  // logs out; its destructor keeps any error in the log
        // When this login fails, the error passes on and the next operation logs in again.
        NewSession();
        logger_->LogEvent("Reconnected to Velmora");
    }

    TVelAPIConnectionParam param_;
    ICommonLoggerPtr logger_;
    TVelServerEnvironment environment_;
    std::shared_ptr<TVelAPIConnection> inner_;
    int retryCount_ = 0;
    std::optional<int32_t> openClient_;  // the client database the session has open
    bool reopenClient_ = false;          // the session is new: open that database first
};

}  // namespace

// A single session with no retry and no reopening of client databases.
IVelAPIConnectionPtr CreateRawVelAPIConnection(const TVelAPIConnectionParam& param,
                                               const ICommonLoggerPtr& logger,
                                               const TVelServerEnvironment& environment) {
    return std::make_shared<TVelAPIConnection>(param, logger, environment);
}

IVelAPIConnectionPtr CreateStableVelAPIConnection(const TVelAPIConnectionParam& param,
                                                  const ICommonLoggerPtr& logger,
                                                  const TVelServerEnvironment& environment) {
    return std::make_shared<TStableVelAPIConnection>(param, logger, environment);
}

// The stable connection, with InitComboChoices run on it before it is returned; an error there
// passes on to the caller.
IVelAPIConnectionPtr CreateVelAPIConnection(const TVelAPIConnectionParam& param,
                                            const ICommonLoggerPtr& logger,
                                            const TVelServerEnvironment& environment) {
    IVelAPIConnectionPtr connection = CreateStableVelAPIConnection(param, logger, environment);
    InitComboChoices(*connection);
    return connection;
}
