#pragma once

#include "app/SettingsTool.h"

// set-password NODE: reads a password from the first line of standard input and stores it in
// NODE\PasswordHex in the protected form every stored password has. An old plain "Password"
// value of the node is removed, since it would be read instead.
TSettingsToolCommand SetPasswordCommand();
