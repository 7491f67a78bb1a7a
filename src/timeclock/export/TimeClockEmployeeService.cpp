/*
 * Gives the employee synchronizer its time clock operations through a live connection. The factory
 * returns a hidden TConnectionService that owns one TSwipeClockConnection and passes each call
 * straight on with the same arguments and results. Because callers see only the interface, another
 * implementation can stand in where prepared documents are wanted.
 */
#include "timeclock/export/TimeClockEmployeeService.h"

#include "timeclock/SwipeClockConnection.h"

namespace {

class TConnectionService : public ITimeClockEmployeeService {
  public:
    TConnectionService(const TSwipeClockConnectionParam& param, const ICommonLoggerPtr& logger,
                       const TSwipeClockEndpoints& endpoints)
        : connection_(param, logger, endpoints) {}

    TXMLNewDataSet GetEmployees() override { return connection_.GetEmployees(); }
    TXMLDocPtr GetUnfinalizedPayroll(TDateTime periodBegin, TDateTime periodEnd) override {
        return connection_.GetUnfinalizedPayroll(periodBegin, periodEnd);
    }
    void RemoveEmployee(const std::string& employeeCode, TDateTime terminationDate) override {
        connection_.RemoveEmployee(employeeCode, terminationDate);
    }
    void AddEmployee(const TSwipeClockEmployeeParams& params) override {
        connection_.AddEmployee(params);
    }
    void UpdateEmployee(const TSwipeClockEmployeeParams& params) override {
        connection_.UpdateEmployee(params);
    }
    void UpdateEmployeeFields_api12(ISwipeClockEEData& ee, const std::vector<FieldToUpdate>& fields,
                                    const TSwipeClockEEOptions& options,
                                    bool addIfNotFound) override {
        connection_.UpdateEmployeeFields_api12(ee, fields, options, addIfNotFound);
    }

  private:
    // The connection is built from the parameters, logger and endpoints when the service is made,
    // and it lives exactly as long as the service.
    TSwipeClockConnection connection_;
};

}  // namespace

// Returns the interface only, so the caller owns the service and cannot reach the connection
// directly.
std::unique_ptr<ITimeClockEmployeeService> CreateTimeClockEmployeeService(
    const TSwipeClockConnectionParam& param, const ICommonLoggerPtr& logger,
    const TSwipeClockEndpoints& endpoints) {
    return std::make_unique<TConnectionService>(param, logger, endpoints);
}
