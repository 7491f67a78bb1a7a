#include "timeclock/import/ImportPreflight.h"

#include <unordered_map>

#include "common/TextUtils.h"
#include "payroll/VelQueries.h"

namespace {

std::string DateText(const std::optional<TDateTime>& date) {
    return date && !date->IsZero() ? FormatDate(*date, '-') : std::string();
}

std::string TimeText(const std::optional<TDateTime>& time) {
    if (!time) return "-";
    std::string text = FormatDateTimeIso(*time);
    return text.substr(text.find('T') + 1, 5);
}

std::string Name(const TTimeClockRec& rec) {
    return Trim(Trim(rec.FirstName) + " " + Trim(rec.LastName));
}

std::string Number(const std::optional<double>& value) {
    return value ? FloatToText(*value) : std::string("-");
}

}  // namespace

std::unordered_set<std::string> GetPayrollEmployeeCodes(IVelAPIConnection& payroll,
                                                        ICommonLogger& logger,
                                                        const TVelCompanyDef& company) {
    TDataSetPtr employees =
        ExecCoQuery(payroll, logger, NoWaitIndicator(), company,
                    "Getting payroll employee codes from Velmora", "qEEExport.rwq");
    std::unordered_set<std::string> codes;
    for (int row = 0; row < employees->RowCount(); ++row) {
        const TVariant& code = employees->Value(row, "CUSTOM_EMPLOYEE_NUMBER");
        if (!code.IsNull()) codes.insert(Trim(code.AsText()));
    }
    return codes;
}

void FindUnknownEmployees(const TTimeClockRecs& recs, const std::unordered_set<std::string>& known,
                          TImportProblems& problems) {
    struct TSeen {
        size_t First;
        int Lines = 0;
    };
    std::unordered_map<std::string, TSeen> unknown;
    std::vector<std::string> order;
    for (size_t i = 0; i < recs.size(); ++i) {
        std::string code = Trim(recs[i].EECode);
        if (known.count(code) != 0) continue;
        auto [it, added] = unknown.emplace(code, TSeen{i, 0});
        if (added) order.push_back(code);
        ++it->second.Lines;
    }
    for (const std::string& code : order) {
        const TSeen& seen = unknown[code];
        const TTimeClockRec& first = recs[seen.First];
        problems.Add(TImportProblem{
            TProblemSeverity::Warning, code, Name(first), DateText(first.PunchDate), "",
            Format("The payroll company has no employee %s; the payroll server will reject %d "
                   "line%s",
                   code, seen.Lines, seen.Lines == 1 ? "" : "s"),
            1});
    }
}

void FindDuplicatePunches(const TTimeClockRecs& recs, TImportProblems& problems) {
    std::unordered_set<std::string> lines;
    for (const TTimeClockRec& rec : recs) {
        if (!rec.PunchIn || !rec.PunchOut) continue;
        const std::string date = DateText(rec.PunchDate);
        const std::string in = TimeText(rec.PunchIn), out = TimeText(rec.PunchOut);
        std::string key = Trim(rec.EECode) + '\n' + rec.EDCode + '\n' + date + '\n' +
                          FloatToText(rec.PunchIn->Value) + '\n' +
                          FloatToText(rec.PunchOut->Value) + '\n' + Number(rec.Hours) + '\n' +
                          Number(rec.Amount) + '\n' + Number(rec.Rate) + '\n' + rec.Division +
                          '\n' + rec.Branch + '\n' + rec.Department + '\n' + rec.Team + '\n' +
                          rec.Job + '\n' + rec.Shift + '\n' + rec.RateCode + '\n' + rec.WorkComp;
        if (lines.insert(key).second) continue;
        // One problem per punch, however many of its lines repeat.
        problems.Add("duplicate:" + Trim(rec.EECode) + '\n' + date + '\n' + in + '\n' + out,
                     TImportProblem{TProblemSeverity::Warning, Trim(rec.EECode), Name(rec), date,
                                    Format("punch %s-%s", in, out),
                                    "The same punch is on the time card twice; both would be "
                                    "imported",
                                    1});
    }
}
