// Employee export benchmark: one company of N payroll employees against a TimeWorks Plus site
// of about N records. Measures, in one run, the parsing of both inputs (the payroll server's
// three answers and the two time clock documents) and the whole analysis (loading the payroll
// employee list, then Analyze, which reads the time clock documents, loads the additional
// fields and rates, and runs its three passes), for N and 2N, in processor seconds (best of a
// few runs). Prints the figures and ratios.
#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "BenchInputs.h"
#include "BenchMeasure.h"
#include "common/Exceptions.h"
#include "log/LoggerCore.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/VelEEData.h"
#include "payroll/XmlRpc.h"
#include "timeclock/SwipeClockConnection.h"
#include "timeclock/export/SwipeClockEmployeeUpdater.h"
#include "timeclock/export/VelEEExportPayroll.h"

namespace {

// Each connection member the benchmark does not serve ends here, so an unexpected call stops the
// measurement with an exception instead of returning made-up data.
[[noreturn]] void NotUsed() {
    throw EqzException("not used by the benchmark");
}

// The payroll server, answering the company queries with prepared XML-RPC answers.
class TPreparedPayroll : public IVelAPIConnection {
  public:
    // Holds a reference to the prepared answers, so the map must outlive this object; in Measure
    // it belongs to the inputs, which live for the whole size.
    explicit TPreparedPayroll(const std::map<std::string, std::string>& answers)
        : answers_(answers) {
        // Points the query directory at the source tree's query files; RunQuery drops the
        // directory part of whatever path it is given.
        environment_.QueryDirectory = std::string(VELMORA_SOURCE_DIR) + "/data/queries";
    }
    void OpenClient(int32_t) override {}
    // Only the file name of the query is used as the key, and the parameters are ignored. A query
    // with no prepared answer makes at() throw std::out_of_range, which main reports as a failed
    // benchmark. Each call parses the answer text again.
    TDataSetPtr RunQuery(const std::string& queryFile, const TXmlRpcValue&) override {
        const std::string name = std::filesystem::path(queryFile).filename().string();
        return StructToDataSet(ParseXmlRpcResponse(answers_.at(name)).Value);
    }
    TDataSetPtr OpenSQL(const std::string&, int32_t, const std::string&) override { NotUsed(); }
    std::string AddReportTask(const TVelReportDef&) override { NotUsed(); }
    std::string AddPayrollReportTask(const TVelPrReportDef&) override { NotUsed(); }
    bool IsTaskFinished(const std::string&) override { NotUsed(); }
    void DeleteTask(const std::string&) override { NotUsed(); }
    std::string GetASCIIReport(const std::string&) override { NotUsed(); }
    TTCImportResult TCImport(const TVelPayrollBatchDef&, const TTimeClockImportData&) override {
        NotUsed();
    }
    std::string GetPDFReport(const std::string&) override { NotUsed(); }
    TDataSetPtr GetW2List(int32_t) override { NotUsed(); }
    std::string GetW2(int32_t) override { NotUsed(); }
    TXmlRpcValue postTableChanges(int32_t, const TXmlRpcValue&) override { NotUsed(); }
    std::string AddVelXImportTask(const TVelXImportInputFiles&, const std::string&) override {
        NotUsed();
    }
    TVelXImportResults GetVelXImportResults(const std::string&) override { NotUsed(); }
    int64_t createNewClientDB() override { NotUsed(); }
    TXmlRpcValue applyDataChangePacket(const TXmlRpcValue&) override { NotUsed(); }
    TXmlRpcValue SB_CreateCoCalendar(int32_t, const TXmlRpcValue&, const std::string&,
                                     const std::string&, const std::string&,
                                     const std::string&) override {
        NotUsed();
    }
    TXmlRpcValue SB_TCImport(int32_t, int32_t, const std::string&, const TXmlRpcValue&,
                             int32_t) override {
        NotUsed();
    }
    std::string TaskQueue_RunCreatePayroll(const TXmlRpcValue&) override { NotUsed(); }
    void SB_autoEnlistEDsForNewEE(int32_t, int32_t) override { NotUsed(); }
    // Fixed version strings, so every run sees the same server version.
    std::string VelVersion() override { return "bench"; }
    std::string VelMajorVer() override { return "1"; }
    std::string VelMinorVer() override { return "0"; }
    const TVelServerEnvironment& Environment() const override { return environment_; }

