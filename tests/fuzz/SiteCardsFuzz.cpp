// libFuzzer entry for the classic site cards reader and the conversion of its cards.
#include "FuzzSupport.h"
#include "common/Exceptions.h"
#include "timeclock/SiteCardsDocument.h"
#include "timeclock/import/CardConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    bool consolidated = (data[0] & 1) != 0;
    TTCImportOptions options;
    options.Summarize = (data[0] & 2) != 0;
    try {
        TXMLResponseType response(ParseXMLText(fuzz_support::Text(data + 1, size - 1), "cards"));
        TVelCompanyDef company;
        company.ClNbr = 1;
        company.CustomCompanyNumber = "NW01";
        TTimeClockRecs recs;
        auto logger = fuzz_support::QuietLogger();
        ConvertClassicToVelTC(*logger, response, company, recs, consolidated, {}, options);
    } catch (const EqzException&) {
    }
    return 0;
}
