#pragma once

#include <string>
#include <string_view>
#include <vector>

// Address lists as operators type them ("Payroll Team, Zürich" <team@x.ch>; ops@y.org): entries
// are separated by "," or ";" outside double quotes and angle brackets.

struct TMailAddress {
    std::string DisplayName;  // unquoted; empty when the entry has none
    std::string Address;      // the part in angle brackets, or the whole entry
};

// The trimmed, non-empty entries of a list.
std::vector<std::string> SplitAddressList(std::string_view list);

// One entry: a display name (quoted or not) followed by <address>, or a bare address.
TMailAddress ParseMailAddress(std::string_view entry);

// An address list for a To or Cc header: each entry in standard form, joined with ", "; a
// display name with non-ASCII text becomes RFC 2047 encoded words of its own, one that needs
// quoting is quoted. Line breaks are dropped.
std::string FormatAddressHeader(std::string_view list);

// The position of the first c outside double quotes, or npos.
size_t FindOutsideQuotes(std::string_view text, char c, size_t from = 0);
