/*
 * Protects stored passwords with AES-128-ECB under a key made from the pass phrase, padding the
 * text with zero bytes to whole blocks and keeping the result as hexadecimal. ProtectPassword
 * first checks that the text is printable UTF-8, then encrypts and hex-encodes it.
 * UnprotectPassword decodes and decrypts, then tells a wrong pass phrase from the right one by
 * whether the plaintext is text followed only by zeros. That check works only because
 * CheckPasswordText refused control bytes and zero bytes when the password was stored. A salted
 * HMAC of the same key bytes identifies a pass phrase without storing it.
 */
#include "common/PasswordProtection.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

#include "common/AppConfig.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {

// The AES block size in bytes, which is also the AES-128 key length used by MakeKey.
const size_t kBlock = 16;

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Copies at most the first 16 bytes of the phrase into a zero-filled key: "abc" gives 'a','b','c'
// followed by 13 zero bytes. Any two phrases that share their first 16 bytes give the same key.
std::array<unsigned char, kBlock> MakeKey(const std::string& passPhrase) {
    std::array<unsigned char, kBlock> key{};
    for (size_t i = 0; i < passPhrase.size() && i < kBlock; ++i)
        key[i] = static_cast<unsigned char>(passPhrase[i]);
    return key;
}

// One pass of AES-128-ECB without padding over whole blocks.
TBytes RunCipher(const TBytes& input, const std::string& passPhrase, bool encrypt) {
    TBytes output(input.size() + kBlock);
    // Empty input gives no bytes without creating a cipher context, so the empty password is
    // stored as the empty hexadecimal text.
    if (input.empty()) return {};
    TCipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    auto key = MakeKey(passPhrase);
    int written = 0, finalWritten = 0;
    // With padding switched off, EVP_CipherFinal_ex fails unless the input is a whole number of
    // blocks. Encrypt pads its input and Decrypt checks the size beforehand. Any failing step
    // raises.
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1)
        throw EqzException("Password cipher failed");
    // With whole blocks and no padding, written + finalWritten equals the input size.
    output.resize(static_cast<size_t>(written + finalWritten));
    return output;
}

// The value of one hexadecimal digit in either case, or -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The length of the UTF-8 sequence of printable text starting at plain[i], or 0 when there is
// none (a control character, a stray or cut byte).
size_t PrintableSequence(const uint8_t* plain, size_t size, size_t i) {
    uint8_t byte = plain[i];
    // Control bytes and DEL never start a printable sequence.
    if (byte < 0x20 || byte == 0x7F) return 0;
    // The lead byte gives the length: 0xC3 >> 5 is 0x6, so 2 bytes; 0xE2 >> 4 is 0xE, so 3; 0xF0
    // >> 3 is 0x1E, so 4. A continuation byte (0x80–0xBF) or 0xF8 and above gives 0.
    size_t length = byte < 0x80           ? 1
                    : (byte >> 5) == 0x6  ? 2
                    : (byte >> 4) == 0xE  ? 3
                    : (byte >> 3) == 0x1E ? 4
                                          : 0;
    // A sequence cut off by the end of the buffer counts as none.
    if (length == 0 || i + length > size) return 0;
    // Each following byte must have the form 10xxxxxx.
    for (size_t k = 1; k < length; ++k)
        if ((plain[i + k] & 0xC0) != 0x80) return 0;
    return length;
}

// A password decrypted with the right pass phrase is text followed by nothing but zero bytes.
// With another pass phrase the blocks come out as noise, which this tells apart.
bool LooksLikePassword(const TBytes& plain) {
    size_t i = 0;
    // Consumes whole sequences up to the first zero byte. Any byte that does not start a printable
    // sequence means noise.
    while (i < plain.size() && plain[i] != 0) {
        size_t length = PrintableSequence(plain.data(), plain.size(), i);
        if (length == 0) return false;
        i += length;
    }
    // Everything after the first zero must be zero padding. Empty plaintext passes.
    for (; i < plain.size(); ++i)
        if (plain[i] != 0) return false;
    return true;
}

}  // namespace

