#pragma once

#include <string>

// Process-wide values fixed at start-up; nothing changes them later.
struct TAppConstants {
    std::string ApplicationKey;   // 32 upper-case hexadecimal digits, sent at payroll login
    int SettingsVersion = 2;      // a component of the settings root
    std::string EditionSuffix;    // "Advanced": a component of the settings root and the caption
    std::string Title;            // "Velmora TimeWorks&Plus Import"
    std::string ExecutableName;   // file name of the program without extension
};

// The values of this build.
const TAppConstants& AppConstants();

// The four-part file version "%u.%u.%u.%u" of this build, or empty when the build has none.
std::string FileVersionText();
