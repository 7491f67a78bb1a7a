/*
 * Sends one mail through an SMTP server: it checks the addresses, connects, greets, upgrades to
 * TLS when offered, authenticates, then sends MAIL, RCPT and DATA and quits. The public entry
 * points build the message text with TQzSMTPClientHeader and the MIME helpers, then hand it to
 * DoSendMail. Capability flags are reset on each connect and after STARTTLS and filled in by EHLO
 * replies, which Auth reads to pick a mechanism. Every command goes through SendSecret and
 * GetResponse, which trace it, send it and read one reply, raising when its code is not among
 * those expected.
 */
#include "mail/SmtpClient.h"

#include <algorithm>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "mail/AddressList.h"
#include "mail/MimeText.h"
#include "mail/MultipartMixedEncoder.h"
#include "mail/SmtpClientHeader.h"

namespace {

bool CodeExpected(int code, std::initializer_list<int> expected) {
    return std::find(expected.begin(), expected.end(), code) != expected.end();
}

}  // namespace

TQzSMTPClient::TQzSMTPClient(const std::string& host, int authType, const std::string& password,
                             const std::string& userName, int port)
    : host_(host), port_(port), authType_(authType), password_(password), userName_(userName) {}

// A client destroyed in mid-session closes its socket.
TQzSMTPClient::~TQzSMTPClient() {
    if (connected_) Disconnect();
}

void TQzSMTPClient::TraceText(bool outgoing, std::string_view text) {
    // Tracing is optional; with no callback set nothing is reported.
    if (trace_) trace_(outgoing, text);
}

void TQzSMTPClient::SendQuickMessage(const std::string& from, const std::string& to,
                                     const std::string& body, const std::string& subject) {
    TQzTextBody text = PrepareTextBody(body);
    TQzSMTPClientHeader header;
    header.From = from;
    header.To = to;
    header.Subject = subject;
    header.ContentType = text.ContentType;
    header.ContentTransferEncoding = text.TransferEncoding;
    // The header, one empty line and the body make up the message; the recipients come from the
    // same To text the header shows.
    std::string data = header.GetRawHeaderText(clock_) + "\r\n" + text.Text;
    DoSendMail(from, DelimitedStrToArray(to), data);
}

void TQzSMTPClient::SendQuickAttach(const std::string& from, const std::string& to,
                                    const std::string& attachmentFileName, const std::string& body,
                                    const std::string& subject) {
    TQzMultiPartMixedAttachments attachments{AttachmentFromFile(attachmentFileName)};
    TQzSMTPClientHeader header;
    header.From = from;
    header.To = to;
    header.Subject = subject;
    TQzMultipartMixedEncoder encoder(clock_);
    encoder.Encode(PrepareTextBody(body), attachments);
    // The content type carries the encoder's boundary; the body is complete once Finish has added
    // the closing delimiter.
    header.ContentType = encoder.ContentType();
    encoder.Finish();
    std::string data = header.GetRawHeaderText(clock_) + "\r\n" + encoder.Output();
    DoSendMail(from, DelimitedStrToArray(to), data);
}

void TQzSMTPClient::DoSendMail(const std::string& from, const std::vector<std::string>& recipients,
                               const std::string& data) {
    // An empty reverse path means a bounce; a report must name who sent it.
    if (Trim(from).empty() || Trim(ParseMailAddress(from).Address).empty())
        throw EqzException("The sender (From) address is empty");
    // Every address is checked before the server hears of any.
    MakePath(from);
    for (const std::string& recipient : recipients) MakePath(recipient);
    Connect();
    try {
        // With automatic authentication an EHLO failure is final, since the mechanism choice needs
        // the capability list; other modes fall back to HELO when the failure came from the
        // server's reply and the connection is still open.
        if (authType_ == qzsatAuto) {
            Ehlo();
        } else {
            // EHLO tells whether the server offers STARTTLS; servers that do not know it get
            // the plain greeting.
            try {
                Ehlo();
            } catch (const EqzException&) {
                if (!connected_) throw;
                Helo();
            }
        }
        // After HELO no capabilities are known, so STARTTLS is not tried and the session stays as
        // it is.
        if (!Encrypted() && startTlsOffered_) StartTls();
        // Authentication is skipped for qzsatNone or when no user name is set.
        if (authType_ != qzsatNone && !userName_.empty()) Auth();
        MailFrom(from);
        RcptTo(recipients);
        Data(data);
        Quit();
    } catch (...) {
        Disconnect();
        throw;
    }
    Disconnect();
}

