#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"

// Base64 (RFC 2045 alphabet, "=" padding) in lines of 76 characters (57 input bytes) separated
// by CR LF, with no line break after the last line.
std::string QzMimeBase64EncodeString(std::string_view data);
// The same without any line breaks.
std::string QzMimeBase64EncodeStringNoCRLF(std::string_view data);

// True when every byte is 7-bit ASCII.
bool IsAsciiText(std::string_view text);

// A header value made safe: CR and LF dropped, then, when it holds non-ASCII text, the whole
// value written as RFC 2047 encoded words (UTF-8, Base64), folded between the words.
std::string EncodeUnstructuredHeaderValue(std::string_view value);
// The same for address lists ("Name <a@b>; c@d"): FormatAddressHeader (entries joined with
// ", ", each display name encoded or quoted by itself, folded after `used` characters of the
// field's name).
std::string EncodeAddressHeaderValue(std::string_view value, size_t used = 0);
// RFC 2047 encoded words of at most 75 characters each, joined with CR LF and a blank; UTF-8
// sequences are never split between words.
std::string EncodeWords(std::string_view text);

// Line ends made CR LF (a lone CR or LF becomes CR LF).
std::string NormalizeLineEnds(std::string_view text);
// Every "." at the start of a line doubled (the data must have CR LF line ends).
std::string DotStuff(std::string_view data);

// The local host name; failure raises "GetHostName failed".
std::string QzGetLocalHostName();
// The local host name with its domain (the resolver's canonical name when the host name has no
// dot); empty when none is known.
std::string QzGetFullyQualifiedHostName();
// The first IPv4 address of the name as "%d.%d.%d.%d"; raises when it has none.
std::string QzHostToIP(const std::string& name);

// Local time to the RFC 822 form in GMT: "Sat, 12 Dec 2026 21:30:00 GMT".
std::string QzDateTimeToRfc822Str(TDateTime localTime);

// A new GUID's 32 hexadecimal digits, "@" and the local host name.
std::string QzSMTPClientGenerateMessageID();

// The content type known for a file extension (with or without the leading "."), from the
// system's MIME table (/etc/mime.types), else "application/octet-stream".
std::string QzGetDefaultMIMEContentTypeFromExt(const std::string& extension);

// An address trimmed, reduced to the part between "<" and ">" when it holds "<" (outside a
// quoted display name), and enclosed in "<" and ">". Raises "Invalid e-mail address: %s" when
// the result would carry line breaks, other control characters, blanks or angle brackets into
// an SMTP command, or is not name@domain (an empty "<>" included).
std::string MakePath(const std::string& address);

// A recipient list split at ";" or "," outside quotes and angle brackets (empty entries
// skipped, entries trimmed).
std::vector<std::string> DelimitedStrToArray(const std::string& text);
