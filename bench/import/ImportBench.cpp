// Timeclock import benchmark: for classic site cards and TimeWorks Plus time cards of growing
// size, the time of (a) parsing the document alone and (b) parsing, converting, checking,
// summarising and writing the import file, and the peak memory of (b) against the document's
// size. Each measurement runs in a fresh child process (this program started again with
// --child), so that its peak resident size is its own. Prints the figures and the ratios.
//
//   bench_import [--max PUNCHES] [--runs N]   (--help explains them)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchDocuments.h"
#include "BenchMeasure.h"
#include "common/ConnectionSettings.h"
#include "log/LoggerCore.h"
#include "payroll/tcimport/TimeClockImportFile.h"
#include "timeclock/PlusDocuments.h"
#include "timeclock/import/CardConversion.h"
#include "timeclock/import/Consolidation.h"
#include "timeclock/import/ImportPreflight.h"

namespace {

long MemAvailableKb() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line))
        if (line.rfind("MemAvailable:", 0) == 0) return std::stol(line.substr(13));
    return 0;
}

struct TMeasure {
    double Seconds = 0;
    double DocumentBytes = 0;
    double PeakBytes = 0;  // above the resident size before the document was made
    double Lines = 0;
    double Phases[5] = {};  // parse, convert, check, consolidate, write
};

TTCImportOptions BenchOptions(bool plus) {
    TTCImportOptions options;
    options.Summarize = true;
    options.LaborMapping.DatabaseType = plus ? 1 : 0;
    options.LaborMapping.JobField = plus ? "Job" : "X";
    return options;
}

GetSiteRuleSetApiResult PlusRules() {
    GetSiteRuleSetApiResult rules;
    RuleDefinition translation;
    translation.ClassName = "PayCodeTranslation";
    translation.Configuration = PlusTranslationConfiguration();
    rules.ActiveRuleSet.RuleDefinitions.push_back(translation);
    return rules;
}

// One measurement, in this process: prints "seconds documentBytes peakBytes lines".
int RunChild(const std::string& kind, size_t punches, const std::string& mode) {
    long baseKb = StatusKb("VmRSS:");
    bool plus = kind == "plus";
    std::string text = plus ? MakePlusTimeCards(punches) : MakeClassicSiteCards(punches);
    double documentBytes = static_cast<double>(text.size());
    ICommonLoggerPtr logger =
        CreateCommonLogger(CreateExceptionLogger(CreateStatefulLogger("Bench")));
    TVelCompanyDef company;
    company.CustomCompanyNumber = "B01";
    TTCImportOptions options = BenchOptions(plus);
    GetSiteRuleSetApiResult rules = PlusRules();
    size_t lines = 0;
    // The payroll company's employees, as the check before sending reads them from the server.
    std::unordered_set<std::string> payrollCodes;
    for (size_t e = 0; e < punches; ++e) payrollCodes.insert(std::to_string(1000 + e));

    double start = CpuSeconds();
    // The document takes the text over, as the connection hands its answer on, and keeps the
    // cards as text to be read one at a time.
    TXMLDocPtr doc = plus ? ParsePlusTimeCardsText(std::move(text), "benchmark document")
                          : ParseSiteCardsText(std::move(text), "benchmark document");
    double phases[5] = {};  // parse, convert, check, consolidate, write
    if (mode == "full") {
        phases[0] = CpuSeconds();
        TTimeClockRecs recs;
        TImportProblems problems;
        if (plus) {
            TTimeClockPeriod period{EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14)};
            ConvertGlueToVelTC(*logger, *doc, rules, recs, period, false, options, company,
                               problems);
        } else {
            TXMLResponseType cards(doc);
            ConvertClassicToVelTC(*logger, cards, company, recs, false, {}, options, problems);
        }
        doc.reset();
        phases[1] = CpuSeconds();
        FindDuplicatePunches(recs, problems);
        FindUnknownEmployees(recs, payrollCodes, problems);
        phases[2] = CpuSeconds();
        recs = ConsolidateTimeClockRecs(std::move(recs), *logger);
        phases[3] = CpuSeconds();
        std::string file = TimeClockRecsToText(recs, *logger);
        lines = CountImportFileLines(file);
        phases[4] = CpuSeconds();
    } else if (plus) {
        // Parsing alone: every card read and dropped, as the conversion reads them.
        const TXMLChildElements cards = TimeCardItems(*doc);
        for (int i = 0; i < cards.Count(); ++i) lines += cards.Item(i).Node.empty() ? 0 : 1;
    } else {
        TXMLResponseType response(doc);
        const TXMLCardsType cards = response.CardReport().Cards();
        for (int i = 0; i < cards.Count(); ++i) lines += cards.Card(i).Node().empty() ? 0 : 1;
    }
    double seconds = CpuSeconds() - start;
    double peakBytes = static_cast<double>(StatusKb("VmHWM:") - baseKb) * 1024.0;
    std::printf("%.6f %.0f %.0f %zu %.6f %.6f %.6f %.6f %.6f\n", seconds, documentBytes, peakBytes,
                lines, phases[0] - start, phases[1] - phases[0], phases[2] - phases[1],
                phases[3] - phases[2], phases[4] - phases[3]);
    return 0;
}

