/*
 * Keeps the constants fixed by the build in a function-local static and formats the build's
 * four-part version from compile-time macros.
 */
#include "common/AppConstants.h"

#include <fmt/format.h>

const TAppConstants& AppConstants() {
    static const TAppConstants constants{VELMORA_APPLICATION_KEY, 2, "Advanced",
                                         "Velmora TimeWorks&Plus Import", "velmora-tw-import"};
    return constants;
}

std::string FileVersionText() {
#if defined(VELMORA_VERSION_MAJOR)
    // The "+ 0" makes a macro that is defined but empty read as 0.
    return fmt::format("{}.{}.{}.{}", VELMORA_VERSION_MAJOR + 0, VELMORA_VERSION_MINOR + 0,
                       VELMORA_VERSION_PATCH + 0, VELMORA_VERSION_TWEAK + 0);
#else
    return {};
#endif
}
