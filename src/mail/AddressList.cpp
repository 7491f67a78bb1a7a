#include "mail/AddressList.h"

#include "common/TextUtils.h"
#include "mail/MimeText.h"

namespace {

// Characters that a display name may hold only inside quotes (RFC 5322 specials).
bool NeedsQuoting(std::string_view name) {
    return name.find_first_of("()<>[]:;@\\,.\"") != std::string_view::npos;
}

std::string Quote(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Unquote(std::string_view text) {
    std::string name(Trim(text));
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
    std::string out;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == '\\' && i + 2 < name.size()) ++i;
        out += name[i];
    }
    return out;
}

std::string WithoutLineBreaks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

}  // namespace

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

std::vector<std::string> SplitAddressList(std::string_view list) {
    std::vector<std::string> entries;
    std::string current;
    bool quoted = false, inAngle = false;
    auto finish = [&] {
        std::string entry = Trim(current);
        if (!entry.empty()) entries.push_back(entry);
        current.clear();
    };
    for (size_t i = 0; i < list.size(); ++i) {
        char c = list[i];
        if (quoted && c == '\\' && i + 1 < list.size()) {
            current += c;
            current += list[++i];
            continue;
        }
        if (c == '"' && !inAngle) quoted = !quoted;
        if (!quoted) {
            if (c == '<') inAngle = true;
            if (c == '>') inAngle = false;
            if ((c == ',' || c == ';') && !inAngle) {
                finish();
                continue;
            }
        }
        current += c;
    }
    finish();
    return entries;
}

TMailAddress ParseMailAddress(std::string_view entry) {
    std::string text = Trim(entry);
    size_t open = FindOutsideQuotes(text, '<');
    if (open == std::string::npos) return {{}, text};
    size_t close = text.find('>', open + 1);
    return {Unquote(text.substr(0, open)),
            Trim(text.substr(open + 1,
                             close == std::string::npos ? std::string::npos : close - open - 1))};
}

std::string FormatAddressHeader(std::string_view list) {
    std::string out;
    for (const std::string& entry : SplitAddressList(WithoutLineBreaks(list))) {
        TMailAddress address = ParseMailAddress(entry);
        if (!out.empty()) out += ", ";
        if (address.DisplayName.empty()) {
            out += address.Address;
            continue;
        }
        const std::string& name = address.DisplayName;
        out += !IsAsciiText(name) ? EncodeWords(name) : NeedsQuoting(name) ? Quote(name) : name;
        out += " <" + address.Address + ">";
    }
    return out;
}
