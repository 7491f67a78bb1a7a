#pragma once

#include "app/SettingsTool.h"

// check: what an administrator looks at when a run fails to start or a password stops
// working. One line per finding on standard output, "ok: ..." or "error: ...": the redirection
// file is found and every alias the programs use expands; the configuration file's values fit
// their keys ("warning: ..." for a key no program reads); the settings database passes its
// integrity check; every stored password reads with the configured pass phrase. Exit code 1
// when any line is an error.
TSettingsToolCommand CheckCommand();
