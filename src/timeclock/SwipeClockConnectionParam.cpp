/*
 * Reads and writes one company's TimeWorks login under a settings node, and compares two logins.
 * Loading takes a plain "Password" value whenever one is present and otherwise unprotects
 * "PasswordHex". Saving always writes the protected form and deletes the plain value, so every
 * load after a save goes the PasswordHex way.
 */
#include "timeclock/SwipeClockConnectionParam.h"

#include <algorithm>

#include "common/Exceptions.h"
#include "common/PasswordProtection.h"
#include "common/TextUtils.h"

namespace {

// Ends the path with a backslash so callers append the value name directly: node "Co1" gives
// "Co1\SwipeClockConnection\", and an empty node gives "SwipeClockConnection\".
std::string NodePath(const std::string& node) {
    return (node.empty() ? std::string() : node + "\\") + "SwipeClockConnection\\";
}

// Presence is tested by listing the key's value names and comparing them case-insensitively rather
// than by reading the value, so an existing but empty "Password" still counts and wins.
bool HasValue(IqzSettings& settings, const std::string& path, const std::string& name) {
    std::vector<std::string> names = settings.GetValueNames(path);
    return std::any_of(names.begin(), names.end(),
                       [&name](const std::string& n) { return SameText(n, name); });
}

}  // namespace

TSwipeClockConnectionParam LoadConnectionSettings(IqzSettings& settings, const std::string& node) {
    const std::string path = NodePath(node);
    TSwipeClockConnectionParam param;
    param.UserName = settings.GetAsString(path + "UserName");
    param.Site = settings.GetAsString(path + "Site");
    param.SavePassword = settings.GetAsBoolean(path + "SavePassword");
    if (HasValue(settings, path, "Password"))
        param.Password = settings.GetAsString(path + "Password");
    else {
        std::string hex = settings.GetAsString(path + "PasswordHex");
        // A stored form that cannot be read (damaged, other pass phrase) loads as no password:
        // the operator enters it again.
        try {
            // An empty stored form gives an empty password without calling UnprotectPassword.
            param.Password = hex.empty() ? std::string() : UnprotectPassword(hex);
        } catch (const EqzException&) {
            param.Password.clear();
        }
    }
    return param;
}

void SaveConnectionSettings(const TSwipeClockConnectionParam& param, IqzSettings& settings,
                            const std::string& node) {
    const std::string path = NodePath(node);
    settings.SetAsString(path + "Username", param.UserName);
    settings.SetAsString(path + "PasswordHex",
                         ProtectPassword(param.SavePassword ? param.Password : std::string()));
    settings.SetAsBoolean(path + "SavePassword", param.SavePassword);
    settings.SetAsString(path + "Site", param.Site);
    // Removing the plain value matters because a present "Password" would otherwise win over the
    // PasswordHex just written.
    settings.DeleteValue(path + "Password");
}

bool AreConnectionSettingsTheSame(const TSwipeClockConnectionParam& a,
                                  const TSwipeClockConnectionParam& b) {
    return Trim(a.UserName) == Trim(b.UserName) && Trim(a.Password) == Trim(b.Password) &&
           Trim(a.Site) == Trim(b.Site);
}
