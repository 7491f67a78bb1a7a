/*
 * Connects scheduled tasks to the time clock service. The constructor registers describe and
 * execute handlers by name, and the overrides load the connection and import options from the
 * application settings under the company's path. Each company's site database type is cached in
 * those settings: GetTimeClockData reads it live and stores it, while TCImport_Describe reads only
 * the stored value and, when there is none, adds a marker first line that
 * DescriptionAwaitsDatabaseType detects. RefreshDatabaseTypes fills the cache for many companies
 * on worker threads, and the NewTCImportTask helpers write given or default options into a new
 * task.
 */
#include "scheduler/SwipeClockTaskAdapter.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "common/ConnectionSettings.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "log/LoggerCore.h"
#include "scheduler/TaskParams.h"
#include "timeclock/SwipeClockConnection.h"
#include "timeclock/import/TCImportOptions.h"
#include "timeclock/import/TimeClockData.h"

TSwipeClockTaskAdapter::TSwipeClockTaskAdapter(bool useAppSettings, IqzSettingsPtr appSettings,
                                               TTaskAdapterContext context,
                                               TSwipeClockEndpoints endpoints)
    : TTaskAdapterCustomBase(useAppSettings, std::move(appSettings), std::move(context)),
      endpoints_(std::move(endpoints)) {
    // Handlers are looked up by these names; the execute handler ignores its text argument.
    RegisterMethod("TCImport_Describe", [this](std::string& text) { TCImport_Describe(text); });
    RegisterMethod("EEExport_Execute", [this](std::string&) { EEExport_Execute(); });
    RegisterMethod("EEExport_Describe", [this](std::string& text) { EEExport_Describe(text); });
}

void TSwipeClockTaskAdapter::CheckParameters() {
    CheckTaskParameters(task_->Name(), *task_->ParamSettings());
}

std::string TSwipeClockTaskAdapter::CompanyPath() const {
    return CompanyUniquePath(task_->Company());
}

TSwipeClockConnectionParam TSwipeClockTaskAdapter::GetSwipeclockConnectionParam() {
    return LoadConnectionSettings(GetSettings(), CompanyPath());
}

bool TSwipeClockTaskAdapter::GetExtAppSettings() {
    return LoadExtAppSettings(GetSettings(), CompanyPath()).ConsolidatedDatabase;
}

TTimeClockImportData TSwipeClockTaskAdapter::GetTimeClockData(const TVelPayrollBatchDef& batch) {
    TSwipeClockConnectionParam param = GetSwipeclockConnectionParam();
    // The type is read from the service before the options are loaded, because LoadTCImportOptions
    // depends on it.
    int databaseType = GetDatabaseType(param, logger_, nullptr, endpoints_);
    // Storing the type only refreshes the cache that descriptions read, so a failed write must not
    // stop the import; the type read above is still used.
    try {
        RememberDatabaseType(GetSettings(), task_->Company(), param.Site, databaseType);
    } catch (...) {
        logger_->StopException();  // only a description waits for it; the run goes on
    }
    TTCImportOptions options;
    LoadTCImportOptions(*task_->ParamSettings(), "", databaseType, options);
    // A batch whose checks already carry earning lines is refused unless the options allow it,
    // which catches a second import into the same batch.
    if (batch.HasEarnings && !options.AllowImportToBatchesWithUserEarningLines)
        throw EqzException(
            "This payroll batch already has checks with earnings. You may be doing import "
            "second time.");
    TTimeClockPeriod period{batch.PeriodBeginDate, batch.PeriodEndDate};
    // The leading :: calls the free function of the same name, not this override, which would
    // recurse.
    return ::GetTimeClockData(param, options, logger_, GetVelAPIConnection(), GetExtAppSettings(),
                              period, task_->Company(), endpoints_);
}

namespace {
// This text is also the prefix that DescriptionAwaitsDatabaseType tests for, so changing it
// changes which descriptions count as awaiting the type.
const std::string kTypeNotKnownYet =
    "The TimeWorks database type of the site is not known yet; the labor mapping is shown as "
    "for classic TimeWorks.";
}  // namespace

// From the stored values only: a thousand tasks are listed without waiting for a service
// (a run reads the type anew and remembers it).
void TSwipeClockTaskAdapter::TCImport_Describe(std::string& text) {
    // With no stored type, value_or(0) loads the options as type 0, the classic layout that the
    // marker line names.
    std::optional<int> known = KnownDatabaseType(GetSettings(), task_->Company());
    TTCImportOptions options;
    LoadTCImportOptions(*task_->ParamSettings(), "", known.value_or(0), options);
    text = DescribeTCImportOptions(options);
    // The marker goes first, followed by CRLF, so the description starts with it; the prefix test
    // needs that.
    if (!known) text = kTypeNotKnownYet + ("\r\n" + text);
}

bool DescriptionAwaitsDatabaseType(const std::string& description) {
    // rfind with position 0 compares only at the start, so this is a prefix test.
    return description.rfind(kTypeNotKnownYet, 0) == 0;
}

