#pragma once

#include <optional>
#include <string>

#include "common/Exceptions.h"

class TRegistryDatabase;

// The settings database records which pass phrase protects its passwords (by an identity, never
// the phrase). A program started before `velmora-tw-settings rekey` still holds the old phrase;
// a password it stored would be readable by nobody else, so it is refused.
class EPassPhraseChanged : public EqzException {
  public:
    using EqzException::EqzException;
};

// Whether passPhrase is the recorded one; nothing when none is recorded yet.
std::optional<bool> PassPhraseMatchesRecord(TRegistryDatabase& database,
                                            const std::string& passPhrase);

// Records passPhrase as the one protecting the passwords from now on.
void RecordPassPhrase(TRegistryDatabase& database, const std::string& passPhrase);

// Before a password protected with passPhrase is written (inside the same transaction): raises
// EPassPhraseChanged when another phrase is recorded; records this one when none is.
void CheckPassPhraseForWriting(TRegistryDatabase& database, const std::string& passPhrase);
