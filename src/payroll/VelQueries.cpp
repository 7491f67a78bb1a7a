/*
 * Runs the payroll server's stored query files for a client or a company and returns the resulting
 * table. Both runners wrap the call in a log block and a wait-indicator scope, open the client's
 * database on the connection, build an XML-RPC struct with one key parameter and run the file
 * found under the environment's query directory.
 */
#include "payroll/VelQueries.h"

#include "common/PathHelpers.h"

std::string VelQueryPath(const IVelAPIConnection& connection, const std::string& fileName) {
    // The file name is appended directly to the normalized directory.
    return NormalizePath(connection.Environment().QueryDirectory) + fileName;
}

namespace {

class TNoWaitIndicator : public IWaitIndicator {
  public:
    void StartWait(const std::string&) override {}
    void EndWait() override {}
};

TDataSetPtr RequireTable(TDataSetPtr table, const std::string& fileName) {
    // A query whose answer holds no table would leave the caller without its data.
    if (!table) throw EqzException("The query " + fileName + " returned no table");
    return table;
}

}  // namespace

IWaitIndicator& NoWaitIndicator() {
    // A single static instance, created on the first call, serves every caller, including the
    // default arguments that use it.
    static TNoWaitIndicator indicator;
    return indicator;
}

TDataSetPtr ExecClQuery(IVelAPIConnection& connection, ICommonLogger& logger, IWaitIndicator& wait,
                        int32_t clNbr, const std::string& title, const std::string& fileName) {
    // The scopes are objects, so the log block and the wait end on every exit, including an
    // exception.
    TLogBlockScope block(logger, title);
    TWaitScope waitScope(wait, title);
    try {
        logger.LogContextItem("Internal Cl#", std::to_string(clNbr));
        // The client is opened before the query runs, so the query runs against that client's
        // database.
        connection.OpenClient(clNbr);
        TXmlRpcValue params = TXmlRpcValue::Struct();
        params.Add("CL_NBR", TXmlRpcValue::Int(clNbr));
        return RequireTable(connection.RunQuery(VelQueryPath(connection, fileName), params),
                            fileName);
    } catch (...) {
        logger.PassthroughException();
        throw;  // not reached: the logger passes the error on
    }
}

TDataSetPtr ExecCoQuery(IVelAPIConnection& connection, ICommonLogger& logger, IWaitIndicator& wait,
                        const TVelCompanyDef& company, const std::string& title,
                        const std::string& fileName) {
    TLogBlockScope block(logger, title);
    TWaitScope waitScope(wait, title);
    try {
        LogVelCompanyDef(logger, company);
        connection.OpenClient(company.ClNbr);
        TXmlRpcValue params = TXmlRpcValue::Struct();
        params.Add("CO_NBR", TXmlRpcValue::Int(company.CoNbr));
        return RequireTable(connection.RunQuery(VelQueryPath(connection, fileName), params),
                            fileName);
    } catch (...) {
        logger.PassthroughException();
        throw;  // not reached: the logger passes the error on
    }
}
