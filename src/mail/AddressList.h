#pragma once

#include <string>
#include <string_view>
#include <vector>

// Address lists as operators type them ("Payroll Team, Zürich" <team@x.ch>; ops@y.org): entries
// are separated by "," or ";" outside double quotes and angle brackets. As RFC 5322 reads a
// list, a display name may hold a comma without quotes when an address in angle brackets
// follows: Last, First <lf@x.org> is one mailbox. A part that is neither an address nor such a
// name is refused with the reason, never sent as a recipient.

struct TMailAddress {
    std::string DisplayName;  // unquoted; empty when the entry has none
    std::string Address;      // the part in angle brackets, or the whole entry
};

// The trimmed, non-empty mailboxes of a list. Raises EqzException for a part that is no
// address ("Last" in "Last, First" without an address after it).
std::vector<std::string> SplitAddressList(std::string_view list);

// One entry: a display name (quoted or not) followed by <address>, or a bare address.
TMailAddress ParseMailAddress(std::string_view entry);

// An address list for a To or Cc header: each entry in standard form, joined with ", "; a
// display name with non-ASCII text becomes RFC 2047 encoded words of its own, one that needs
// quoting is quoted. Line breaks are dropped; the list is folded between entries so that no
// line exceeds 78 characters where that can be, counting `used` characters before it on the
// first line (the field name and ": ").
std::string FormatAddressHeader(std::string_view list, size_t used = 0);

// The position of the first c outside double quotes, or npos.
size_t FindOutsideQuotes(std::string_view text, char c, size_t from = 0);
