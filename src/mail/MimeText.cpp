/*
 * Text helpers for building and sending mail: Base64 with or without line breaks, RFC 2047 encoded
 * words for non-ASCII header text, CR LF normalization and dot-stuffing for the DATA phase, host
 * name and IPv4 lookups, RFC 822 dates, message IDs, content types by extension, and SMTP paths
 * made from addresses. Most functions are plain string transforms; the one piece of shared state
 * is the extension table, built on the first lookup. For a body the order matters:
 * NormalizeLineEnds must run before DotStuff, which sees a line start only after CR LF. Address
 * splitting and header formatting are left to AddressList.
 */
#include "mail/MimeText.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "common/Exceptions.h"
#include "common/Guid.h"
#include "common/PathHelpers.h"
#include "common/TextUtils.h"
#include "mail/AddressList.h"

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs up to three bytes into a 24-bit value, first byte highest, and emits four 6-bit indexes
// into the alphabet; a missing second or third byte yields "=" in its place, so one input byte
// gives two characters and "==".
void AppendBase64Group(std::string& out, const unsigned char* in, size_t n) {
    unsigned v = (unsigned(in[0]) << 16) | (n > 1 ? unsigned(in[1]) << 8 : 0u) |
                 (n > 2 ? unsigned(in[2]) : 0u);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += n > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kBase64Alphabet[v & 63] : '=';
}

std::string Base64(std::string_view data, bool lineBreaks) {
    std::string out;
    out.reserve(data.size() / 3 * 4 + data.size() / 57 * 2 + 8);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    for (size_t i = 0; i < data.size(); i += 3) {
        // A break goes before every 57th byte, never before the first or after the last. For
        // example, 120 bytes give lines of 76, 76 and 8 characters.
        if (lineBreaks && i > 0 && i % 57 == 0) out += "\r\n";
        // The final group may hold only one or two bytes; the min keeps the reads inside the
        // input.
        AppendBase64Group(out, bytes + i, std::min<size_t>(3, data.size() - i));
    }
    return out;
}

std::string DropLineBreaks(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// Length of the UTF-8 sequence that starts with byte c (1 for stray continuation bytes).
size_t Utf8SequenceLength(unsigned char c) {
    // Lead bytes 0xF0 and up start 4-byte sequences, 0xE0 to 0xEF 3-byte, 0xC0 to 0xDF 2-byte;
    // ASCII and stray 0x80 to 0xBF bytes count as one.
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// Built-in defaults come first, then each line of /etc/mime.types overrides or adds entries; when
// the file cannot be opened the loop reads nothing and only the defaults remain.
std::map<std::string, std::string> LoadMimeTypes() {
    std::map<std::string, std::string> types = {{".7z", "application/x-7z-compressed"},
                                                {".zip", "application/zip"},
                                                {".txt", "text/plain"},
                                                {".log", "text/plain"},
                                                {".htm", "text/html"},
                                                {".html", "text/html"},
                                                {".csv", "text/csv"},
                                                {".xml", "text/xml"},
                                                {".pdf", "application/pdf"},
                                                {".png", "image/png"},
                                                {".jpg", "image/jpeg"}};
    std::ifstream in("/etc/mime.types");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string type, ext;
        // A line is a type followed by any number of extensions; a type with no extensions adds
        // nothing.
        if (!(words >> type)) continue;
        while (words >> ext) types["." + LowerCase(ext)] = LowerCase(Trim(type));
    }
    return types;
}

}  // namespace

std::string QzMimeBase64EncodeString(std::string_view data) {
    return Base64(data, true);
}

std::string QzMimeBase64EncodeStringNoCRLF(std::string_view data) {
    return Base64(data, false);
}

bool IsAsciiText(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string EncodeWords(std::string_view text) {
    // "=?UTF-8?B?" + "?=" leave 63 characters, 15 groups of 4: at most 45 input bytes.
    constexpr size_t kMaxChunk = 45;
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        // Takes whole UTF-8 sequences until the next one would pass 45 bytes. For 100 ASCII bytes
        // the words hold 45, 45 and 10 bytes; a 3-byte sequence starting at byte 44 of a chunk is
        // left for the next word, which gives a 44-byte chunk.
        while (end < text.size()) {
            size_t len = Utf8SequenceLength(static_cast<unsigned char>(text[end]));
            // A sequence cut short by the end of the text is clamped so substr never reaches past
            // it.
            if (end + len > text.size()) len = text.size() - end;
            if (end + len - pos > kMaxChunk) break;
            end += len;
        }
        if (end == pos) end = pos + 1;  // cannot happen with sequences of at most 4 bytes
        // Words after the first start on a folded continuation line, so each header line carries
        // one word.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + QzMimeBase64EncodeStringNoCRLF(text.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

std::string EncodeUnstructuredHeaderValue(std::string_view value) {
    std::string clean = DropLineBreaks(value);
    // Pure ASCII is returned without encoding once the line breaks are gone, so a value cannot
    // start a new header line either way.
    if (IsAsciiText(clean)) return clean;
    return EncodeWords(clean);
}

std::string EncodeAddressHeaderValue(std::string_view value, size_t used) {
    return FormatAddressHeader(value, used);
}

std::string NormalizeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // A CR LF pair is copied once; without skipping the LF it would become CR LF CR LF.
            // For example, "a\r\r\nb" becomes "a\r\n\r\nb".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string DotStuff(std::string_view data) {
    std::string out;
    out.reserve(data.size() + 16);
    bool lineStart = true;
    for (size_t i = 0; i < data.size(); ++i) {
        // The first byte counts as a line start, so ".x\r\n.y" becomes "..x\r\n..y".
        if (lineStart && data[i] == '.') out += '.';
        out += data[i];
        lineStart = data[i] == '\n' && i > 0 && data[i - 1] == '\r';
    }
    return out;
}

std::string QzGetLocalHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is kept back and the buffer is zeroed, so the name stays NUL-terminated even when
    // it is cut off.
    if (gethostname(name, sizeof(name) - 1) != 0) throw EqzException("GetHostName failed");
    return name;
}

