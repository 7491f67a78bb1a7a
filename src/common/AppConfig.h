#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};

// The values built into this program.
TAppConfig DefaultAppConfig();

// The defaults overridden by the values present in the file; a missing or unreadable file
// gives the defaults. Raises EqzException for a file other users can have written.
TAppConfig LoadAppConfig(const std::string& fileName);

// Where the file is looked for, in order: $VELMORA_CONFIG_FILE when set (then nothing else);
// $XDG_CONFIG_HOME/velmora-tw-import/ (~/.config when unset); /etc/velmora-tw-import/;
// beside the program. Never the current folder.
std::vector<std::string> AppConfigFileCandidates();
// The first candidate that exists; else the one beside the program (which need not exist).
std::string FindAppConfigFile();

// The configuration of this process, loaded on first use from FindAppConfigFile().
const TAppConfig& GetAppConfig();
