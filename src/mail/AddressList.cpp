/*
 * Splits e-mail address lists and formats them for mail headers. SplitAtSeparators cuts the text
 * at ',' and ';' outside quotes and angle brackets. SplitAddressList then rejoins unquoted name
 * pieces such as "Last" with the following "First <addr>", because the comma inside such a display
 * name also acts as a separator. ParseMailAddress splits one entry into display name and address,
 * and FormatAddressHeader rebuilds the list with quoted or encoded names, folding lines at 78
 * columns.
 */
#include "mail/AddressList.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "mail/MimeText.h"

namespace {

// Characters that a display name may hold only inside quotes (RFC 5322 specials).
bool NeedsQuoting(std::string_view name) {
    // '.' is in the set, so a name such as "J. Doe" is written in quotes.
    return name.find_first_of("()<>[]:;@\\,.\"") != std::string_view::npos;
}

std::string Quote(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // Backslashes and double quotes are escaped: A"B becomes "A\"B".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Unquote(std::string_view text) {
    std::string name(Trim(text));
    // Text that does not both start and end with a quote is returned trimmed and otherwise
    // unchanged.
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
    std::string out;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        // A backslash drops and keeps the character after it, unless that character is the closing
        // quote; then the backslash itself is kept.
        if (name[i] == '\\' && i + 2 < name.size()) ++i;
        out += name[i];
    }
    return out;
}

// Line breaks are dropped before splitting, so the only breaks in the header are the ones added by
// folding.
std::string WithoutLineBreaks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

}  // namespace

// Inside quotes, a backslash skips the next character, so an escaped quote does not end the quoted
// part. Example: in "\"a<b\" <x@y>", the '<' between the quotes is skipped and the index of the
// later one is returned.
size_t FindOutsideQuotes(std::string_view text, char c, size_t from) {
    bool quoted = false;
    for (size_t i = from; i < text.size(); ++i) {
        if (quoted && text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == '"')
            quoted = !quoted;
        else if (!quoted && text[i] == c)
            return i;
    }
    return std::string_view::npos;
}

namespace {

struct TListPart {
    std::string Text;
    bool AfterComma = false;  // a "," (not a ";") separates it from the part before
};

// The trimmed parts between separators outside quotes and angle brackets.
std::vector<TListPart> SplitAtSeparators(std::string_view list) {
    std::vector<TListPart> parts;
    std::string current;
    bool quoted = false, inAngle = false, afterComma = false;
    // Each part records whether a comma came before it; the separator just seen sets this flag for
    // the next part.
    auto finish = [&](bool nextAfterComma) {
        parts.push_back({Trim(current), afterComma});
        current.clear();
        afterComma = nextAfterComma;
    };
    for (size_t i = 0; i < list.size(); ++i) {
        char c = list[i];
        // An escaped character is copied together with its backslash, so Unquote can still read
        // it.
        if (quoted && c == '\\' && i + 1 < list.size()) {
            current += c;
            current += list[++i];
            continue;
        }
        // Quotes inside angle brackets do not switch quoting on or off, and brackets inside quotes
        // do not switch inAngle.
        if (c == '"' && !inAngle) quoted = !quoted;
        if (!quoted) {
            if (c == '<') inAngle = true;
            if (c == '>') inAngle = false;
            if ((c == ',' || c == ';') && !inAngle) {
                finish(c == ',');
                continue;
            }
        }
        current += c;
    }
    // The last part is always added, so a trailing separator gives an empty part, which
    // SplitAddressList skips.
    finish(false);
    return parts;
}

bool HasAngleAddress(const std::string& part) {
    return FindOutsideQuotes(part, '<') != std::string::npos;
}

// A bare word or words: no address of its own, so at most the start of a display name.
bool IsNameOnly(const std::string& part) {
    return !HasAngleAddress(part) && FindOutsideQuotes(part, '@') == std::string::npos;
}

}  // namespace

std::vector<std::string> SplitAddressList(std::string_view list) {
    std::vector<std::string> mailboxes;
    std::string pendingName;  // "Last" of "Last, First <lf@x>", waiting for its address
    for (const TListPart& part : SplitAtSeparators(list)) {
        // Example: "Doe, John <jd@x>" splits into "Doe" and "John <jd@x>"; "Doe" is held here and
        // joined back into "Doe, John <jd@x>".
        if (!pendingName.empty() && !part.AfterComma)
            break;  // a ";" ends the name without an address; refused below
        // Empty parts from doubled or trailing separators are skipped, unless a name is waiting
        // for its address.
        if (part.Text.empty()) {
            if (!pendingName.empty()) break;
            continue;
        }
        if (IsNameOnly(part.Text)) {
            // Several name pieces are joined with ", ", as in "Doe, John, Jr <a@x>".
            pendingName = pendingName.empty() ? part.Text : pendingName + ", " + part.Text;
            continue;
        }
        if (!pendingName.empty()) {
            // A bare address cannot carry a pending display name, so the name is left pending and
            // refused below.
            if (!HasAngleAddress(part.Text)) break;
            mailboxes.push_back(pendingName + ", " + part.Text);
            pendingName.clear();
            continue;
        }
        mailboxes.push_back(part.Text);
    }
    if (!pendingName.empty())
        throw EqzException(Format(
            "Invalid e-mail address list: \"%s\" is not an address; a display name with a comma "
            "is followed by its address in angle brackets (Last, First <lf@example.com>) or "
            "written in double quotes",
            pendingName));
    return mailboxes;
}

TMailAddress ParseMailAddress(std::string_view entry) {
    std::string text = Trim(entry);
    size_t open = FindOutsideQuotes(text, '<');
    // Without '<', the whole trimmed entry is the address and the display name is empty.
    if (open == std::string::npos) return {{}, text};
    // If there is no '>', everything after '<' is taken as the address.
    size_t close = text.find('>', open + 1);
    return {Unquote(text.substr(0, open)),
            Trim(text.substr(open + 1,
                             close == std::string::npos ? std::string::npos : close - open - 1))};
}

// used is the number of columns the header already takes on its first line; for "To: " it is 4.
std::string FormatAddressHeader(std::string_view list, size_t used) {
    constexpr size_t kLineLimit = 78;
    std::string out;
    size_t column = used;
    for (const std::string& entry : SplitAddressList(WithoutLineBreaks(list))) {
        TMailAddress address = ParseMailAddress(entry);
        std::string text;
        if (address.DisplayName.empty()) {
            text = address.Address;
        } else {
            const std::string& name = address.DisplayName;
            // A non-ASCII name goes through EncodeWords, a name with specials is quoted, and a
            // plain name is used as it is.
            text = !IsAsciiText(name) ? EncodeWords(name) : NeedsQuoting(name) ? Quote(name) : name;
            text += " <" + address.Address + ">";
        }
        if (!out.empty()) {
            out += ",";
            ++column;
            // Only the first line of an entry that spans lines counts in the fold check.
            size_t firstLine = std::min(text.find("\r\n"), text.size());
            // The 1 is the space that would follow the comma. Example: at column 70 after the
            // comma, a 10-character entry gives 70 + 1 + 10 = 81 > 78, so a CRLF and a space start
            // a new line at column 1.
            if (column + 1 + firstLine > kLineLimit) {
                out += "\r\n ";
                column = 1;
            } else {
                out += " ";
                ++column;
            }
        }
        out += text;
        size_t lastBreak = text.rfind("\r\n");
        // After an entry that spans lines, the column is the length of its last line.
        column =
            lastBreak == std::string::npos ? column + text.size() : text.size() - lastBreak - 2;
    }
    return out;
}
