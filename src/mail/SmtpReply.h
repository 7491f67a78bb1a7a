#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One complete reply of an SMTP server: the three-digit code, the text of each line after
// the code and its separator, and the whole text as it was received.
struct TSmtpReply {
    int Code = 0;
    std::vector<std::string> Lines;
    std::string RawText;
};

// Assembles replies from the bytes of a connection, however the reads split them: a line may
// arrive in several pieces and a multi-line reply ("250-...", "250 ...") over several reads.
// Bytes after a complete reply stay for the next one. Pure: no sockets, no clock.
//
// A line is ended by LF (a CR before it is dropped). Malformed input raises EqzException whose
// message is the text read so far: a line that does not start with three digits and a blank,
// a "-" or its end, a continuation line with another code than the first, a reply larger than
// the limit. An empty line raises "Emtpy response".
class TSmtpReplyReader {
  public:
    static constexpr size_t kDefaultMaxReplyBytes = 64 * 1024;

    explicit TSmtpReplyReader(size_t maxReplyBytes = kDefaultMaxReplyBytes);

    void Feed(std::string_view data);
    // The next complete reply, or nothing while more bytes are needed.
    std::optional<TSmtpReply> Next();
    // Bytes received but not yet part of a returned reply.
    size_t Pending() const { return buffer_.size(); }
    void Clear();

  private:
    std::string buffer_;
    size_t maxReplyBytes_;
};
