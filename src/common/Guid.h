#pragma once

#include <string>
#include <string_view>

// A new random (version 4) GUID in its usual braced text form: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string CreateGuidText();

// A new GUID as 32 upper-case hexadecimal characters, without braces and hyphens.
std::string GetUniqueID();

// True for exactly the braced form above (either case of hexadecimal digits): the only form
// of a task identifier that may become part of a path.
bool IsBracedGuid(std::string_view text);
