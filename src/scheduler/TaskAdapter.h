#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/VelTypes.h"
#include "scheduler/TaskRunner.h"

// Finds the operation for a task kind by name: "<kind>_Execute" runs a task and
// "<kind>_Describe" describes it. Derived adapters add their operations to the same table,
// so the operations of every base class are found too.
class TTaskAdapterBase : public ITaskAdapter {
  public:
    void Execute(const ICommonLoggerPtr& logger, const IScheduledTaskPtr& task) override;
    void Describe(const ICommonLoggerPtr& logger, const IScheduledTaskPtr& task,
                  std::string& text) override;
    std::vector<std::string> ReportNotes() const override { return reportNotes_; }

  protected:
    // An operation; Describe operations fill the text, Execute operations ignore it.
    using TTaskMethod = std::function<void(std::string& text)>;

    virtual std::string ClassName() const { return "TTaskAdapterBase"; }
    void RegisterMethod(const std::string& name, TTaskMethod method);
    // Null when there is none.
    TTaskMethod GetMethod(const std::string& name) const;
    // Raises "Cannot find method <%s> in <%s>" when there is none.
    TTaskMethod ResolveMethod(const std::string& name) const;
    // Refuses task parameters out of range before the task's operation reads them.
    virtual void CheckParameters() {}

    // The logger and task of the last call.
    ICommonLoggerPtr logger_;
    IScheduledTaskPtr task_;
    // For the report of the last Execute.
    std::vector<std::string> reportNotes_;

  private:
    std::map<std::string, TTaskMethod> methods_;
};

// Where an adapter finds the payroll server's files and its own clock.
struct TTaskAdapterContext {
    TVelServerEnvironment PayrollEnvironment;
};
// From path redirection: the Certificate file and the Queries folder.
TTaskAdapterContext DefaultTaskAdapterContext();

// Adds the settings a run reads connections from and the payroll connection of the run, and
// the timeclock import task.
class TTaskAdapterCustomBase : public TTaskAdapterBase {
  public:
    // With useAppSettings the connection settings come from appSettings (the per-user
    // application settings), otherwise from the task's own parameters.
    TTaskAdapterCustomBase(bool useAppSettings, IqzSettingsPtr appSettings,
                           TTaskAdapterContext context);

    void Execute(const ICommonLoggerPtr& logger, const IScheduledTaskPtr& task) override;

    // The only payroll in status "W" of the task's company and its only batch.
    TVelPayrollBatchDef AutoSelectPrBatch();

  protected:
    std::string ClassName() const override { return "TTaskAdapterCustomBase"; }
    IqzSettings& GetSettings();
    // Made on first use within a run.
    IVelAPIConnection& GetVelAPIConnection();
    const IVelAPIConnectionPtr& GetVelAPIConnectionPtr();
    // The import file for the batch.
    virtual TTimeClockImportData GetTimeClockData(const TVelPayrollBatchDef& batch) = 0;

    void TCImport_Execute();

    bool useAppSettings_;
    IqzSettingsPtr appSettings_;
    TTaskAdapterContext context_;

  private:
    IVelAPIConnectionPtr connection_;
};
