// Our XML-RPC client and Python's xmlrpc.client read the same tables from the simulator; the
// two readings, printed in one plain form, must be equal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "PayrollTestSupport.h"
#include "common/AppConstants.h"
#include "common/TextUtils.h"
#include "payroll/VelQueries.h"
#include "support/TestSupport.h"

// environ is handed to posix_spawnp below, so the Python child starts with this process's
// environment, and the p-variant searches its PATH for "python3".
extern char** environ;

using namespace payroll_testing;

namespace {

// Run through OpenSQL rather than from a query file. The ORDER BY fixes the row order, which
// matters because the two dumps are compared as whole strings.
const char kOverrideSql[] =
    "SELECT t1.Custom_E_D_Code_Number, t1.Override_Rate, t1.Override_Rate_Type FROM Cl_E_Ds t1, "
    "Co_E_D_Codes t2 WHERE "
    "t1.Cl_E_Ds_Nbr = t2.Cl_E_Ds_Nbr and {AsOfNow<t1>} and {AsOfNow<t2>} and t1.Override_Rate_Type "
    "= 'A' and not "
    "(t1.Override_Rate is Null) ORDER BY Custom_E_D_Code_Number";

// Gives the lowercase type name printed after the colon in the header line, e.g. an Integer column
// named ID prints as "ID:int". Unknown breaks out of the switch and gets "unknown", as does any
// value the switch does not list.
std::string TypeName(TFieldType type) {
    switch (type) {
        case TFieldType::Float:
            return "float";
        case TFieldType::Integer:
            return "int";
        case TFieldType::String:
            return "string";
        case TFieldType::Boolean:
            return "boolean";
        case TFieldType::Date:
            return "date";
        case TFieldType::DateTime:
            return "datetime";
        case TFieldType::Blob:
            return "blob";
        case TFieldType::Unknown:
            break;
    }
    return "unknown";
}

// Renders one cell in the shared plain form. Null becomes "<null>" whatever the type, floats get
// six decimals (2.5 gives "2.500000"), dates and datetimes use ISO form, booleans become
// true/false, and blobs become lowercase hex (bytes 1, 2 give "0102"). Every other type goes
// through AsText and escaping.
std::string Text(const TVariant& value, TFieldType type) {
    if (value.IsNull()) return "<null>";
    switch (type) {
        case TFieldType::Float:
            return Format("%.6f", value.AsFloat());
        case TFieldType::Date:
        case TFieldType::DateTime:
            return FormatDateTimeIso(value.AsDateTime());
        case TFieldType::Boolean:
            return value.AsBoolean() ? "true" : "false";
        case TFieldType::Blob: {
            std::string hex;
            for (uint8_t b : value.AsBytes()) hex += Format("%02x", b);
            return hex;
        }
        default:
            break;
    }
    // Backslash is doubled first so the later escapes stay unambiguous: a literal backslash-t in
    // the data becomes "\\t" and cannot be confused with an escaped tab. Tabs and newlines must be
    // escaped because they separate columns and rows.
    std::string text = value.AsText();
    text = ReplaceAll(text, "\\", "\\\\");
    text = ReplaceAll(text, "\t", "\\t");
    text = ReplaceAll(text, "\n", "\\n");
    return ReplaceAll(text, "\r", "\\r");
}

// Appends one section: a "# title" line, a tab-joined header of name:type, then one tab-joined
// line per row in table order. Columns are walked by index, so the header and every row list the
// same columns in the same order.
void Dump(const std::string& title, const TMemTable& table, std::string& out) {
    out += "# " + title + "\n";
    std::vector<std::string> header;
    for (const TFieldDef& field : table.Fields())
        header.push_back(field.Name + ":" + TypeName(field.Type));
    out += JoinStrings(header, "\t") + "\n";
    for (int row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> values;
        for (int column = 0; column < table.FieldCount(); ++column)
            values.push_back(Text(table.Value(row, column), table.Fields()[column].Type));
        out += JoinStrings(values, "\t") + "\n";
    }
}

// Runs a program (no shell) and returns what it printed.
std::string RunProgram(const std::vector<std::string>& args, const std::string& outputFile) {
    // The file action opens outputFile as the child's stdout (fd 1), created or truncated with
    // mode 0600. The output is read from the file afterwards, so no shell or pipe is involved.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv;
    // posix_spawnp takes non-const char pointers, hence the const_cast. The pointers stay valid
    // because args outlives the call, and argv must end with the null pointer pushed next.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed start becomes text instead of an assertion, so the EXPECT_EQ below reports it as a
    // visible mismatch.
    if (spawned != 0) return "(could not start " + args[0] + ")";
    int status = 0;
    // The child must have exited before the file is read, or its output could be incomplete.
    waitpid(pid, &status, 0);
    std::string text = testing_support::ReadFileText(outputFile);
    // An abnormal or non-zero exit appends the raw wait status. The text then can no longer equal
    // ours, and the status appears in the failure diff.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        text += "(exit status " + std::to_string(status) + ")";
    return text;
}

}  // namespace

