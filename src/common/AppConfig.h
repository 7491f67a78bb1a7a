#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ValueRules.h"

// Values that are configuration rather than code: each has a default fixed when the program is
// built (CMake cache variables of the same purpose) and may be overridden per installation in
// the INI file velmora-tw-import.conf (see FindAppConfigFile).
//
// The file holds "Name=Value" lines; section headers are allowed and ignored, names compare
// case-insensitively, lines starting with ";" or "#" are comments.
struct TAppConfig {
    // Protects every password kept in the settings. Changing it makes stored passwords load
    // as empty; the operator then enters them again.
    std::string PasswordPassPhrase;
    // The password of the packed debug-log archives and the mailbox they are sent to.
    std::string ArchivePassword;
    std::string SupportMailAddress;
    // The time clock vendor's services. The defaults name the vendor's public endpoints;
    // installations and tests point them elsewhere.
    std::string TimeClockEmployeeServiceUrl;  // the employee web service (.asmx, no "?WSDL")
    std::string TimeClockEmployeeNamespace;   // its namespace URI, no trailing slash
    std::string TimeClockApi12Url;            // the API12 endpoint
    std::string TimeClockApi12Namespace;      // its namespace URI, ending in a slash
    // The time limit of each time clock call (connect, send, receive), in seconds: a whole
    // number from 1 to 86400; any other value leaves the default of 30 minutes.
    long TimeClockTimeoutSeconds = 1800;
    // The program that hands a message to the desktop mail client.
    std::string MailClientProgram;
    // How many task runs may work at once (empty: twice the processors) and how many seconds
    // a run waits for its turn (empty: 2 hours); read by the task runner, which checks them.
    std::string RunSlots;
    std::string RunSlotWaitSeconds;
    // How long the payroll server's time clock import call may take before its answer is
    // given up (it has no stall limit: the server may work in silence for long).
    long PayrollImportTimeoutSeconds = 3600;
    // How long an opening or a change of the settings database waits while another program
    // holds it locked before it fails naming the file: a whole number from 1 to 86400.
    long SettingsLockWaitSeconds = 60;
    // Retention: the window's appended user log is rotated beyond UserLogMaxBytes, keeping
    // UserLogFilesKept old copies; ArchivesKept debug-log archives stay per folder or task.
    uintmax_t UserLogMaxBytes = 10u << 20;
    int UserLogFilesKept = 3;
    int ArchivesKept = 20;
    // The morning digest (velmora-tw-task digest): the window of the day it covers, its
    // recipient (empty: the report mails' recipient), and whether each run still mails its own
    // report (False once the digest is read instead).
    std::string DigestFrom = "06:00";
    std::string DigestTo = "08:00";
    std::string DigestMailTo;
    bool TaskReportMails = true;
};

// The values built into this program.
TAppConfig DefaultAppConfig();

// One key of the file with its type and range.
struct TAppConfigKey {
    const char* Name;
    TValueRule Rule;
};
// Every key the programs read.
const std::vector<TAppConfigKey>& AppConfigKeys();

// The defaults overridden by the values present in the file; a missing or unreadable file
// gives the defaults, and so does a value that does not fit its key's rule (CheckAppConfigFile
// names it). Raises EqzException for a file other users can have written.
TAppConfig LoadAppConfig(const std::string& fileName);

// Where the file is looked for, in order: $VELMORA_CONFIG_FILE when set (then nothing else);
// $XDG_CONFIG_HOME/velmora-tw-import/ (~/.config when unset); /etc/velmora-tw-import/;
// beside the program. Never the current folder.
std::vector<std::string> AppConfigFileCandidates();
// The first candidate that exists; else the one beside the program (which need not exist).
std::string FindAppConfigFile();

// The file's values against the table of keys: an error for each value that does not fit its
// key (named with the value and the file), for a file that cannot be used, and for a
// $VELMORA_CONFIG_FILE naming no file; a warning naming each key no program reads. An empty
// value leaves the default and is no finding.
std::vector<TValueFinding> CheckAppConfigFile(const std::string& fileName);
// For a task run: raises EqzException with the first error of CheckAppConfigFile on
// FindAppConfigFile(), one line; warns (on warn) of the rest.
void CheckAppConfigUsable(const std::function<void(const std::string&)>& warn = nullptr);

// The configuration of this process, loaded on first use from FindAppConfigFile().
const TAppConfig& GetAppConfig();
