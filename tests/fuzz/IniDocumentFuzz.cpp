// libFuzzer entry for the INI reader: any text parses, every value it lists can be read, and
// writing the document back gives a text that reads the same.
#include "FuzzSupport.h"
#include "common/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TIniDocument doc = TIniDocument::Parse(fuzz_support::Text(data, size));
    std::string once = doc.Serialize();
    TIniDocument again = TIniDocument::Parse(once);
    for (const std::string& section : doc.SectionNames()) {
        if (!again.SectionExists(section)) __builtin_trap();
        for (const std::string& key : doc.KeyNames(section)) {
            if (doc.ReadString(section, key) != again.ReadString(section, key)) __builtin_trap();
        }
    }
    if (!doc.SectionNames().empty()) {
        const std::string section = doc.SectionNames().front();
        doc.WriteString(section, "FuzzKey", "value");
        if (doc.ReadString(section, "FuzzKey") != std::optional<std::string>("value"))
            __builtin_trap();
        doc.EraseSection(section);
    }
    return 0;
}
