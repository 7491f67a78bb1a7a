#pragma once
// The time cards documents are read both from the whole tree and one card at a time; the fuzz
// entries of both kinds check that the two ways agree.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "timeclock/XMLDoc.h"
#include "timeclock/import/TCImportOptions.h"

namespace fuzz_support {

using TDocumentParser = TXMLDocPtr (*)(std::string&&, std::string_view);

inline TXMLDocPtr ParseWhole(std::string&& text, std::string_view what) {
    return ParseXMLText(std::move(text), what);
}

// The first byte chooses the options, the rest is the document. convert(parse, text, consolidated,
// options) gives the import file, or nullopt when the document is refused. Both ways must
// accept the same documents and turn them into the same file.
template <class TConvert>
void CheckCardByCardReading(const uint8_t* data, size_t size, TDocumentParser byCard,
                            TConvert convert) {
    if (size < 1) return;
    const bool consolidated = (data[0] & 1) != 0;
    TTCImportOptions options;
    options.Summarize = (data[0] & 2) != 0;
    const std::string text = Text(data + 1, size - 1);
    const std::optional<std::string> whole = convert(ParseWhole, text, consolidated, options);
    if (convert(byCard, text, consolidated, options) != whole) std::abort();
}

}  // namespace fuzz_support
