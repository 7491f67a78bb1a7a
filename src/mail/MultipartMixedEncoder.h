#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/DateTime.h"

// A text body ready to be sent: its content type (with the charset), its transfer encoding
// (empty for plain 7-bit text) and the encoded text.
struct TQzTextBody {
    std::string ContentType;
    std::string TransferEncoding;
    std::string Text;
};
// "text/plain" naming UTF-8, whatever the body holds (a body with "<html" in it stays text);
// 7-bit text with lines of at most 998 characters goes as it is, anything else in Base64.
TQzTextBody PrepareTextBody(const std::string& body);

// One attachment: content type, file name (the folder part is not sent) and content.
struct TQzMultiPartMixedAttachment {
    std::string ContentType;
    std::string FileName;
    std::string Content;
};
using TQzMultiPartMixedAttachments = std::vector<TQzMultiPartMixedAttachment>;

// An attachment read from a file; the content type comes from the extension. Raises
// "Cannot read attachment %s: %s" when the file cannot be read.
TQzMultiPartMixedAttachment AttachmentFromFile(const std::string& fileName);

// Builds a multipart/mixed body: the text as the first (inline) part, then the attachments
// in Base64.
class TQzMultipartMixedEncoder {
  public:
    // The boundary: 27 hyphens and the current time as "mmddyyhhnnsszzz".
    explicit TQzMultipartMixedEncoder(const IClockPtr& clock = nullptr);

    const std::string& Boundary() const { return boundary_; }
    // "multipart/mixed; boundary=\"<boundary>\"".
    std::string ContentType() const;

    // Replaces the output with the parts of body and attachments (without the closing line).
    void Encode(const TQzTextBody& body, const TQzMultiPartMixedAttachments& attachments);
    // Appends the closing "\r\n--<boundary>--\r\n".
    void Finish();
    const std::string& Output() const { return output_; }

  private:
    void StartPart();

    std::string boundary_;
    std::string output_;
};
