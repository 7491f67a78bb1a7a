// libFuzzer entry for the classic site cards reader and the conversion of its cards. The
// cards are read both from the whole tree and one at a time: whatever the whole tree accepts,
// reading card by card must accept too and turn into the same import file.
#include <cstdlib>
#include <optional>

#include "FuzzSupport.h"
#include "common/Exceptions.h"
#include "payroll/tcimport/TimeClockImportFile.h"
#include "timeclock/SiteCardsDocument.h"
#include "timeclock/import/CardConversion.h"

namespace {

// The import file made of the document, or nullopt when it is refused.
std::optional<std::string> Convert(TXMLDocPtr (*parse)(std::string&&, std::string_view),
                                   std::string text, bool consolidated,
                                   const TTCImportOptions& options) {
    try {
        TXMLResponseType response(parse(std::move(text), "cards"));
        TVelCompanyDef company;
        company.ClNbr = 1;
        company.CustomCompanyNumber = "NW01";
        TTimeClockRecs recs;
        auto logger = fuzz_support::QuietLogger();
        ConvertClassicToVelTC(*logger, response, company, recs, consolidated, {}, options);
        return TimeClockRecsToText(recs, *logger);
    } catch (const EqzException&) {
        return std::nullopt;
    }
}

TXMLDocPtr ParseWhole(std::string&& text, std::string_view what) {
    return ParseXMLText(std::move(text), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    bool consolidated = (data[0] & 1) != 0;
    TTCImportOptions options;
    options.Summarize = (data[0] & 2) != 0;
    const std::string text = fuzz_support::Text(data + 1, size - 1);
    const auto whole = Convert(ParseWhole, text, consolidated, options);
    const auto byCard = Convert(ParseSiteCardsText, text, consolidated, options);
    if (whole && byCard != whole) std::abort();
    return 0;
}
