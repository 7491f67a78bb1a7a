// Payroll DATASET answers: an employee export (qEEExport, 19 columns) and a bureau's payroll
// list (TMP_PR, 7 columns) of growing size, read (a) by the bare XML parse (expat, no handlers),
// (b) by the reader the connection uses (row by row into the table) and (c) by the whole
// XML-RPC tree followed by the table, as before. Each measurement runs in a fresh child process
// (this program started again with --child) that first loads the answer from a file, so its
// peak resident size is its own; the peak counts the answer's text. Prints the figures and the
// ratios: peak / answer size (goal: at most 3) and reader time / bare parse (goal: at most 2).
//
//   bench_payroll_dataset [--employees N]
#include <expat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchMeasure.h"
#include "payroll/DataSetReader.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/XmlRpc.h"

namespace {

// One column of a generated answer. Type is written into the column's tp member and also picks the
// shape of the cell value in Cell.
struct TColumn {
    const char* Name;
    int Type;  // 2 float, 4 int, 12 string, 91 date
};

// The 19 employee columns, in the order their f0 to f18 members are written.
const std::vector<TColumn> kEmployeeColumns = {{"EE_NBR", 4},
                                               {"CL_NBR", 4},
                                               {"CO_NBR", 4},
                                               {"CUSTOM_EMPLOYEE_NUMBER", 12},
                                               {"FIRST_NAME", 12},
                                               {"MIDDLE_INITIAL", 12},
                                               {"LAST_NAME", 12},
                                               {"SOCIAL_SECURITY_NUMBER", 12},
                                               {"CURRENT_HIRE_DATE", 91},
                                               {"CURRENT_TERMINATION_DATE", 91},
                                               {"CURRENT_TERMINATION_CODE", 12},
                                               {"POSITION_STATUS", 12},
                                               {"SALARY_AMOUNT", 2},
                                               {"CUSTOM_DIVISION_NUMBER", 12},
                                               {"CUSTOM_BRANCH_NUMBER", 12},
                                               {"CUSTOM_DEPARTMENT_NUMBER", 12},
                                               {"CUSTOM_TEAM_NUMBER", 12},
                                               {"TIME_CLOCK_NUMBER", 12},
                                               {"E_MAIL_ADDRESS", 12}};
// The seven payroll list columns.
const std::vector<TColumn> kPayrollColumns = {
    {"CL_NBR", 4},      {"CO_NBR", 4},        {"PR_NBR", 4}, {"RUN_NUMBER", 4},
    {"CHECK_DATE", 91}, {"PAYROLL_TYPE", 12}, {"STATUS", 12}};

// Builds one XML-RPC value for a cell. Integers are row * 7 + col, so row 2, column 3 gives 17.
// Doubles are 30000 plus row modulo 5000 with .25 appended, so row 5001 gives 30001.25. Dates are
// built from 20 and 10 + row % 16, so row 3 gives 20130315.
std::string Cell(const TColumn& column, size_t row, size_t col) {
    switch (column.Type) {
        case 4:
            return "<int>" + std::to_string(row * 7 + col) + "</int>";
        case 2:
            return "<double>" + std::to_string(30000 + row % 5000) + ".25</double>";
        case 91:
            return "<dateTime.iso8601>20" + std::to_string(10 + row % 16) +
                   "0315T00:00:00</dateTime.iso8601>";
    }
    // Most string columns get the first six characters of the column name followed by row modulo
    // 100000, such as FIRST_42 for row 42. The mail column gets a different value on each row, and
    // STATUS is W on every fiftieth row and P otherwise.
    if (std::strcmp(column.Name, "E_MAIL_ADDRESS") == 0)
        return "<string>employee" + std::to_string(row) + "@northwind-staffing.example</string>";
    if (std::strcmp(column.Name, "STATUS") == 0)
        return row % 50 == 0 ? "<string>W</string>" : "<string>P</string>";
    return "<string>" + std::string(column.Name).substr(0, 6) + std::to_string(row % 100000) +
           "</string>";
}

// The answer as the server writes it: one value per line, members f0.. and rows r0..
void WriteAnswer(const std::string& file, const std::vector<TColumn>& columns, size_t rows) {
    std::ofstream out(file, std::ios::binary);
    // Everything sits in a DATASET struct with two members. meta holds one struct per column,
    // whose tb, nm, tp, sz and nl members hold T, the column name, its type, 40 and 1. val holds
    // one struct per row.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse><params><param><value>"
           "<struct><member><name>DATASET</name><value><struct>\n<member><name>meta</name>"
           "<value><struct>\n";
    for (size_t c = 0; c < columns.size(); ++c)
        out << "<member><name>f" << c << "</name><value><struct><member><name>tb</name><value>"
            << "<string>T</string></value></member><member><name>nm</name><value><string>"
            << columns[c].Name << "</string></value></member><member><name>tp</name><value>"
            << "<int>" << columns[c].Type << "</int></value></member><member><name>sz</name>"
            << "<value><int>40</int></value></member><member><name>nl</name><value><int>1</int>"
            << "</value></member></struct></value></member>\n";
    out << "</struct></value></member>\n<member><name>val</name><value><struct>\n";
    // Rows are named r0, r1 and so on in order, and each row lists every column under the same f
    // keys as meta.
    for (size_t r = 0; r < rows; ++r) {
        out << "<member><name>r" << r << "</name><value><struct>\n";
        for (size_t c = 0; c < columns.size(); ++c)
            out << "<member><name>f" << c << "</name><value>" << Cell(columns[c], r, c)
                << "</value></member>\n";
        out << "</struct></value></member>\n";
    }
    out << "</struct></value></member>\n</struct></value></member></struct></value></param>"
           "</params></methodResponse>\n";
}

// One measurement, in this process: prints "seconds answerBytes peakBytes rows".
int RunChild(const std::string& file, const std::string& mode) {
    // The baseline is taken before the answer is loaded, so the reported peak includes the answer
    // text as well as whatever the read builds.
    long baseKb = StatusKb("VmRSS:");
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        // The string is sized from the file first, so a single read fills it without growing it.
        text.resize(std::filesystem::file_size(file));
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
    }
    size_t rows = 0;
    // The clock starts after the load, so reading the file is not counted.
    double start = CpuSeconds();
    if (mode == "bare") {
        // A parser with no handlers set, so the time covers tokenising and well-formedness
        // checking only; the other modes are compared against this floor.
        XML_Parser parser = XML_ParserCreate(nullptr);
        // A parse error gives exit code 1, which Measure sees as a failed child.
        if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) !=
            XML_STATUS_OK)
            return 1;
        XML_ParserFree(parser);
    } else if (mode == "stream") {
        auto table = ReadDataSetAnswer(text);
        // An empty result and a null table both count as failure.
        if (!table || !*table) return 1;
        rows = static_cast<size_t>((*table)->RowCount());
    } else {
        // The full XML-RPC value tree is built first and converted to a table afterwards; both
        // exist at once, so the tree's memory counts in this mode's peak.
        TDataSetPtr table = StructToDataSet(ParseXmlRpcResponse(text).Value);
        if (!table) return 1;
        rows = static_cast<size_t>(table->RowCount());
    }
    double seconds = CpuSeconds() - start;
    double peakBytes = static_cast<double>(StatusKb("VmHWM:") - baseKb) * 1024.0;
    // The four numbers are printed in the order Measure reads them back.
    std::printf("%.6f %zu %.0f %zu\n", seconds, text.size(), peakBytes, rows);
    return 0;
}

