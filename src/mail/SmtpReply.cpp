/*
 * Parses SMTP replies out of a growing byte buffer. Feed appends bytes, and Next scans from the
 * start of the buffer on every call. Next removes bytes only once a final line (one without "-")
 * has been parsed, so a partial reply is scanned again after more bytes arrive.
 */
#include "mail/SmtpReply.h"

#include "common/Exceptions.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

TSmtpReplyReader::TSmtpReplyReader(size_t maxReplyBytes) : maxReplyBytes_(maxReplyBytes) {}

void TSmtpReplyReader::Feed(std::string_view data) {
    buffer_.append(data);
}

void TSmtpReplyReader::Clear() {
    buffer_.clear();
}

std::optional<TSmtpReply> TSmtpReplyReader::Next() {
    TSmtpReply reply;
    size_t pos = 0;
    while (true) {
        size_t end = buffer_.find('\n', pos);
        if (end == std::string::npos) {
            // With no LF yet, the limit bounds how much unterminated text is kept before raising.
            if (buffer_.size() > maxReplyBytes_)
                throw EqzException("SMTP reply too long: " + buffer_.substr(0, 200));
            return std::nullopt;
        }
        // end + 1 counts every byte of the reply so far, so a 70000-byte reply made of short lines
        // still exceeds the 64 KiB default.
        if (end + 1 > maxReplyBytes_)
            throw EqzException("SMTP reply too long: " + buffer_.substr(0, 200));
        std::string_view line(buffer_.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string textSoFar = buffer_.substr(0, end + 1);
        if (line.empty()) throw EqzException("Emtpy response");
        // The first digit must be 1 to 5.
        if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]) ||
            line[0] < '1' || line[0] > '5')
            throw EqzException(textSoFar);
        // For example, "250" gives 2*100 + 5*10 + 0 = 250.
        int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        bool more = false;
        // A bare "250" is a final line with no text.
        if (line.size() > 3) {
            if (line[3] == '-')
                more = true;
            else if (line[3] != ' ')
                throw EqzException(textSoFar);
        }
        if (reply.Lines.empty())
            reply.Code = code;
        else if (code != reply.Code)
            throw EqzException(textSoFar);
        // "250-SIZE 1000" stores "SIZE 1000", while "250" and "250 " both store an empty line.
        reply.Lines.emplace_back(line.size() > 4 ? line.substr(4) : std::string_view());
        pos = end + 1;
        if (!more) {
            // RawText keeps the CR LF endings, and any bytes after this reply stay in the buffer
            // for the next call.
            reply.RawText = buffer_.substr(0, pos);
            buffer_.erase(0, pos);
            return reply;
        }
    }
}
