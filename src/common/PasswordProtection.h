#pragma once

#include <string>

#include "common/Variant.h"

// The one scheme that protects every password kept in the settings: AES-128 in ECB mode with
// a key made of the first (up to) 16 bytes of a pass phrase, zero-filled; the text is padded
// with zero bytes to whole blocks and stored as upper-case hexadecimal.

// The empty text gives no bytes; a text of a whole number of blocks gets no extra block.
TBytes Encrypt(const std::string& text, const std::string& passPhrase);
// Cut at the first zero byte. Raises "Invalid buffer size for decryption" unless the data is a
// whole number of blocks.
std::string Decrypt(const TBytes& data, const std::string& passPhrase);

std::string BinToHex(const TBytes& data);
// Raises EqzException on an odd length or a pair that is not hexadecimal.
TBytes HexToBin(const std::string& hex);

// Raises EqzException with a message for the operator unless the password is printable UTF-8
// text: control characters and other bytes could not be told from a wrong pass phrase later.
void CheckPasswordText(const std::string& password);

// BinToHex(Encrypt(password)) with the configured pass phrase (GetAppConfig()); raises for a
// password CheckPasswordText refuses.
std::string ProtectPassword(const std::string& password);
// The reverse; raises on a malformed stored form.
std::string UnprotectPassword(const std::string& storedHex);
// The same two with an explicit pass phrase.
std::string ProtectPassword(const std::string& password, const std::string& passPhrase);
std::string UnprotectPassword(const std::string& storedHex, const std::string& passPhrase);

// What identifies a pass phrase without revealing it: an HMAC-SHA-256, keyed with the bytes the
// cipher uses (so phrases that protect alike are the same), of a random salt given as
// hexadecimal; the result is hexadecimal.
std::string PassPhraseIdentity(const std::string& passPhrase, const std::string& saltHex);
// A new random salt for PassPhraseIdentity.
std::string NewPassPhraseSalt();
