/*
 * Stores and checks a salted identity of the pass phrase as one fact in the settings database, in
 * the form salt:identity. CheckPassPhraseForWriting records the phrase on first use and otherwise
 * throws when the phrase does not match the recorded one.
 */
#include "common/PassPhraseRecord.h"

#include "common/PasswordProtection.h"
#include "common/RegistryDatabase.h"
#include "common/TextUtils.h"

namespace {

const char* const kFactName = "PassPhraseIdentity";

}  // namespace

std::optional<bool> PassPhraseMatchesRecord(TRegistryDatabase& database,
                                            const std::string& passPhrase) {
    std::optional<std::string> recorded = database.ReadFact(kFactName);
    if (!recorded) return std::nullopt;
    // salt ":" identity
    size_t colon = recorded->find(':');
    // A record without a colon, or one whose salt makes PassPhraseIdentity throw, counts as a
    // mismatch rather than as missing, so it blocks writing instead of being overwritten.
    if (colon == std::string::npos) return false;
    try {
        return PassPhraseIdentity(passPhrase, recorded->substr(0, colon)) ==
               recorded->substr(colon + 1);
    } catch (const EqzException&) {
        return false;
    }
}

void RecordPassPhrase(TRegistryDatabase& database, const std::string& passPhrase) {
    // A fresh salt is taken on each call, so recording the same phrase again stores a different
    // text.
    std::string salt = NewPassPhraseSalt();
    database.WriteFact(kFactName, salt + ":" + PassPhraseIdentity(passPhrase, salt));
}

void CheckPassPhraseForWriting(TRegistryDatabase& database, const std::string& passPhrase) {
    std::optional<bool> matches = PassPhraseMatchesRecord(database, passPhrase);
    if (!matches) {
        RecordPassPhrase(database, passPhrase);
    } else if (!*matches) {
        throw EPassPhraseChanged(Format(
            "The password is not stored: the passwords in the settings database <%s> are "
            "protected with another pass phrase than this program's (velmora-tw-settings rekey "
            "changed it after the program started, or PasswordPassPhrase in the configuration "
            "file is not the new phrase). Set PasswordPassPhrase to the phrase given to rekey "
            "and restart the program.",
            database.FileName()));
    }
}
