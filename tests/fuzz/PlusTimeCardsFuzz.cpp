// libFuzzer entry for the TimeWorks Plus time cards reader and the conversion of its cards.
#include "FuzzSupport.h"
#include "common/Exceptions.h"
#include "timeclock/import/CardConversion.h"

namespace {

GetSiteRuleSetApiResult Rules() {
    GetSiteRuleSetApiResult result;
    RuleDefinition translation;
    translation.ClassName = "PayCodeTranslation";
    translation.Configuration =
        "<V name=\"table\">Regular=E01\nOvertime=E02\nDoubletime=E03</V><V name=\"default\">E01</V>";
    result.ActiveRuleSet.RuleDefinitions.push_back(translation);
    RuleDefinition categories;
    categories.ClassName = "PunchCategories";
    categories.XmlConfiguration =
        "<PunchCategories><Category BaseCategory=\"Regular\" OT1Name=\"Overtime\" "
        "OT2Name=\"Doubletime\"/></PunchCategories>";
    result.ActiveRuleSet.RuleDefinitions.push_back(categories);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const GetSiteRuleSetApiResult rules = Rules();
    bool consolidated = (data[0] & 1) != 0;
    TTCImportOptions options;
    options.Summarize = (data[0] & 2) != 0;
    try {
        TXMLDocPtr doc = ParseXMLText(fuzz_support::Text(data + 1, size - 1), "time cards");
        TTimeClockPeriod period{EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14)};
        TVelCompanyDef company;
        company.CustomCompanyNumber = "NW01";
        TTimeClockRecs recs;
        auto logger = fuzz_support::QuietLogger();
        ConvertGlueToVelTC(*logger, *doc, rules, recs, period, consolidated, options, company);
    } catch (const EqzException&) {
    }
    return 0;
}