namespace {

std::string DatabaseTypeNode(const TVelCompanyDef& company) {
    return CompanyUniquePath(company) + "\\KnownDatabaseType";
}

}  // namespace

std::optional<int> KnownDatabaseType(IqzSettings& settings, const TVelCompanyDef& company) {
    std::string node = DatabaseTypeNode(company);
    // The site alone (not the whole connection, whose password would be decrypted per task).
    std::string site =
        settings.GetAsString(CompanyUniquePath(company) + "\\SwipeClockConnection\\Site");
    // The default TVariant makes a missing value read as Null.
    TVariant type = settings.GetValue(node + "\\Type", TVariant());
    // A type stored for another site counts as unknown. For example, stored Site "a" with current
    // Site "b" gives nullopt, and the next run or refresh stores the new pair.
    if (type.IsNull() || settings.GetAsString(node + "\\Site") != site) return std::nullopt;
    int64_t value = -1;
    // Only 0 and 1 are accepted. Any other stored text, such as "2" or "x", is treated as unknown
    // rather than raising.
    if (!TryStrToInt64(type.AsText(), value) || (value != 0 && value != 1)) return std::nullopt;
    return static_cast<int>(value);
}

void RememberDatabaseType(IqzSettings& settings, const TVelCompanyDef& company,
                          const std::string& site, int databaseType) {
    std::string node = DatabaseTypeNode(company);
    // An empty optional never equals an int, so an unknown type, or one stored for a changed site,
    // is always written.
    if (KnownDatabaseType(settings, company) == databaseType) return;  // no needless writes
    settings.SetAsString(node + "\\Site", site);
    settings.SetAsInteger(node + "\\Type", databaseType);
}

int RefreshDatabaseTypes(const IqzSettingsPtr& settings,
                         const std::vector<TVelCompanyDef>& companies,
                         const TSwipeClockEndpoints& endpoints, const std::atomic<bool>& cancel,
                         int together) {
    // next is a shared work index: each worker claims a company by post-increment, so every
    // company is handled by exactly one thread.
    std::atomic<size_t> next{0};
    std::atomic<int> read{0};
    auto work = [&] {
        // Each worker builds its own logger rather than sharing one across threads.
        ICommonLoggerPtr quiet = CreateCommonLogger(CreateExceptionLogger(CreateStatefulLogger()));
        // cancel is checked before each company; a company already being asked is finished first.
        for (size_t i = next++; i < companies.size() && !cancel; i = next++) {
            const TVelCompanyDef& company = companies[i];
            try {
                // Companies whose type is already known are skipped and not counted.
                if (KnownDatabaseType(*settings, company)) continue;
                TSwipeClockConnectionParam param =
                    LoadConnectionSettings(*settings, CompanyUniquePath(company));
                // A company with no site configured is skipped, since there is nothing to ask.
                if (Trim(param.Site).empty()) continue;
                int type = GetDatabaseType(param, quiet, nullptr, endpoints);
                RememberDatabaseType(*settings, company, param.Site, type);
                ++read;
            } catch (...) {
                // out of reach or refused: it stays unknown until a run or the next refresh
            }
        }
    };
    // The thread count is at least 1 and at most the number of companies, and together values of 0
    // or less count as 1. For example, 3 companies with together 8 give 3 threads. With no
    // companies it is 0, and work() below returns at once.
    const size_t threads = std::min(companies.size(), size_t(std::max(1, together)));
    std::vector<std::thread> workers;
    for (size_t i = 1; i < threads; ++i) workers.emplace_back(work);
    // The calling thread is one of the workers, so only threads - 1 are started above.
    work();
    for (auto& worker : workers) worker.join();
    // Only the types actually read and stored are counted; skipped companies and failures are not.
    return read;
}

ITaskAdapterPtr CreateSwipeClockTaskAdapter(IqzSettingsPtr appSettings) {
    TTaskAdapterContext context = DefaultTaskAdapterContext();
    TSwipeClockEndpoints endpoints = ConfiguredSwipeClockEndpoints();
    // The endpoints use the certificate file of the payroll environment.
    endpoints.CertificateFile = context.PayrollEnvironment.CertificateFile;
    return std::make_shared<TSwipeClockTaskAdapter>(true, std::move(appSettings), context,
                                                    endpoints);
}

IScheduledTaskPtr NewTCImportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const TTCImportOptions& options,
                                  const std::function<void(IqzSettings&)>& more) {
    // more runs after the import options are saved, so it can add to them.
    return store.NewTask("TCImport", "Timeclock Data Import", company, [&](IqzSettings& params) {
        SaveTCImportOptions(options, params, "");
        if (more) more(params);
    });
}

IScheduledTaskPtr NewTCImportTask(const TTaskStore& store, const TVelCompanyDef& company,
                                  const std::function<void(IqzSettings&)>& more) {
    // Default-constructed options are saved.
    return NewTCImportTask(store, company, TTCImportOptions{}, more);
}
