#pragma once

// The payroll companies of the sites in testdata/plan_sites.json, each equal to its time clock
// records: a run against them plans nothing until a test changes a value.
#include <memory>
#include <string>
#include <vector>

#include "ExportSimSupport.h"
#include "FakeCompanies.h"
#include "RecordingLogger.h"
#include "support/ScriptedInteraction.h"
#include "timeclock/export/SwipeClockEmployeeUpdater.h"

namespace export_test {

inline TSwipeClockConnectionParam PlanSite() {
    return {"plan.api", "Plan-Secret-7", "7007", false};
}
inline TSwipeClockConnectionParam PlanConsolidatedSite() {
    return {"cons.api", "Cons-Secret-8", "8008", false};
}

// Site 7007: 700 has a time card (every field comparable), 701 has none.
inline TFakePayroll PlanSiteCompany() {
    TFakePayroll p;
    TFakeEmployee* e = &Person(p, "700", "Tess", "Table", "2020-01-01");
    e->Fields["SOCIAL_SECURITY_NUMBER"] = "123-45-6789";
    e->Fields["EMAIL"] = "t@x";
    e->Fields["PHONE"] = "555";
    e->Fields["CUSTOM_DEPARTMENT_NUMBER"] = "D1";
    e->Rates = {{15, "", EncodeDate(2020, 1, 1)}};
    e->Additional = {{"TWP_SUPERVISOR", "Sue"},
                     {"TWP_HOME1", "H1"},
                     {"TWP_WEBCLOCKENABLED", "Y"},
                     {"TWP_MOBILEENABLED", "0"}};
    Person(p, "701", "Nico", "Nocard", "2020-01-01");
    return p;
}

inline TEEExportOptions PlanSiteOptions() {
    TEEExportOptions options;
    options.ExportRates = options.ExportDepartment = true;
    return options;
}

// Company C8 of the consolidated site 8008 (810 is a record of company C9 there).
inline TFakePayroll PlanConsolidatedCompany() {
    TFakePayroll p;
    p.CompanyCode = "C8";
    TFakeEmployee* e = &Person(p, "800", "Connie", "Cons", "2019-03-01");
    e->Fields["SOCIAL_SECURITY_NUMBER"] = "987-65-4321";
    e->Fields["CUSTOM_DEPARTMENT_NUMBER"] = "D1";
    e->Rates = {{18.5, "", TDateTime()}};
    e->Additional = {
        {"SC_PASSWORD", "pw-old-800"}, {"SC_LOGIN_ID", "cc"}, {"SC_SUPERVISOR", "Sam"}};
    return p;
}

// One analyse-and-apply run as a task does it (no confirmation), with the real clock: the
// simulator dates what it stores by the real day.
struct TPlanRun {
    ISyncActionsROPtr Actions;
    int32_t AnalyzeErrors = 0;
    TSyncStat Stat;
};

inline TPlanRun RunSync(const TTimeClockSim& sim, const TSwipeClockConnectionParam& site,
                        bool consolidated, TFakePayroll& payroll, const TEEExportOptions& options,
                        const std::shared_ptr<TRecordingLogger>& logger) {
    TSwipeClockEmployeeUpdater updater(site, consolidated, payroll, logger, options,
                                       sim.Endpoints(), SystemClock());
    TAnalyzeResult analysis;
    updater.Analyze(analysis);
    testing_support::TScriptedInteraction progress;
    TPlanRun run;
    updater.Apply(*analysis.Actions, progress, run.Stat);
    run.Stat.Errors += analysis.Errors;
    run.Actions = analysis.Actions;
    run.AnalyzeErrors = analysis.Errors;
    return run;
}

// What the plan says an update sends, as "Name=Value@date" texts in plan order.
inline std::vector<std::string> PlannedFields(const TSyncActionInfo& action) {
    std::vector<std::string> texts;
    for (const TChangedFieldRec& change : action.ChangedFields)
        texts.push_back(change.Target + "=" + change.TargetValue + "@" + change.EffectiveDate);
    return texts;
}

// The same for a recorded UpdateEmployeeFields call.
inline std::vector<std::string> RecordedFields(const TJson& change) {
    std::vector<std::string> texts;
    const TJson& fields = change["params"]["Fields"];
    for (size_t i = 0; i < fields.Size(); ++i)
        texts.push_back(fields[i]["FieldName"].Text() + "=" + fields[i]["Value"].Text() + "@" +
                        fields[i]["EffectiveDate"].Text());
    return texts;
}

inline std::vector<std::string> WithoutDates(std::vector<std::string> texts) {
    for (std::string& text : texts) text = text.substr(0, text.rfind('@'));
    return texts;
}

}  // namespace export_test