struct TMeasure {
    double Seconds = 0;
    double AnswerBytes = 0;
    double PeakBytes = 0;
    double Rows = 0;
};

// Returns false when the child cannot be run or fails, or when its output does not hold four
// numbers.
bool Measure(const std::string& file, const std::string& mode, TMeasure& m) {
    std::string answer;
    if (!RunThisProgram({"bench_payroll_dataset", "--child", file, mode}, answer)) return false;
    std::istringstream in(answer);
    return static_cast<bool>(in >> m.Seconds >> m.AnswerBytes >> m.PeakBytes >> m.Rows);
}

// The best of three runs of a mode: the machine may be busy.
bool Best(const std::string& file, const std::string& mode, TMeasure& best) {
    // The first run is always taken, and any faster run replaces it whole, so the bytes, peak and
    // rows always come from the same run as the time.
    for (int run = 0; run < 3; ++run) {
        TMeasure m;
        if (!Measure(file, mode, m)) return false;
        if (run == 0 || m.Seconds < best.Seconds) best = m;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A child is this program run as --child FILE MODE; it measures once and prints its figures.
    if (argc == 4 && std::string(argv[1]) == "--child") return RunChild(argv[2], argv[3]);
    unsigned long employees = 40000;
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf(
            "Usage: bench_payroll_dataset [--employees N]\n"
            "Times reading the payroll server's DATASET answers row by row against the bare XML\n"
            "parse, for N employees (default 40000) and 5N payroll lines.\n");
        return 0;
    }
    // Anything other than no arguments, or --employees followed by a positive number, is a usage
    // error with exit code 2.
    if (argc != 1 && !(argc == 3 && std::string(argv[1]) == "--employees" &&
                       ReadPositiveNumber(argv[2], employees))) {
        std::fprintf(stderr, "Usage: bench_payroll_dataset [--employees N]\n");
        return 2;
    }

    // The folder name carries the process id, so concurrent runs do not overwrite each other's
    // answers.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("bench_payroll_dataset." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct TKind {
        const char* Name;
        const std::vector<TColumn>* Columns;
        size_t Rows;
    } kinds[] = {{"qEEExport", &kEmployeeColumns, employees},
                 {"TMP_PR", &kPayrollColumns, employees * 5}};
    double worstPeak = 0, worstTime = 0;
    std::printf("%-10s %8s %10s %8s %9s %8s %10s %10s %8s\n", "answer", "rows", "answer MB",
                "bare s", "reader s", "rd/bare", "reader MB", "tree MB", "rd/size");
    for (const TKind& kind : kinds) {
        const std::string file = (dir / (std::string(kind.Name) + ".xml")).string();
        WriteAnswer(file, *kind.Columns, kind.Rows);
        TMeasure bare, stream, tree;
        // The bare and reader modes take the best of three runs; the tree mode runs once, since
        // only its peak is printed.
        if (!Best(file, "bare", bare) || !Best(file, "stream", stream) ||
            !Measure(file, "tree", tree)) {
            std::printf("%-10s failed\n", kind.Name);
            // On failure the folder is removed too, before exiting with code 1.
            std::filesystem::remove_all(dir);
            return 1;
        }
        std::printf("%-10s %8.0f %10.1f %8.3f %9.3f %8.2f %10.1f %10.1f %8.2f\n", kind.Name,
                    stream.Rows, stream.AnswerBytes / 1e6, bare.Seconds, stream.Seconds,
                    stream.Seconds / bare.Seconds, stream.PeakBytes / 1e6, tree.PeakBytes / 1e6,
                    stream.PeakBytes / stream.AnswerBytes);
        // Each goal is checked against the worse of the two answers for that ratio.
        worstPeak = std::max(worstPeak, stream.PeakBytes / stream.AnswerBytes);
        worstTime = std::max(worstTime, stream.Seconds / bare.Seconds);
        // Each answer file is deleted as soon as it has been measured, so at most one is on disk
        // at a time.
        std::filesystem::remove(file);
    }
    std::filesystem::remove_all(dir);
    std::printf("largest peak memory / answer size: %.2f (goal: at most 3)\n", worstPeak);
    std::printf("largest reader time / bare XML parse: %.2f (goal: at most 2)\n", worstTime);
    return 0;
}
