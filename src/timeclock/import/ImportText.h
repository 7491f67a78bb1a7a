#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text helpers of the timeclock import.

// Cut at every separator; empty items are kept, a separator at the very end adds one empty
// item, an empty text gives no items; items are not trimmed.
std::vector<std::string> SplitByChar(std::string_view text, char separator);

// A "name=value" line cut at its first "="; a line without one is all name.
std::pair<std::string, std::string> SplitNameValue(std::string_view line);
