/*
 * Makes random GUID texts and checks the braced form. Sixteen bytes come from OpenSSL's generator,
 * or from std::random_device when it reports failure; they are stamped as version 4 and printed in
 * braces. GetUniqueID keeps only the hex digits of that text.
 */
#include "common/Guid.h"

#include <openssl/rand.h>

#include <cctype>
#include <random>

#include <fmt/format.h>

#include "common/TextUtils.h"

std::string CreateGuidText() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device device;
        for (auto& byte : b) byte = static_cast<unsigned char>(device());
    }
    // The high nibble of byte 6 becomes 4 (the version), and the next line sets the top two bits
    // of byte 8 to 10 (the variant), as RFC 4122 defines for random GUIDs.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    return fmt::format(
        "{{{:02X}{:02X}{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}",
        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
        b[14], b[15]);
}

std::string GetUniqueID() {
    std::string text = CreateGuidText();
    std::string result;
    // Braces and hyphens are dropped; the {:02X} formatting leaves 32 upper-case hex digits.
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) result += c;
    return result;
}

bool IsBracedGuid(std::string_view text) {
    static constexpr std::string_view kPattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != kPattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (kPattern[i] == 'X') {
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
        } else if (text[i] != kPattern[i]) {
            return false;
        }
    }
    return true;
}
