#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/DateTime.h"

// The header fields of one message. Values are rendered safely: line breaks are dropped and
// non-ASCII text is written as RFC 2047 encoded words.
class TQzSMTPClientHeader {
  public:
    TQzSMTPClientHeader();

    std::string From, Sender, To, Cc, Bcc, ReplyTo, Subject;
    std::string MessageId = "AUTO";  // "AUTO" (any case): a new identifier at rendering
    std::string References, Comments;
    std::string Date = "NOW";  // "NOW" (any case): the current time at rendering
    std::string ContentType = "text/plain";
    std::string ContentTransferEncoding;
    std::string MimeVersion = "1.0";
    std::string Priority, DispositionNotificationTo;
    // Further "name: value" fields; pairs with an empty name or value are left out, and so are
    // names that are not valid field names.
    std::vector<std::pair<std::string, std::string>> Extra;

    // The fields as CR LF terminated lines. clock: "now" for the "NOW" date (system clock
    // when empty).
    std::string GetRawHeaderText(const IClockPtr& clock = nullptr) const;
};