bool Measure(const std::string& kind, size_t punches, const std::string& mode, TMeasure& m) {
    std::string answer;
    if (!RunThisProgram({"bench_import", "--child", kind, std::to_string(punches), mode}, answer))
        return false;
    std::istringstream in(answer);
    return static_cast<bool>(in >> m.Seconds >> m.DocumentBytes >> m.PeakBytes >> m.Lines >>
                             m.Phases[0] >> m.Phases[1] >> m.Phases[2] >> m.Phases[3] >>
                             m.Phases[4]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child")
        return RunChild(argv[2], std::stoul(argv[3]), argv[4]);
    size_t maxPunches = 200000;
    int bestOf = 5;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(
                "Usage: bench_import [--max PUNCHES] [--runs N]\n"
                "Times the timeclock import of generated classic and TimeWorks Plus documents:\n"
                "parsing alone against parsing, converting, checking, summarising and writing\n"
                "the import file, at 10000, 20000, 100000, 200000, 500000 and 1000000 punches up\n"
                "to PUNCHES; each measurement runs in a child process of its own (processor\n"
                "time, best of N runs up to 200000 punches, one run above).\n"
                "Prints full/parse at 100000 punches (goal: at most 2), the growth when the\n"
                "punches double (goal: at most 2.3x) and the peak memory against the document\n"
                "size (goal: at most 3).\n"
                "  --max PUNCHES  largest size measured (default 200000, under a minute;\n"
                "                 1000000 takes several minutes and about 6 GB free memory)\n"
                "  --runs N       runs per size up to 200000 punches (default 5)\n");
            return 0;
        }
        if ((arg == "--max" || arg == "--runs") && i + 1 < argc) {
            unsigned long value = 0;
            if (!ReadPositiveNumber(argv[++i], value)) {
                std::fprintf(stderr, "bench_import: %s needs a positive number\n", arg.c_str());
                return 2;
            }
            if (arg == "--max")
                maxPunches = value;
            else
                bestOf = static_cast<int>(value);
            continue;
        }
        std::fprintf(stderr, "bench_import: unknown argument %s (see --help)\n", arg.c_str());
        return 2;
    }

    const std::vector<size_t> sizes = {10000, 20000, 100000, 200000, 500000, 1000000};
    for (const std::string kind : {"classic", "plus"}) {
        std::map<size_t, TMeasure> parse, full;
        std::printf("\n%s documents\n", kind.c_str());
        std::printf("%10s %12s %10s %10s %8s %10s %8s\n", "punches", "document MB", "parse s",
                    "full s", "full/pa", "peak MB", "peak/doc");
        for (size_t size : sizes) {
            if (size > maxPunches) break;
            // About 900 bytes a punch; parsing needs the text twice and the tree beside it.
            double needKb = static_cast<double>(size) * 900.0 * 6.0 / 1024.0;
            if (needKb > static_cast<double>(MemAvailableKb()) / 2) {
                std::printf("%10zu skipped: not enough free memory\n", size);
                break;
            }
            // The best of the runs (one for the largest sizes): the machine may be busy, or a
            // virtual machine slowed down by its host for seconds at a time.
            TMeasure a, b;
            bool ok = true;
            int runs = size <= 200000 ? bestOf : 1;
            for (int run = 0; run < runs && ok; ++run) {
                TMeasure ra, rb;
                ok = Measure(kind, size, "parse", ra) && Measure(kind, size, "full", rb);
                if (run == 0 || ra.Seconds < a.Seconds) a = ra;
                if (run == 0 || rb.Seconds < b.Seconds) b = rb;
            }
            if (!ok) {
                std::printf("%10zu failed\n", size);
                break;
            }
            parse[size] = a;
            full[size] = b;
            std::printf("%10zu %12.1f %10.3f %10.3f %8.2f %10.1f %8.2f\n", size,
                        b.DocumentBytes / 1e6, a.Seconds, b.Seconds, b.Seconds / a.Seconds,
                        b.PeakBytes / 1e6, b.PeakBytes / b.DocumentBytes);
        }
        std::printf("doubling the punches (goal: at most 2.3x the time):\n");
        for (size_t size : {size_t(10000), size_t(100000), size_t(500000)}) {
            if (!full.count(size) || !full.count(size * 2)) continue;
            std::printf("  %7zu -> %7zu: parse %.2fx, full %.2fx\n", size, size * 2,
                        parse[size * 2].Seconds / parse[size].Seconds,
                        full[size * 2].Seconds / full[size].Seconds);
        }
        if (full.count(100000)) {
            const TMeasure& m = full[100000];
            std::printf("full/parse at 100000 punches: %.2f (goal: at most 2)\n",
                        m.Seconds / parse[100000].Seconds);
            std::printf(
                "  phases at 100000: parse %.3f s, convert %.3f s, check %.3f s, summarise %.3f "
                "s, write %.3f s; %.0f import lines\n",
                m.Phases[0], m.Phases[1], m.Phases[2], m.Phases[3], m.Phases[4], m.Lines);
        }
        double worst = 0;
        for (const auto& [size, m] : full) worst = std::max(worst, m.PeakBytes / m.DocumentBytes);
        std::printf("largest peak memory / document size: %.2f (goal: at most 3)\n", worst);
    }
    return 0;
}
