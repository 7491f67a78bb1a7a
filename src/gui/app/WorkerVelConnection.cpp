/*
 * Wraps a payroll server connection so that each of its calls is handed to a TGuiWorker's Run,
 * together with a flag for whether the operator may cancel it. Read passes true for queries, task
 * polling, report fetching and version calls; Write passes false for calls that create, change,
 * import or delete on the server. The factory also creates the inner connection through Run and
 * wraps the result, and the wrapper's destructor releases the inner connection through Run. The
 * worker is held by reference and must outlive every connection and factory made here.
 */
#include "gui/app/WorkerVelConnection.h"

#include <type_traits>

#include "gui/app/GuiWorker.h"

namespace {

class TWorkerVelConnection : public IVelAPIConnection {
  public:
    TWorkerVelConnection(IVelAPIConnectionPtr inner, TGuiWorker& worker)
        : inner_(std::move(inner)), worker_(worker) {}
    ~TWorkerVelConnection() override {
        // The last reference logs out: a call to the server like any other, left out once the
        // operator cancelled.
        try {
            // Releasing inner_ inside Run puts the inner connection's teardown on the worker, with
            // cancelling allowed; if that lambda does not run, inner_ is still released when the
            // member is destroyed. Any exception is swallowed because a destructor that throws
            // would end the program.
            worker_.Run([this] { inner_.reset(); }, true);
        } catch (...) {
        }
    }

    void OpenClient(int32_t clNbr) override {
        Read([&] { inner_->OpenClient(clNbr); });
    }
    TDataSetPtr RunQuery(const std::string& queryFile, const TXmlRpcValue& params) override {
        return Read([&] { return inner_->RunQuery(queryFile, params); });
    }
    TDataSetPtr OpenSQL(const std::string& queryText, int32_t clNbr,
                        const std::string& text) override {
        return Read([&] { return inner_->OpenSQL(queryText, clNbr, text); });
    }
    std::string AddReportTask(const TVelReportDef& report) override {
        // Run with cancelling off, like every call that creates, changes or deletes server data,
        // even though this one only returns a task id.
        return Write([&] { return inner_->AddReportTask(report); });
    }
    std::string AddPayrollReportTask(const TVelPrReportDef& report) override {
        return Write([&] { return inner_->AddPayrollReportTask(report); });
    }
    bool IsTaskFinished(const std::string& taskId) override {
        return Read([&] { return inner_->IsTaskFinished(taskId); });
    }
    void DeleteTask(const std::string& taskId) override {
        Write([&] { inner_->DeleteTask(taskId); });
    }
    std::string GetASCIIReport(const std::string& taskId) override {
        return Read([&] { return inner_->GetASCIIReport(taskId); });
    }
    TTCImportResult TCImport(const TVelPayrollBatchDef& batch,
                             const TTimeClockImportData& data) override {
        return Write([&] { return inner_->TCImport(batch, data); });
    }
    std::string GetPDFReport(const std::string& taskId) override {
        return Read([&] { return inner_->GetPDFReport(taskId); });
    }
    TDataSetPtr GetW2List(int32_t eeNbr) override {
        return Read([&] { return inner_->GetW2List(eeNbr); });
    }
    std::string GetW2(int32_t number) override {
        return Read([&] { return inner_->GetW2(number); });
    }
    TXmlRpcValue postTableChanges(int32_t clNbr, const TXmlRpcValue& changes) override {
        return Write([&] { return inner_->postTableChanges(clNbr, changes); });
    }
    std::string AddVelXImportTask(const TVelXImportInputFiles& files,
                                  const std::string& mapFile) override {
        return Write([&] { return inner_->AddVelXImportTask(files, mapFile); });
    }
    TVelXImportResults GetVelXImportResults(const std::string& taskId) override {
        return Read([&] { return inner_->GetVelXImportResults(taskId); });
    }
    int64_t createNewClientDB() override {
        return Write([&] { return inner_->createNewClientDB(); });
    }
    TXmlRpcValue applyDataChangePacket(const TXmlRpcValue& packet) override {
        return Write([&] { return inner_->applyDataChangePacket(packet); });
    }
    TXmlRpcValue SB_CreateCoCalendar(int32_t number, const TXmlRpcValue& params,
                                     const std::string& text1, const std::string& text2,
                                     const std::string& text3, const std::string& text4) override {
        return Write([&] {
            return inner_->SB_CreateCoCalendar(number, params, text1, text2, text3, text4);
        });
    }
    TXmlRpcValue SB_TCImport(int32_t coNbr, int32_t prNbr, const std::string& fileText,
                             const TXmlRpcValue& options, int32_t prBatchNbr) override {
        return Write(
            [&] { return inner_->SB_TCImport(coNbr, prNbr, fileText, options, prBatchNbr); });
    }
    std::string TaskQueue_RunCreatePayroll(const TXmlRpcValue& params) override {
        return Write([&] { return inner_->TaskQueue_RunCreatePayroll(params); });
    }
    void SB_autoEnlistEDsForNewEE(int32_t number1, int32_t number2) override {
        Write([&] { inner_->SB_autoEnlistEDsForNewEE(number1, number2); });
    }
    std::string VelVersion() override {
        return Read([&] { return inner_->VelVersion(); });
    }
    std::string VelMajorVer() override {
        return Read([&] { return inner_->VelMajorVer(); });
    }
    std::string VelMinorVer() override {
        return Read([&] { return inner_->VelMinorVer(); });
    }
    // Not routed through the worker: it is read directly on the calling thread.
    const TVelServerEnvironment& Environment() const override { return inner_->Environment(); }

  private:
    template <class F>
    auto Call(F&& call, bool cancellable) -> decltype(call()) {
        using R = decltype(call());
        // void results need their own branch, since no void variable can hold a result.
        if constexpr (std::is_void_v<R>) {
            worker_.Run([&] { call(); }, cancellable);
        } else {
            // Default-constructed and then assigned inside the worker lambda, so R must be
            // default-constructible and assignable; if that lambda never runs, this default value
            // is returned.
            R result{};
            worker_.Run([&] { result = call(); }, cancellable);
            return result;
        }
    }
    template <class F>
    auto Read(F&& call) -> decltype(call()) {
        // Reads run with cancelling allowed.
        return Call(std::forward<F>(call), true);
    }
    template <class F>
    auto Write(F&& call) -> decltype(call()) {
        // Writes run with cancelling off.
        return Call(std::forward<F>(call), false);
    }

    IVelAPIConnectionPtr inner_;
    TGuiWorker& worker_;
};

}  // namespace

IVelAPIConnectionPtr CreateWorkerVelConnection(IVelAPIConnectionPtr inner, TGuiWorker& worker) {
    return std::make_shared<TWorkerVelConnection>(std::move(inner), worker);
}

TVelConnectionFactory WorkerVelConnectionFactory(TGuiWorker& worker, TVelConnectionFactory inner) {
    // worker is captured by reference and inner by copy, so the factory keeps its own copy of the
    // inner factory but depends on the worker staying alive.
    return [&worker, inner](const TVelAPIConnectionParam& param, const ICommonLoggerPtr& logger,
                            const TVelServerEnvironment& environment) {
        IVelAPIConnectionPtr connection;
        // The login runs with cancelling allowed, and whatever it leaves in connection is then
        // wrapped.
        worker.Run([&] { connection = inner(param, logger, environment); }, true);
        return CreateWorkerVelConnection(std::move(connection), worker);
    };
}
