/*
 * Tests the mail text helpers: line-broken base64, extracting an SMTP path from an address,
 * splitting recipient lists, dot-stuffing, line-end normalization, RFC 822 dates, content types by
 * extension, RFC 2047 encoded words, header assembly and multipart/mixed encoding. A fixed clock
 * makes dates and boundary strings repeatable. Two local decoders, for base64 and encoded words,
 * let round trips be checked without trusting the encoder.
 */
#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "mail/MimeText.h"
#include "mail/MultipartMixedEncoder.h"
#include "mail/SmtpClientHeader.h"

namespace {

// A clock that returns the time it was built with on every call.
class TFixedClock : public IClock {
  public:
    explicit TFixedClock(TDateTime t) : t_(t) {}
    TDateTime Now() const override { return t_; }

  private:
    TDateTime t_;
};

// Adds 6 bits for each alphabet character and emits a byte whenever 8 or more bits are pending;
// padding, CR, LF and any other character are skipped. Four characters give 24 bits and so three
// bytes.
std::string DecodeBase64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        size_t i = alphabet.find(c);
        if (i == std::string::npos) continue;
        value = (value << 6) | unsigned(i);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((value >> bits) & 0xFF);
        }
    }
    return out;
}

// Decodes "=?UTF-8?B?...?=" words (and the folding between them).
std::string DecodeEncodedWords(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (true) {
        // Each word starts with a 10-character marker. The text up to the next "?=" is decoded,
        // and anything between words, such as the folding, is dropped.
        size_t start = text.find("=?UTF-8?B?", pos);
        if (start == std::string::npos) break;
        size_t end = text.find("?=", start + 10);
        out += DecodeBase64(text.substr(start + 10, end - start - 10));
        pos = end + 2;
    }
    return out;
}

TEST(MimeText, Base64LinesOf76CharactersWithoutTrailingBreak) {
    // Empty input gives an empty string, with no padding or line break.
    EXPECT_EQ(QzMimeBase64EncodeString(""), "");
    EXPECT_EQ(QzMimeBase64EncodeString("M"), "TQ==");
    EXPECT_EQ(QzMimeBase64EncodeString("Ma"), "TWE=");
    EXPECT_EQ(QzMimeBase64EncodeString("Man"), "TWFu");
    std::string bytes57(57, '\xAB');
    // 57 bytes encode to exactly 76 characters, one full line without a trailing CRLF.
    EXPECT_EQ(QzMimeBase64EncodeString(bytes57).size(), 76u);
    std::string twoLines = QzMimeBase64EncodeString(std::string(58, 'x'));
    EXPECT_EQ(twoLines.find("\r\n"), 76u);
    // One byte more wraps at 76: CRLF, then four characters for the last byte.
    EXPECT_EQ(twoLines.size(), 76u + 2 + 4);
    // The NoCRLF variant never breaks lines, even for long input.
    EXPECT_EQ(QzMimeBase64EncodeStringNoCRLF(std::string(200, 'x')).find('\r'), std::string::npos);
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    // All 256 byte values survive the round trip.
    EXPECT_EQ(DecodeBase64(QzMimeBase64EncodeString(all)), all);
}

TEST(MimeText, MakePathKeepsTheAddressAndRefusesCommandInjection) {
    struct Case {
        const char* in;
        const char* out;
    } good[] = {{" a@b.c ", "<a@b.c>"},
                {"John Doe <john@x.org>", "<john@x.org>"},
                {"<x@y>", "<x@y>"},
                {"Broken <x@y", "<x@y>"}};
    // Surrounding spaces are trimmed, only the angle-bracket address is kept, brackets are added
    // when missing, and a missing closing bracket is tolerated.
    for (const auto& c : good) EXPECT_EQ(MakePath(c.in), c.out) << c.in;
    // Line breaks, spaces, tabs and a second '<' are refused with EqzException, so a recipient
    // cannot smuggle in another SMTP command.
    for (const char* bad : {"a@b>\r\nRCPT TO:<evil@x>", "a b@c", "x\t@y", "<a<b>"})
        EXPECT_THROW(MakePath(bad), EqzException) << bad;
}