void TQzSMTPClient::Connect() {
    if (connected_) throw EqzException("SMTP component already connected");
    try {
        socket_.Connect(host_, port_, timeoutMs_);
        connected_ = true;
        // ByPort means TLS from the start only on port 465; other ports rely on STARTTLS.
        bool tlsOnConnect = security_.TlsOnConnect == TQzSMTPSecurity::TTlsOnConnect::ByPort
                                ? port_ == 465
                                : security_.TlsOnConnect == TQzSMTPSecurity::TTlsOnConnect::Yes;
        if (tlsOnConnect) socket_.StartTls(security_.ExtraCaFile);
        // Bytes left from an earlier session must not be read as this server's greeting.
        reader_.Clear();
        GetResponse({220});
        // Capabilities are reset after the greeting and filled in again by the next EHLO.
        offeredMechanisms_ = 0;
        startTlsOffered_ = false;
        ehloAnswered_ = false;
    } catch (...) {
        Disconnect();
        throw;
    }
}

std::string TQzSMTPClient::GreetingName() const {
    // Servers refuse a bare host name; the address literal of this end always serves.
    std::string name = QzGetFullyQualifiedHostName();
    return name.empty() ? socket_.LocalAddressLiteral() : name;
}

void TQzSMTPClient::Helo() {
    SendCmd("HELO " + GreetingName(), {250});
}

void TQzSMTPClient::Ehlo() {
    std::string reply = SendCmd("EHLO " + GreetingName(), {250});
    ehloAnswered_ = true;
    ReadCapabilities(reply);
}

void TQzSMTPClient::StartTls() {
    // Anything already buffered after the 220 reply arrived before encryption; it is rejected
    // rather than handled as a TLS-protected reply.
    SendCmd("STARTTLS", {220});
    if (reader_.Pending() != 0)  // bytes sent before the handshake would be trusted unseen
        throw EqzException("The SMTP server sent data after its STARTTLS reply");
    socket_.StartTls(security_.ExtraCaFile);
    // The capabilities seen before TLS are discarded and asked for again over the encrypted
    // channel.
    offeredMechanisms_ = 0;
    startTlsOffered_ = false;
    Ehlo();
}

void TQzSMTPClient::ReadCapabilities(const std::string& ehloReply) {
    offeredMechanisms_ = 0;
    startTlsOffered_ = false;
    for (const std::string& rawLine : SplitString(UpperCase(ehloReply), '\n')) {
        std::string line = Trim(rawLine);
        // substr(4) skips the reply code and its "-" or blank; shorter lines carry no keyword.
        if (line.size() < 4) continue;
        std::string rest = line.substr(4);
        if (Trim(rest) == "STARTTLS") startTlsOffered_ = true;
        if (rest.size() < 5 ||
            (rest.compare(0, 5, "AUTH ") != 0 && rest.compare(0, 5, "AUTH=") != 0))
            continue;
        // "250-AUTH=LOGIN PLAIN" gives rest "AUTH=LOGIN PLAIN"; after its first five characters
        // this leaves "LOGIN PLAIN", which sets the LOGIN and PLAIN bits.
        for (const std::string& word : SplitString(ReplaceAll(rest.substr(5), "=", " "), ' ')) {
            if (word == "PLAIN") offeredMechanisms_ |= qzsmPlain;
            if (word == "LOGIN") offeredMechanisms_ |= qzsmLogin;
            if (word == "CRAM-MD5") offeredMechanisms_ |= qzsmCramMD5;
            if (word == "CRAM-SHA1") offeredMechanisms_ |= qzsmCramSHA1;
        }
    }
}

