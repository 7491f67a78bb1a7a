// libFuzzer entry for the redirection file parser and the expansion of its aliases (chains,
// loops and unknown names must end in a value or an error, never in a crash or a hang).
#include <vector>

#include "FuzzSupport.h"
#include "common/Exceptions.h"
#include "common/Redirection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_support::WriteInputFile(fuzz_support::Text(data, size), ".red");
    try {
        auto redirection = TRedirectionFile::CreateFromFile(path);
        std::vector<std::string> lines;
        try {
            redirection->Dump(lines);
        } catch (const EqzException&) {
        }
        for (const char* alias : {"HTMLTemplates", "LogArchives", "Queries", "SchedulerData", "Log",
                                  "ThisDir", "A", "B"}) {
            try {
                redirection->GetDirectory(alias);
            } catch (const EqzException&) {
            }
        }
        for (const char* alias : {"SevenZipDll", "Certificate", "A", "B"}) {
            try {
                redirection->GetFilename(alias);
            } catch (const EqzException&) {
            }
        }
        std::vector<std::string> files;
        try {
            redirection->GetFileset(files);
        } catch (const EqzException&) {
        }
    } catch (const EqzException&) {
    }
    return 0;
}