TEST(CodecCrossCheck, PythonReadsTheSameTablesAsWeDo) {
    TPayrollSim sim;
    TTestLogger log;
    IVelAPIConnectionPtr connection =
        CreateStableVelAPIConnection(sim.Param(), log.Logger, sim.Environment());
    // A Client of 0 skips OpenClient and leaves the last opened client in place. The first four
    // reads therefore run before any client is opened, and both qEE reads for 21 run with client
    // 2.
    struct Read {
        std::string Title;
        int32_t Client;  // 0: none opened
        std::string File;
        std::string Param;
        int32_t Value;
    } reads[] = {
        {"TMP_CL", 0, "TMP_CL.rwq", "", 0},
        {"TMP_CO", 0, "TMP_CO.rwq", "", 0},
        {"TMP_PR", 0, "TMP_PR.rwq", "", 0},
        {"V_FIELD_CONSTANTS", 0, "V_FIELD_CONSTANTS.rwq", "", 0},
        {"PR_BATCH 1", 1, "PR_BATCH.rwq", "CL_NBR", 1},
        {"CUSTOM_DBDT 1", 1, "CUSTOM_DBDT.rwq", "CL_NBR", 1},
        {"CO_E_D_CODES 1", 1, "CO_E_D_CODES.rwq", "CL_NBR", 1},
        {"qEEExport 11", 1, "qEEExport.rwq", "CO_NBR", 11},
        {"qEEAdditionalFieldsExport 11", 1, "qEEAdditionalFieldsExport.rwq", "CO_NBR", 11},
        {"qEERateExport 11", 1, "qEERateExport.rwq", "CO_NBR", 11},
        {"qEEExport 21", 2, "qEEExport.rwq", "CO_NBR", 21},
        {"qEERateExport 21", 2, "qEERateExport.rwq", "CO_NBR", 21},
    };
    std::string ours;
    for (const Read& read : reads) {
        if (read.Client != 0) connection->OpenClient(read.Client);
        TXmlRpcValue params;
        // Without a Param name the default TXmlRpcValue is sent. Otherwise a struct with one int
        // member is sent, e.g. {CO_NBR: 11} for "qEEExport 11".
        if (!read.Param.empty()) {
            params = TXmlRpcValue::Struct();
            params.Add(read.Param, TXmlRpcValue::Int(read.Value));
        }
        TDataSetPtr table = connection->RunQuery(sim.QueryFile(read.File), params);
        ASSERT_NE(table, nullptr) << read.Title;
        Dump(read.Title, *table, ours);
    }
    TDataSetPtr overrides = connection->OpenSQL(kOverrideSql, 2, "");
    ASSERT_NE(overrides, nullptr);
    Dump("OVERRIDES 2", *overrides, ours);

    testing_support::TempDir temp;
    // The script gets its own path, the simulator URL, its CA file, the query directory, the
    // application key and the same login as TPayrollSim::Param's defaults. Its stdout lands in
    // python.txt.
    std::string theirs = RunProgram(
        {"python3",
         (testing_support::SourceDir() / "tests" / "payroll" / "testdata" / "xmlrpc_dump.py")
             .string(),
         sim.Process.BaseUrl(), sim.Process.CaFile(),
         (testing_support::SourceDir() / "data" / "queries").string(),
         AppConstants().ApplicationKey, "operator", "Payr0ll!"},
        temp.File("python.txt"));
    EXPECT_EQ(ours, theirs);
    // These spot checks prove the data really contains padded codes, an empty field and a null.
    // The equality above therefore covers those cases instead of passing on data without them.
    EXPECT_NE(ours.find("   101\tAnn\t\tAdams"),
              std::string::npos);  // blanks, empty strings and nulls survive
    EXPECT_NE(ours.find("<null>"), std::string::npos);
}