void TQzSMTPClient::Auth() {
    int type = authType_;
    if (type == qzsatAuto) {
        // Preference runs PLAIN, LOGIN, CRAM-MD5, then CRAM-SHA1; with none offered Auth returns
        // without authenticating.
        type = (offeredMechanisms_ & qzsmPlain)      ? qzsatPlain
               : (offeredMechanisms_ & qzsmLogin)    ? qzsatLogin
               : (offeredMechanisms_ & qzsmCramMD5)  ? qzsatCramMD5
               : (offeredMechanisms_ & qzsmCramSHA1) ? qzsatCramSHA1
                                                     : qzsatNone;
    }
    if (type == qzsatNone) return;
    if (type == qzsatCramMD5) throw EqzException("CRAM-MD5 Authentication is not supported yet!");
    if (type == qzsatCramSHA1) throw EqzException("CRAM-SHA1 Authentication is not supported yet!");
    if (type != qzsatPlain && type != qzsatLogin)
        throw EqzException(Format("Unknown SMTP authentication type %d", type));
    if (userName_.empty()) throw EqzException("UserName is empty");
    if (password_.empty()) throw EqzException("Password is empty");
    // Without TLS the password is sent only to a loopback peer, and only when that is explicitly
    // allowed.
    if (!Encrypted() && !(security_.AllowCleartextAuthOnLoopback && socket_.PeerIsLoopback()))
        throw EqzException(
            Format("The SMTP server %s offers no encrypted connection; the password is not sent in "
                   "the clear",
                   socket_.PeerName()));
    if (type == qzsatPlain) {
        // SASL PLAIN sends authorization identity, authentication identity and password separated
        // by NUL bytes; both identities are the user name here.
        std::string credentials = userName_ + '\0' + userName_ + '\0' + password_;
        // SendSecret puts the masked text into the trace, so the credentials never reach it.
        SendSecret("AUTH PLAIN " + QzMimeBase64EncodeStringNoCRLF(credentials), "AUTH PLAIN ****",
                   {235});
    } else {
        SendCmd("AUTH LOGIN", {334});
        SendSecret(QzMimeBase64EncodeStringNoCRLF(userName_), "****", {334});
        SendSecret(QzMimeBase64EncodeStringNoCRLF(password_), "****", {235});
    }
}

void TQzSMTPClient::MailFrom(const std::string& from) {
    SendCmd("MAIL From:" + MakePath(from), {250});
}

void TQzSMTPClient::RcptTo(const std::vector<std::string>& recipients) {
    if (recipients.empty()) throw EqzException("RcptName list is empty");
    // A server may answer 250 or 251 for an accepted recipient; any other code stops the send at
    // that recipient.
    for (const std::string& recipient : recipients)
        SendCmd("RCPT To:" + MakePath(recipient), {250, 251});
}

void TQzSMTPClient::Data(const std::string& data) {
    SendCmd("DATA", {354});
    std::string text = DotStuff(NormalizeLineEnds(data));
    // The terminating "." must start a line of its own, so a final CR LF is added when missing.
    // For example, "Hi" becomes "Hi\r\n.\r\n", 7 bytes.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
    text += ".\r\n";
    // The trace shows only the size, not the message text.
    SendSecret(text, Format("<message data, %d bytes>", static_cast<int>(text.size())), {250});
}

void TQzSMTPClient::Quit() {
    SendCmd("QUIT", {221});
    Disconnect();
}

void TQzSMTPClient::Disconnect() {
    socket_.Close();
    reader_.Clear();
    connected_ = false;
}

std::string TQzSMTPClient::SendCmd(const std::string& command,
                                   std::initializer_list<int> expectedCodes) {
    return SendSecret(command, command, expectedCodes);
}

std::string TQzSMTPClient::SendSecret(const std::string& command, const std::string& shown,
                                      std::initializer_list<int> expectedCodes) {
    if (!connected_) throw EqzException("SMTP component is not connected");
    std::string line = command;
    // Text that already ends with CR LF, such as DATA content, gets no second one.
    if (!FinishesWith(line, "\r\n", true)) line += "\r\n";
    TraceText(true, shown);
    socket_.SendAll(line);
    return GetResponse(expectedCodes);
}

std::string TQzSMTPClient::GetResponse(std::initializer_list<int> expectedCodes) {
    char buffer[512];
    while (true) {
        // The reader yields a reply only once a complete reply, multi-line ones included, has been
        // fed; until then up to 512 more bytes are read and fed to it.
        if (std::optional<TSmtpReply> reply = reader_.Next()) {
            TraceText(false, reply->RawText);
            // The reply is traced before its code is checked, so a refused command still shows the
            // server's answer; the exception carries that raw text.
            if (!CodeExpected(reply->Code, expectedCodes)) throw EqzException(reply->RawText);
            return reply->RawText;
        }
        size_t n = socket_.Receive(buffer, sizeof(buffer));
        // A read of zero bytes means the server closed the connection before a complete reply.
        if (n == 0) throw EqzException("Connection close gracefully!");
        reader_.Feed(std::string_view(buffer, n));
    }
}
