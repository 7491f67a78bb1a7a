// libFuzzer entry for the classic site cards reader and the conversion of its cards. The
// cards are read both from the whole tree and one at a time (see CheckCardByCardReading).
#include <optional>

#include "CardReadingFuzzSupport.h"
#include "common/Exceptions.h"
#include "payroll/tcimport/TimeClockImportFile.h"
#include "timeclock/SiteCardsDocument.h"
#include "timeclock/import/CardConversion.h"

namespace {

// The import file made of the document, or nullopt when it is refused.
std::optional<std::string> Convert(fuzz_support::TDocumentParser parse, std::string text,
                                   bool consolidated, const TTCImportOptions& options) {
    try {
        TXMLResponseType response(parse(std::move(text), "cards"));
        TVelCompanyDef company;
        company.ClNbr = 1;
        company.CustomCompanyNumber = "NW01";
        TTimeClockRecs recs;
        auto logger = fuzz_support::QuietLogger();
        TImportProblems problems;
        ConvertClassicToVelTC(*logger, response, company, recs, consolidated, {}, options,
                              problems);
        if (problems.HasErrors()) return std::nullopt;
        return TimeClockRecsToText(recs, *logger);
    } catch (const EqzException&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::CheckCardByCardReading(data, size, ParseSiteCardsText, Convert);
    return 0;
}
