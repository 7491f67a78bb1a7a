/*
 * Turns a text body and file attachments into a multipart/mixed MIME body, plus the helpers the
 * parts need. PrepareTextBody picks the text part's transfer encoding; AttachmentFromFile reads a
 * file whole into memory. The encoder's boundary is fixed in its constructor; Encode rebuilds the
 * output from scratch, then Finish appends the closing delimiter, so a caller reads ContentType
 * and Output after calling both in that order. Non-ASCII file names are written with encoded words
 * for the name parameter and RFC 2231 percent-encoding for filename.
 */
#include "mail/MultipartMixedEncoder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "mail/MimeText.h"

namespace {

// Counts characters since the last CR or LF; a run beyond 998 needs Base64, since a mail line may
// hold at most 998 characters before its CR LF.
bool HasLongLines(const std::string& text) {
    size_t run = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n')
            run = 0;
        else if (++run > 998)
            return true;
    }
    return false;
}

// A file name fit for a quoted parameter: no line breaks, quotes or backslashes.
std::string SafeFileName(const std::string& path) {
    // Only the last path component is kept; bytes of 0x80 and above pass, so a UTF-8 name stays
    // non-ASCII and takes the encoded branch in Encode.
    std::string name = std::filesystem::path(path).filename().string();
    std::string out;
    for (unsigned char c : name)
        if (c >= ' ' && c != '"' && c != '\\' && c != 0x7F) out += static_cast<char>(c);
    return out;
}

std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Letters, digits, ".", "-" and "_" pass; any other byte becomes "%" and two uppercase hex
    // digits, so a space gives "%20" and the byte 0xC3 gives "%C3".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

TQzTextBody PrepareTextBody(const std::string& body) {
    TQzTextBody result;
    // Plain text always: the body holds names from outside (a company's), and "<html" among
    // them must not turn a report into a page.
    result.ContentType = "text/plain; charset=utf-8";
    // The ASCII and line-length checks run on the normalized text, and Base64 also encodes the
    // normalized text, so the body always has CR LF line ends.
    std::string text = NormalizeLineEnds(body);
    if (IsAsciiText(text) && !HasLongLines(text)) {
        result.Text = text;
    } else {
        result.TransferEncoding = "base64";
        result.Text = QzMimeBase64EncodeString(text);
    }
    return result;
}

TQzMultiPartMixedAttachment AttachmentFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        // errno is copied at once, before any further call can overwrite it.
        int error = errno;
        throw EqzException(Format("Cannot read attachment %s: %s", fileName, std::strerror(error)));
    }
    std::ostringstream content;
    content << in.rdbuf();
    TQzMultiPartMixedAttachment attachment;
    attachment.ContentType =
        QzGetDefaultMIMEContentTypeFromExt(std::filesystem::path(fileName).extension().string());
    // The full path is stored; SafeFileName drops the folders only when the part is written.
    attachment.FileName = fileName;
    attachment.Content = content.str();
    return attachment;
}

TQzMultipartMixedEncoder::TQzMultipartMixedEncoder(const IClockPtr& clock) {
    // Without a clock the current time is used. For example, 5 March 2026 14:07:09.042 gives 27
    // hyphens followed by "030526140709042".
    TDateParts p = DecodeDateTime(clock ? clock->Now() : Now());
    boundary_ =
        std::string(27, '-') + Format("%.2d%.2d%.2d%.2d%.2d%.2d%.3d", p.Month, p.Day, p.Year % 100,
                                      p.Hour, p.Minute, p.Second, p.Millisecond);
}

std::string TQzMultipartMixedEncoder::ContentType() const {
    return "multipart/mixed; boundary=\"" + boundary_ + "\"";
}

void TQzMultipartMixedEncoder::StartPart() {
    // The first part gets the preamble text; every later part gets a CR LF first so its delimiter
    // starts on a line of its own.
    if (output_.empty())
        output_ += "\r\nThis is a multi-part message in MIME format.\r\n\r\n";
    else
        output_ += "\r\n";
    output_ += "--" + boundary_ + "\r\n";
}

void TQzMultipartMixedEncoder::Encode(const TQzTextBody& body,
                                      const TQzMultiPartMixedAttachments& attachments) {
    // Clearing output_ before StartPart makes the preamble appear again, so a second call replaces
    // the body rather than adding to it.
    output_.clear();
    StartPart();
    output_ += Format("Content-Type: %s\r\n", body.ContentType);
    if (!body.TransferEncoding.empty())
        output_ += Format("Content-Transfer-Encoding: %s\r\n", body.TransferEncoding);
    output_ += "\r\n" + body.Text;
    for (const auto& attachment : attachments) {
        StartPart();
        std::string name = SafeFileName(attachment.FileName);
        std::string type = Trim(attachment.ContentType);
        // An empty, non-ASCII or multi-line type falls back to application/octet-stream, so the
        // type cannot break the header.
        if (type.empty() || !IsAsciiText(type) || type.find_first_of("\r\n") != std::string::npos)
            type = "application/octet-stream";
        if (IsAsciiText(name)) {
            output_ += Format("Content-Type: %s; name=\"%s\"\r\n", type, name);
            output_ += "Content-Transfer-Encoding: base64\r\n";
            output_ += Format("Content-Disposition: attachment; filename=\"%s\"\r\n", name);
        } else {
            output_ += Format("Content-Type: %s; name=\"%s\"\r\n", type,
                              ReplaceAll(EncodeWords(name), "\r\n ", " "));
            output_ += "Content-Transfer-Encoding: base64\r\n";
            output_ += Format("Content-Disposition: attachment; filename*=UTF-8''%s\r\n",
                              PercentEncode(name));
        }
        // Attachments are always Base64 whatever their type, and the trailing CR LF ends the last
        // line of the encoded content.
        output_ += "\r\n" + QzMimeBase64EncodeString(attachment.Content) + "\r\n";
    }
}

void TQzMultipartMixedEncoder::Finish() {
    output_ += "\r\n--" + boundary_ + "--\r\n";
}