  private:
    const std::map<std::string, std::string>& answers_;
    TVelServerEnvironment environment_;
};

// The time clock service, answering with prepared documents read as the connection reads
// its answers.
class TPreparedTimeClock : public ITimeClockEmployeeService {
  public:
    // The connection is built with default parameters and endpoints and is used only for its
    // ToXMLDoc parsing.
    TPreparedTimeClock(const TExportBenchInputs& inputs, const ICommonLoggerPtr& logger)
        : inputs_(inputs),
          connection_(TSwipeClockConnectionParam{}, logger, TSwipeClockEndpoints{}) {}

    TXMLNewDataSet GetEmployees() override {
        // Read through the same ToXMLDoc the connection uses for its answers, so this parse
        // matches the one timed in Measure.
        TXMLDocPtr doc = connection_.ToXMLDoc(inputs_.EmployeesDocument, "GetEmployees");
        doc->SetCreateMissingOnAccess(true);
        return TXMLNewDataSet(doc);
    }
    // The period arguments are ignored; the same prepared document is returned whatever range is
    // asked for.
    TXMLDocPtr GetUnfinalizedPayroll(TDateTime, TDateTime) override {
        return ParseXMLText(inputs_.TimeCardsDocument, "GetUnfinalizedPayroll result");
    }
    void RemoveEmployee(const std::string&, TDateTime) override { NotUsed(); }
    void AddEmployee(const TSwipeClockEmployeeParams&) override { NotUsed(); }
    void UpdateEmployee(const TSwipeClockEmployeeParams&) override { NotUsed(); }
    void UpdateEmployeeFields_api12(ISwipeClockEEData&, const std::vector<FieldToUpdate>&,
                                    const TSwipeClockEEOptions&, bool) override {
        NotUsed();
    }

  private:
    const TExportBenchInputs& inputs_;
    TSwipeClockConnection connection_;
};

// A fixed Now keeps every run and both sizes on the same moment, the same day that Measure passes
// to the data generator, so the result does not depend on when the benchmark runs.
class TFixedClock : public IClock {
  public:
    TDateTime Now() const override { return EncodeDateTime({2026, 11, 10, 10, 0, 0, 0}); }
};

// Measures processor time through CpuSeconds rather than elapsed time, so time spent waiting is
// not counted.
double Seconds(const std::function<void()>& work) {
    const double start = CpuSeconds();
    work();
    return CpuSeconds() - start;
}

ICommonLoggerPtr MakeLogger() {
    return CreateCommonLogger(CreateExceptionLogger(CreateStatefulLogger("Export benchmark")));
}

// The times start at 1e9 so that the first run's std::min always takes the measured value. The
// counts are simply overwritten and so come from the last run.
struct TFigures {
    double ParsePayroll = 1e9, ParseTimeClock = 1e9, LoadEmployees = 1e9, Analyze = 1e9;
    int Actions = 0, Errors = 0, Records = 0;
    // Parse covers both inputs, and Whole is the employee list load plus Analyze; the printed
    // ratios compare the two.
    double Parse() const { return ParsePayroll + ParseTimeClock; }
    double Whole() const { return LoadEmployees + Analyze; }
};

TFigures Measure(int employees, int repeats) {
    // The inputs are generated once per size, outside any timed section, and all runs share them.
    const TExportBenchInputs inputs = MakeExportBenchInputs(employees, "2026-11-10");
    TEEExportOptions options;
    options.ExportSSN = options.ExportRates = options.ExportBranch = true;
    options.ExportDepartment = options.UseTimeClockNumber = true;
    const TVelCompanyDef company{1, 11, "NW01", "Bench company", "BC", "Bench client"};

    TFigures f;
    for (int run = 0; run < repeats; ++run) {
        // Each run gets a fresh logger, connection, data and updater, so no state is carried over
        // from the previous run.
        ICommonLoggerPtr logger = MakeLogger();
        f.ParsePayroll = std::min(f.ParsePayroll, Seconds([&] {
                                      // The parsed data sets are dropped at once; this times
                                      // parsing alone, as the baseline for the ratios.
                                      for (const auto& [name, text] : inputs.PayrollAnswers)
                                          StructToDataSet(ParseXmlRpcResponse(text).Value);
                                  }));
        f.ParseTimeClock =
            std::min(f.ParseTimeClock, Seconds([&] {
                         // The reader is constructed inside the timed section, so its construction
                         // counts towards the time clock parse figure.
                         TSwipeClockConnection reader(TSwipeClockConnectionParam{}, logger,
                                                      TSwipeClockEndpoints{});
                         reader.ToXMLDoc(inputs.EmployeesDocument, "GetEmployees");
                         ParseXMLText(inputs.TimeCardsDocument, "GetUnfinalizedPayroll result");
                     }));

        // The connection refers to inputs.PayrollAnswers by reference; inputs outlives every run.
        auto connection = std::make_shared<TPreparedPayroll>(inputs.PayrollAnswers);
        std::unique_ptr<TVelEEData> data;
        f.LoadEmployees = std::min(
            f.LoadEmployees,
            Seconds([&] { data = std::make_unique<TVelEEData>(connection, company, logger); }));
        // The data is moved into the export payroll, which is why a new TVelEEData has to be built
        // every run.
        std::unique_ptr<IExportPayroll> payroll = CreateExportPayroll(std::move(data), TEEFilter());
        // The updater owns the prepared time clock service and borrows *payroll, which must stay
        // alive until Analyze returns.
        TSwipeClockEmployeeUpdater updater(std::make_unique<TPreparedTimeClock>(inputs, logger),
                                           false, *payroll, logger, options,
                                           std::make_shared<TFixedClock>());
        TAnalyzeResult result;
        f.Analyze = std::min(f.Analyze, Seconds([&] { updater.Analyze(result); }));
        f.Actions = result.Actions->Count();
        f.Errors = result.Errors;
        f.Records = updater.RecordCount();
    }
    return f;
}

void Print(int employees, const TFigures& f) {
    // Records is the count the updater reports after Analyze, not the employee count that was
    // asked for.
    fmt::print(
        "{:6d} employees, {:6d} time clock records: parse payroll {:.3f} s + time clock {:.3f} s "
        "= {:.3f} s; load employee list {:.3f} s, Analyze {:.3f} s ({} actions, {} errors)\n",
        employees, f.Records, f.ParsePayroll, f.ParseTimeClock, f.Parse(), f.LoadEmployees,
        f.Analyze, f.Actions, f.Errors);
    // Ratios of analysis time to parse time: a value of 3 means Analyze took three times as long
    // as parsing both inputs.
    fmt::print("        Analyze / parse = {:.2f} (goal <= 3); with the employee list load {:.2f}\n",
               f.Analyze / f.Parse(), f.Whole() / f.Parse());
}

}  // namespace

