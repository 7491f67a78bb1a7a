// libFuzzer entry for the TimeWorks Plus time cards reader and the conversion of its cards.
// The cards are read both from the whole tree and one at a time (see CheckCardByCardReading).
#include <optional>

#include "CardReadingFuzzSupport.h"
#include "common/Exceptions.h"
#include "payroll/tcimport/TimeClockImportFile.h"
#include "timeclock/PlusDocuments.h"
#include "timeclock/import/CardConversion.h"

namespace {

GetSiteRuleSetApiResult Rules() {
    GetSiteRuleSetApiResult result;
    RuleDefinition translation;
    translation.ClassName = "PayCodeTranslation";
    translation.Configuration =
        "<V name=\"table\">Regular=E01\nOvertime=E02\nDoubletime=E03</V><V "
        "name=\"default\">E01</V>";
    result.ActiveRuleSet.RuleDefinitions.push_back(translation);
    RuleDefinition categories;
    categories.ClassName = "PunchCategories";
    categories.XmlConfiguration =
        "<PunchCategories><Category BaseCategory=\"Regular\" OT1Name=\"Overtime\" "
        "OT2Name=\"Doubletime\"/></PunchCategories>";
    result.ActiveRuleSet.RuleDefinitions.push_back(categories);
    return result;
}

// The import file made of the document, or nullopt when it is refused.
std::optional<std::string> Convert(fuzz_support::TDocumentParser parse, std::string text,
                                   bool consolidated, const TTCImportOptions& options) {
    static const GetSiteRuleSetApiResult rules = Rules();
    try {
        TXMLDocPtr doc = parse(std::move(text), "time cards");
        TTimeClockPeriod period{EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14)};
        TVelCompanyDef company;
        company.CustomCompanyNumber = "NW01";
        TTimeClockRecs recs;
        auto logger = fuzz_support::QuietLogger();
        TImportProblems problems;
        ConvertGlueToVelTC(*logger, *doc, rules, recs, period, consolidated, options, company,
                           problems);
        if (problems.HasErrors()) return std::nullopt;
        return TimeClockRecsToText(recs, *logger);
    } catch (const EqzException&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::CheckCardByCardReading(data, size, ParsePlusTimeCardsText, Convert);
    return 0;
}
