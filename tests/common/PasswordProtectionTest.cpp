/*
 * Tests the password protection: ProtectPassword encrypts a password with a pass phrase into
 * upper-case hex of whole 16-byte blocks and UnprotectPassword reverses it. The lower helpers
 * Encrypt, Decrypt, BinToHex and HexToBin are also checked directly against a standard AES test
 * vector and for the errors raised on malformed input or a wrong pass phrase.
 */
#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "common/PasswordProtection.h"

namespace {

const std::string kPhrase = "Tz4!pQ9#wLm";  // 11 printable characters, as configured

// Each started block of 16 bytes takes 32 hex digits: 1 to 16 bytes give 32, 17 to 32 give 64, and
// empty gives 0. The accented password still fits in 16 bytes.
TEST(PasswordProtection, StoredLengthFollowsWholeBlocks) {
    struct {
        std::string password;
        size_t hexDigits;
    } cases[] = {
        {"", 0},
        {"a", 32},
        {"exactly16chars!!", 32},
        {"seventeen chars!!", 64},
        {std::string(32, 'x'), 64},
        {"pässwörd ü", 32},
    };
    for (const auto& c : cases) {
        std::string stored = ProtectPassword(c.password, kPhrase);
        EXPECT_EQ(stored.size(), c.hexDigits) << c.password;
        EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(UnprotectPassword(stored, kPhrase), c.password);
    }
}

TEST(PasswordProtection, MatchesTheAesKnownAnswer) {
    // FIPS-197 appendix C.1: key 00..0F, plain text 00112233..FF.
    std::string key, plain;
    // Key bytes run 0 to 15; plain bytes step by 0x11 from 0x00 to 0xFF.
    for (int i = 0; i < 16; ++i) key += char(i);
    for (int i = 0; i < 16; ++i) plain += char(i * 0x11);
    EXPECT_EQ(BinToHex(Encrypt(plain, key)), "69C4E0D86A7B0430D8CDB78070B4C55A");
    // A pass phrase longer than 16 characters uses its first 16 only.
    EXPECT_EQ(BinToHex(Encrypt(plain, key + "ignored")), "69C4E0D86A7B0430D8CDB78070B4C55A");
}

// Decrypt refuses 15 bytes, one short of a block; HexToBin refuses odd lengths and non-hex digits
// but accepts lower case.
TEST(PasswordProtection, MalformedStoredFormsRaise) {
    try {
        Decrypt(TBytes(15, 1), kPhrase);
        FAIL();
    } catch (const EqzException& e) {
        EXPECT_EQ(e.Message(), "Invalid buffer size for decryption");
    }
    for (std::string hex : {"ABC", "ZZ00", "0G"}) EXPECT_THROW(HexToBin(hex), EqzException) << hex;
    EXPECT_EQ(HexToBin("0aFf"), (TBytes{0x0A, 0xFF}));
}

TEST(PasswordProtection, AnotherPassPhraseCannotReadStoredPasswords) {
    for (std::string password : {"short", "exactly16chars!!", "seventeen chars!!"}) {
        std::string stored = ProtectPassword(password, kPhrase);
        // A wrong pass phrase must raise rather than return garbage, for one-block and two-block
        // passwords alike.
        EXPECT_THROW(UnprotectPassword(stored, "Other phrase"), EqzException) << password;
    }
}

}  // namespace