TBytes Encrypt(const std::string& text, const std::string& passPhrase) {
    TBytes plain(text.begin(), text.end());
    // Rounds up to whole blocks: 5 bytes become 16, 16 stay 16, 17 become 32, and 0 stays 0.
    plain.resize((plain.size() + kBlock - 1) / kBlock * kBlock, 0);
    return RunCipher(plain, passPhrase, true);
}

std::string Decrypt(const TBytes& data, const std::string& passPhrase) {
    // Checked before RunCipher so the caller gets a message about the size. Empty data passes and
    // gives "".
    if (data.size() % kBlock != 0) throw EqzException("Invalid buffer size for decryption");
    TBytes plain = RunCipher(data, passPhrase, false);
    std::string text(plain.begin(), plain.end());
    // Cutting at the first zero drops the padding. A stored password never holds a zero byte,
    // because CheckPasswordText refuses control characters.
    size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

// Two upper-case digits per byte, high nibble first: 0x3A becomes "3A".
std::string BinToHex(const TBytes& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (uint8_t byte : data) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

TBytes HexToBin(const std::string& hex) {
    if (hex.size() % 2 != 0) throw EqzException("Invalid hexadecimal text: odd number of digits");
    TBytes data;
    data.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        // The position reported is the 1-based index of the pair's first digit: a bad pair at i =
        // 4 is reported as position 5.
        if (high < 0 || low < 0)
            throw EqzException(Format("Invalid hexadecimal digits at position %d", int(i) + 1));
        data.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return data;
}

void CheckPasswordText(const std::string& password) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(password.data());
    // Advances by whole UTF-8 sequences and raises at the first byte that does not start one. The
    // empty password passes.
    for (size_t i = 0; i < password.size();) {
        size_t length = PrintableSequence(bytes, password.size(), i);
        if (length > 0) {
            i += length;
            continue;
        }
        uint8_t byte = bytes[i];
        // A control byte gets its own message. Any other refused byte is a malformed UTF-8
        // sequence, such as a stray continuation byte like 0x80.
        if (byte < 0x20 || byte == 0x7F)
            throw EqzException(
                Format("The password holds a control character (code %d at position %d); a stored "
                       "password must be printable text",
                       static_cast<int>(byte), static_cast<int>(i) + 1));
        throw EqzException(
            Format("The password is not valid UTF-8 text (byte %d); a stored password must be "
                   "printable text",
                   static_cast<int>(i) + 1));
    }
}

std::string ProtectPassword(const std::string& password, const std::string& passPhrase) {
    CheckPasswordText(password);
    return BinToHex(Encrypt(password, passPhrase));
}

std::string UnprotectPassword(const std::string& storedHex, const std::string& passPhrase) {
    TBytes data = HexToBin(storedHex);
    // Decrypt does the block-size check and cuts the text at the first zero.
    std::string password = Decrypt(data, passPhrase);
    // The check needs the bytes after the first zero, which Decrypt has cut away, so the raw
    // plaintext is decrypted again here. A wrong pass phrase yields noise and raises instead of
    // returning garbage.
    if (!LooksLikePassword(RunCipher(data, passPhrase, false)))
        throw EqzException("The stored password cannot be read with the configured pass phrase");
    return password;
}

std::string ProtectPassword(const std::string& password) {
    return ProtectPassword(password, GetAppConfig().PasswordPassPhrase);
}

std::string UnprotectPassword(const std::string& storedHex) {
    return UnprotectPassword(storedHex, GetAppConfig().PasswordPassPhrase);
}

// The HMAC key is the MakeKey bytes rather than the phrase, so phrases that protect passwords
// alike get the same identity. The result is 64 hexadecimal digits (32 bytes of SHA-256).
std::string PassPhraseIdentity(const std::string& passPhrase, const std::string& saltHex) {
    auto key = MakeKey(passPhrase);
    TBytes salt = HexToBin(saltHex);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), salt.data(), salt.size(),
             digest, &length) == nullptr)
        throw EqzException("Pass phrase identity failed");
    return BinToHex(TBytes(digest, digest + length));
}

std::string NewPassPhraseSalt() {
    // 16 bytes from OpenSSL's random generator, returned as 32 hexadecimal digits. A failure of
    // the generator raises instead of returning a salt.
    TBytes salt(16);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw EqzException("No random bytes for the pass phrase identity");
    return BinToHex(salt);
}