std::string QzGetFullyQualifiedHostName() {
    std::string name = QzGetLocalHostName();
    // A dotted host name is taken as already qualified; otherwise the resolver's canonical name is
    // used only when it has a dot, else the result is empty.
    if (name.find('.') != std::string::npos) return name;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    std::string canonical;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0 && found != nullptr &&
        found->ai_canonname != nullptr)
        canonical = found->ai_canonname;
    // The list is freed even when it carries no canonical name.
    if (found != nullptr) freeaddrinfo(found);
    return canonical.find('.') != std::string::npos ? canonical : std::string();
}

std::string QzHostToIP(const std::string& name) {
    addrinfo hints{};
    // Only IPv4 results are asked for, and the first one is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr)
        throw EqzException(Format("%s (Error code:%s)", "Host not found", std::to_string(rc)));
    const auto* addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // s_addr is in network byte order, so its bytes are the four octets from first to last.
    const auto* b = reinterpret_cast<const unsigned char*>(&addr->sin_addr.s_addr);
    std::string text = Format("%d.%d.%d.%d", int(b[0]), int(b[1]), int(b[2]), int(b[3]));
    freeaddrinfo(found);
    return text;
}

std::string QzDateTimeToRfc822Str(TDateTime localTime) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = ToTimeT(localTime);
    std::tm gmt{};
    // The time is broken down in UTC, which is why the zone is written as GMT.
    gmtime_r(&t, &gmt);
    std::string time = Format("%.2d:%.2d:%.2d", gmt.tm_hour, gmt.tm_min, gmt.tm_sec);
    return Format("%s, %.2d %s %.4d %s %s", kDays[gmt.tm_wday], gmt.tm_mday, kMonths[gmt.tm_mon],
                  gmt.tm_year + 1900, time, "GMT");
}

std::string QzSMTPClientGenerateMessageID() {
    return GetUniqueID() + "@" + QzGetLocalHostName();
}

std::string QzGetDefaultMIMEContentTypeFromExt(const std::string& extension) {
    // A function-local static is initialized once, on the first call, even with concurrent
    // callers, so the file is read at most once per process.
    static const std::map<std::string, std::string> types = LoadMimeTypes();
    std::string ext = LowerCase(extension);
    // ".PDF", "PDF" and "pdf" all look up ".pdf".
    if (!ext.empty() && ext[0] != '.') ext = "." + ext;
    auto it = types.find(ext);
    return it != types.end() && !it->second.empty() ? it->second : "application/octet-stream";
}

std::string MakePath(const std::string& address) {
    std::string text = Trim(address);
    // Control characters are checked over the whole input, display name included, before anything
    // is cut away.
    for (unsigned char c : text)
        if (c < ' ' || c == 0x7F)
            throw EqzException(Format("Invalid e-mail address: %s", DropLineBreaks(address)));
    size_t open = FindOutsideQuotes(text, '<');
    if (open != std::string::npos) {
        size_t close = text.find('>', open + 1);
        text = text.substr(open + 1,
                           close == std::string::npos ? std::string::npos : close - open - 1);
    }
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7F || c == '<' || c == '>')
            throw EqzException(Format("Invalid e-mail address: %s", DropLineBreaks(address)));
    // "<>" is the sender of a bounce, and a name without a domain is no mailbox elsewhere.
    if (text.empty())
        throw EqzException(Format("Invalid e-mail address: %s (no address between < and >)",
                                  DropLineBreaks(address)));
    // The last "@" splits the address, so the local part may itself contain "@"; "user@" and
    // "@x.ch" fail here.
    size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == text.size())
        throw EqzException(
            Format("Invalid e-mail address: %s (not name@domain)", DropLineBreaks(address)));
    return "<" + text + ">";
}

std::vector<std::string> DelimitedStrToArray(const std::string& text) {
    return SplitAddressList(text);
}