int main(int argc, char** argv) {
    // Indexed by argument position: argv[1] fills the employee count and argv[2] the run count.
    // Any number not given keeps these defaults.
    unsigned long numbers[2] = {20000, 3};  // employees, runs
    // More than two arguments is a usage error, printed to stderr with exit code 2. A first
    // argument of --help or -h prints the same text to stdout and exits 0, even when a second
    // argument is present.
    if (argc > 3 ||
        (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))) {
        fmt::print(argc > 3 ? stderr : stdout,
                   "Usage: bench_export [EMPLOYEES [RUNS]]\n"
                   "Times the employee export's parsing and analysis for EMPLOYEES (default "
                   "20000) and twice as many, best of RUNS (default 3).\n");
        return argc > 3 ? 2 : 0;
    }
    for (int i = 1; i < argc; ++i) {
        // The first argument that is not a positive number stops the program with exit code 2,
        // before any data is generated.
        if (!ReadPositiveNumber(argv[i], numbers[i - 1])) {
            fmt::print(stderr, "bench_export: {} is not a positive number (see --help)\n", argv[i]);
            return 2;
        }
    }
    const int base = static_cast<int>(numbers[0]);
    const int repeats = static_cast<int>(numbers[1]);
    try {
        // Any std::exception, such as a failed generator run or a missing prepared answer, ends
        // the program with exit code 1, possibly after the small size's figures are already
        // printed.
        const TFigures small = Measure(base, repeats);
        Print(base, small);
        // The second size is exactly twice the first, so the doubling ratios compare N with 2N; a
        // cost that grows linearly gives about 2.
        const TFigures large = Measure(2 * base, repeats);
        Print(2 * base, large);
        fmt::print("Doubling: Analyze {:.2f}x (goal <= 2.3), parse {:.2f}x, whole {:.2f}x\n",
                   large.Analyze / small.Analyze, large.Parse() / small.Parse(),
                   large.Whole() / small.Whole());
    } catch (const std::exception& e) {
        fmt::print(stderr, "benchmark failed: {}\n", e.what());
        return 1;
    }
    return 0;
}
