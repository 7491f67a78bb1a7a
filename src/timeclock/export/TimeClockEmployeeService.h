#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "log/Logger.h"
#include "timeclock/Api12Types.h"
#include "timeclock/EmployeesDocument.h"
#include "timeclock/SwipeClockConnectionParam.h"
#include "timeclock/SwipeClockEEData.h"
#include "timeclock/SwipeClockEmployeeValues.h"
#include "timeclock/SwipeClockEndpoints.h"
#include "timeclock/XMLDoc.h"

// The time clock operations the employee synchronizer uses. The service is the time clock
// connection; a benchmark hands in documents it prepared.
class ITimeClockEmployeeService {
  public:
    virtual ~ITimeClockEmployeeService() = default;
    virtual TXMLNewDataSet GetEmployees() = 0;
    virtual TXMLDocPtr GetUnfinalizedPayroll(TDateTime periodBegin, TDateTime periodEnd) = 0;
    virtual void RemoveEmployee(const std::string& employeeCode, TDateTime terminationDate) = 0;
    // The parameter values are made by the synchronizer when it plans the action.
    virtual void AddEmployee(const TSwipeClockEmployeeParams& params) = 0;
    virtual void UpdateEmployee(const TSwipeClockEmployeeParams& params) = 0;
    virtual void UpdateEmployeeFields_api12(ISwipeClockEEData& ee,
                                            const std::vector<FieldToUpdate>& fields,
                                            const TSwipeClockEEOptions& options,
                                            bool addIfNotFound) = 0;
};

// The service reached through a TSwipeClockConnection.
std::unique_ptr<ITimeClockEmployeeService> CreateTimeClockEmployeeService(
    const TSwipeClockConnectionParam& param, const ICommonLoggerPtr& logger,
    const TSwipeClockEndpoints& endpoints);
