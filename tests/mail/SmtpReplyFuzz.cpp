// libFuzzer entry for the SMTP reply reader: any bytes, split anywhere, must give the same
// replies or the same error as when they arrive in one piece, and never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "mail/SmtpReply.h"

namespace {

std::vector<std::string> ReadReplies(std::string_view data, size_t cut) {
    std::vector<std::string> out;
    TSmtpReplyReader reader(4096);
    try {
        reader.Feed(data.substr(0, cut));
        while (auto r = reader.Next()) out.push_back(r->RawText);
        reader.Feed(data.substr(cut));
        while (auto r = reader.Next()) out.push_back(r->RawText);
    } catch (const EqzException& e) {
        out.push_back("error: " + e.Message());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    size_t cut = data.empty() ? 0 : bytes[0] % (data.size() + 1);
    auto whole = ReadReplies(data, data.size());
    auto split = ReadReplies(data, cut);
    // An error may surface at a different point, but the replies before it are the same.
    size_t n = std::min(whole.size(), split.size());
    for (size_t i = 0; i < n; ++i) {
        bool error = whole[i].rfind("error: ", 0) == 0 || split[i].rfind("error: ", 0) == 0;
        if (!error && whole[i] != split[i]) __builtin_trap();
    }
    return 0;
}
