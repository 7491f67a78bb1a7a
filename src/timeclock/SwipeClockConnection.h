#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/UserInteraction.h"
#include "log/Logger.h"
#include "timeclock/Api12Types.h"
#include "timeclock/EmployeesDocument.h"
#include "timeclock/PlusDocuments.h"
#include "timeclock/SiteCardsDocument.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/SwipeClockEEData.h"
#include "timeclock/SwipeClockEmployeeValues.h"
#include "timeclock/SwipeClockEndpoints.h"
#include "timeclock/TCConnectionBase.h"

// The SOAP header of the employee web service.
struct AuthHeader {
    std::string userName;
    std::string password;
    std::string site;
};

// The connection to the TimeWorks / TimeWorks Plus services: the employee web service
// (authenticated by the AuthHeader on every call) and API12 (a session per operation). One
// operation per call; each opens what it needs and closes it on every path.
class TSwipeClockConnection : public TTCConnectionBase {
  public:
    TSwipeClockConnection(const TSwipeClockConnectionParam& param, ICommonLoggerPtr logger,
                          TSwipeClockEndpoints endpoints = ConfiguredSwipeClockEndpoints());

    TSwipeClockConnection& This() { return *this; }
    const TSwipeClockConnectionParam& Param() const { return param_; }
    const TSwipeClockEndpoints& Endpoints() const { return endpoints_; }

    // Also removes the inline schema that precedes the data.
    TXMLDocPtr ToXMLDoc(std::string text, const std::string& operationName,
                        TXMLTextParser parse = nullptr) override;
    // An "error" document fails with "TimeWorks error (%s): %s".
    void CheckXML(const TXMLDoc& doc) override;

    // ---- employee web service ----
    TXMLNewDataSet GetEmployees();
    TXMLResponseType GetSiteCards(TDateTime periodBegin, TDateTime periodEnd);
    void RemoveEmployee(const std::string& employeeCode, TDateTime terminationDate);
    void AddEmployee(ISwipeClockEEData& ee, const TSwipeClockEEOptions& options, bool consolidated);
    void UpdateEmployee(const TXMLEmployees& tw, ISwipeClockEEData& ee,
                        const TSwipeClockEEOptions& options);
    // The same with the parameter values made beforehand (the export sends what it planned).
    void AddEmployee(const TSwipeClockEmployeeParams& params);
    void UpdateEmployee(const TSwipeClockEmployeeParams& params);

    // ---- API12 ----
    GetSiteRuleSetApiResultPtr GetSiteRuleSet();
    TXMLDocPtr GetUnfinalizedPayroll(TDateTime periodBegin, TDateTime periodEnd);
    void UpdateEmployeeFields_api12(ISwipeClockEEData& ee, const std::vector<FieldToUpdate>& fields,
                                    const TSwipeClockEEOptions& options, bool addIfNotFound);

    // Fails on an unsuccessful result; logs the comments of a successful one.
    void CheclAPI12Result(const ApiResult& result, const std::string& operationName);

    // Sub-states, for checks: both are closed between operations.
    bool IsServiceOpen() const { return serviceOpen_; }
    bool HasSession() const { return api12Open_; }

  private:
    void BeginConnection();
    void EndConnection();
    void BeginConnection3();
    void EndConnection3();

    // One call of the employee web service; returns the operation's response element.
    pugi::xml_node CallEmployeeService(TSoapRequest& request, const char* operation,
                                       pugi::xml_document& answer);
    pugi::xml_node CallApi12(TSoapRequest& request, const char* operation,
                             pugi::xml_document& answer);
    void SendEmployee(const char* operation, const TSwipeClockEmployeeParams& p, bool withEmployee);

    TSwipeClockConnectionParam param_;
    TSwipeClockEndpoints endpoints_;
    bool serviceOpen_ = false;
    std::optional<AuthHeader> authHeader_;
    bool api12Open_ = false;
    std::string sessionId_;
};
using TSwipeClockConnectionPtr = std::shared_ptr<TSwipeClockConnection>;

// The site's database type: opens a connection, reads the rule set and maps its GlueStatus,
// in the log block "Getting TimeWorks database type" behind the wait text "Getting data from
// TimeWorks".
TTCDatabaseType GetDatabaseType(
    const TSwipeClockConnectionParam& param, const ICommonLoggerPtr& logger,
    IWaitIndicator* wait = nullptr,
    const TSwipeClockEndpoints& endpoints = ConfiguredSwipeClockEndpoints());