TEST(MimeText, RecipientListsSplitOutsideQuotesAndAngleBrackets) {
    using V = std::vector<std::string>;
    struct {
        std::string list;
        V entries;
    } cases[] = {
        {"a@x; b@y;;", V{"a@x", "b@y"}},
        {"a@x, b@y", V{"a@x", "b@y"}},
        {"\"Team, Zürich\" <t@x>;b@y", V{"\"Team, Zürich\" <t@x>", "b@y"}},
        {"\"Say \\\"hi\\\", ok\" <s@x>", V{"\"Say \\\"hi\\\", ok\" <s@x>"}},
        {"Odd <a,b@x>", V{"Odd <a,b@x>"}},
        {"", V{}},
    };
    // Both ';' and ',' separate entries, but not inside quotes (including escaped quotes) or angle
    // brackets. Empty entries are dropped and entries are trimmed.
    for (const auto& c : cases) EXPECT_EQ(DelimitedStrToArray(c.list), c.entries) << c.list;
    // A '<' inside a quoted display name does not start the address.
    EXPECT_EQ(MakePath("\"a <b\" <x@y>"), "<x@y>");
}

TEST(MimeText, DotStuffingAndLineEnds) {
    // A dot at the start of any line is doubled, so a lone "." line can no longer end the message;
    // dots elsewhere stay.
    EXPECT_EQ(DotStuff(".start\r\nmid.dle\r\n.\r\n..two\r\n"),
              "..start\r\nmid.dle\r\n..\r\n...two\r\n");
    EXPECT_EQ(NormalizeLineEnds("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
}

TEST(MimeText, Rfc822DateIsGmtWhateverTheZone) {
    // 2026-12-12 21:30:05 UTC was a Saturday.
    EXPECT_EQ(QzDateTimeToRfc822Str(FromTimeT(1797111005)), "Sat, 12 Dec 2026 21:30:05 GMT");
}

TEST(MimeText, ContentTypesFromExtensions) {
    // Matching ignores case and a leading dot is optional; unknown extensions fall back to
    // octet-stream.
    EXPECT_EQ(QzGetDefaultMIMEContentTypeFromExt("TXT"), "text/plain");
    EXPECT_EQ(QzGetDefaultMIMEContentTypeFromExt(".7z"), "application/x-7z-compressed");
    EXPECT_EQ(QzGetDefaultMIMEContentTypeFromExt(".nosuchext"), "application/octet-stream");
}

TEST(MimeText, EncodedWordsRoundTripAndNeverSplitCharacters) {
    std::string text;
    // Mixes 2-byte and 3-byte UTF-8 characters so word boundaries fall in many positions.
    for (int i = 0; i < 40; ++i) text += "Zürich €";  // 2- and 3-byte sequences
    std::string encoded = EncodeUnstructuredHeaderValue(text);
    EXPECT_TRUE(IsAsciiText(encoded));
    EXPECT_EQ(DecodeEncodedWords(encoded), text);
    for (const std::string& line : SplitString(encoded, '\n')) {
        std::string word = Trim(line);
        // Each encoded word with its folding whitespace trimmed stays within the 75-character
        // limit of RFC 2047.
        EXPECT_LE(word.size(), 75u);
        std::string decoded = DecodeEncodedWords(word);
        // every word decodes to whole characters: no dangling lead byte at its end
        unsigned char last = decoded.empty() ? 0 : decoded.back();
        // A byte of 0xC0 or more at the end would be a lead byte cut from its continuation bytes.
        EXPECT_FALSE(last >= 0xC0) << word;
    }
    // CR and LF are removed from header values, so the text cannot start a new header line.
    EXPECT_EQ(EncodeUnstructuredHeaderValue("plain\r\nBcc: evil@x"), "plainBcc: evil@x");
}

TEST(MimeText, AddressHeadersEncodeOnlyDisplayNames) {
    std::string value = EncodeAddressHeaderValue("Jörg Müller <j@x.de>; plain@y.org");
    EXPECT_TRUE(IsAsciiText(value));
    // Only the display name is encoded; the addresses stay readable and the separators become ",
    // ".
    EXPECT_NE(value.find(" <j@x.de>, plain@y.org"), std::string::npos) << value;
    // Specials in an ASCII name are quoted; each name is encoded by itself.
    EXPECT_EQ(EncodeAddressHeaderValue("\"Doe, John\" <j@x>; \"Ann\" <a@x>;J. R. <r@x>"),
              "\"Doe, John\" <j@x>, Ann <a@x>, \"J. R.\" <r@x>");
    EXPECT_EQ(DecodeEncodedWords(value), "Jörg Müller");
}

TEST(SmtpClientHeader, FieldsInOrderWithAutoValuesAndNoInjection) {
    TQzSMTPClientHeader header;
    header.From = "from@x";
    header.To = "a@x;b@y";
    header.Subject = "Report\r\nBcc: victim@z";
    // Extra headers with an empty name, a name containing a space, or a blank value are all
    // dropped.
    header.Extra = {{"X-Run", "7"}, {"", "skipped"}, {"Bad Name", "skipped"}, {"X-Empty", " "}};
    auto clock = std::make_shared<TFixedClock>(FromTimeT(1797111005));
    std::string text = header.GetRawHeaderText(clock);
    auto lines = SplitString(text, '\n');
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "From: from@x\r");
    // Recipients are rewritten comma-separated, and the CR LF in the subject is removed. Every
    // header line ends with CRLF, hence the trailing "\r" after splitting on '\n'.
    EXPECT_EQ(lines[1], "To: a@x, b@y\r");
    EXPECT_EQ(lines[2], "Subject: ReportBcc: victim@z\r");
    // Message-ID and Date are filled in automatically, the date from the injected clock.
    EXPECT_TRUE(StartsWith(lines[3], "Message-ID: <")) << lines[3];
    EXPECT_NE(lines[3].find('@'), std::string::npos);
    EXPECT_EQ(lines[4], "Date: Sat, 12 Dec 2026 21:30:05 GMT\r");
    EXPECT_EQ(lines[5], "Content-Type: text/plain\r");
    EXPECT_EQ(lines[6], "MIME-Version: 1.0\r");
    // Extra headers follow the fixed ones, in the order given.
    EXPECT_EQ(lines[7], "X-Run: 7\r");
    EXPECT_EQ(text.find("skipped"), std::string::npos);
    EXPECT_EQ(text.find("X-Empty"), std::string::npos);
}

TEST(MultipartMixedEncoder, AttachmentOf57BytesIsOneLineAndPartsAreFramed) {
    auto clock = std::make_shared<TFixedClock>(EncodeDateTime({2026, 3, 4, 5, 6, 7, 89}));
    TQzMultipartMixedEncoder encoder(clock);
    // The boundary is 27 dashes followed by digits taken from the clock's time, so a fixed clock
    // gives a fixed boundary.
    EXPECT_EQ(encoder.Boundary(), std::string(27, '-') + "030426050607089");
    EXPECT_EQ(encoder.ContentType(), "multipart/mixed; boundary=\"" + encoder.Boundary() + "\"");
    // The attachment name is the last part of the path with its double quotes removed, as the
    // expected text shows.
    TQzMultiPartMixedAttachment file{"application/x-7z-compressed", "/tmp/dir/log \"x\".7z",
                                     std::string(57, 'z')};
    // The text part comes first, then one part per attachment, each opened by "--" plus the
    // boundary. Finish appends the closing boundary with its trailing "--".
    encoder.Encode(PrepareTextBody("Hello"), {file});
    encoder.Finish();
    const std::string& out = encoder.Output();
    const std::string b = encoder.Boundary();
    std::string expected = "\r\nThis is a multi-part message in MIME format.\r\n\r\n--" + b +
                           "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello\r\n--" + b +
                           "\r\nContent-Type: application/x-7z-compressed; name=\"log x.7z\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment; filename=\"log x.7z\"\r\n\r\n" +
                           QzMimeBase64EncodeString(file.Content) + "\r\n\r\n--" + b + "--\r\n";
    EXPECT_EQ(out, expected);
    // 57 bytes fill exactly one base64 line, so the attachment body is a single line.
    EXPECT_EQ(QzMimeBase64EncodeString(file.Content).size(), 76u);
}

TEST(MultipartMixedEncoder, TextBodiesNameUtf8AndEncodeWhatIsNot7Bit) {
    struct Case {
        std::string body;
        std::string type;
        std::string encoding;
    } cases[] = {
        {"plain text", "text/plain; charset=utf-8", ""},
        {"<HTML><body>x</body></HTML>", "text/plain; charset=utf-8", ""},
        {"Grüße", "text/plain; charset=utf-8", "base64"},
        {std::string(1200, 'a'), "text/plain; charset=utf-8", "base64"},
    };
    for (const auto& c : cases) {
        TQzTextBody body = PrepareTextBody(c.body);
        EXPECT_EQ(body.ContentType, c.type);
        EXPECT_EQ(body.TransferEncoding, c.encoding);
        if (!c.encoding.empty()) {
            EXPECT_EQ(DecodeBase64(body.Text), c.body);
        }
    }
}

}  // namespace
