#pragma once

#include <string_view>

// The text without a leading UTF-8 byte order mark (editors on other systems add one).
std::string_view WithoutUtf8Bom(std::string_view text);
