#pragma once

#include "app/SettingsTool.h"

// set-password [--empty] NODE: stores a password in NODE\PasswordHex in the protected form
// every stored password has. At a terminal it asks twice without echo; otherwise it reads the
// first line of standard input. An empty password is stored only with --empty. An old plain
// "Password" value of the node is removed, since it would be read instead.
TSettingsToolCommand SetPasswordCommand();

// rekey: re-protects every stored password of the tree under a new pass phrase; the old and
// the new pass phrase are the first two lines of standard input. Nothing changes unless every
// password reads with the old one.
TSettingsToolCommand RekeyCommand();
