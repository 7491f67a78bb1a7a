#pragma once

#include <string>

#include "common/Settings.h"

// The TimeWorks login of one company.
struct TSwipeClockConnectionParam {
    std::string UserName;
    std::string Password;
    std::string Site;
    bool SavePassword = false;
};

// Reads <node>\SwipeClockConnection\ (no backslash before it when node is empty). An old plain
// "Password" value wins over "PasswordHex".
TSwipeClockConnectionParam LoadConnectionSettings(IqzSettings& settings, const std::string& node);
// Writes the values; the password protected, and only when SavePassword is on (else the
// protected form of the empty text). Deletes an old plain "Password".
void SaveConnectionSettings(const TSwipeClockConnectionParam& param, IqzSettings& settings,
                            const std::string& node);
// Equal when the trimmed user names, passwords and sites are (case-sensitive); SavePassword
// is not compared.
bool AreConnectionSettingsTheSame(const TSwipeClockConnectionParam& a,
                                  const TSwipeClockConnectionParam& b);
