/*
 * Provides helpers for the scheduler tests: At builds a TDateTime from calendar parts, and
 * DemoCompany returns a fixed company. TRecordingSink copies what a stateful logger reports so a
 * test can search it afterwards. TTestLogger builds a chain of common logger over exception logger
 * over stateful logger, and keeps the sink attached for as long as it lives. ReadMails turns the
 * SMTP simulator's .eml files into TReceivedMail values, unfolding headers and undoing
 * dot-stuffing and base64.
 */
#include "SchedulerTestSupport.h"

namespace scheduler_test {

TDateTime At(int year, int month, int day, int hour, int minute, int second) {
    TDateParts parts;
    parts.Year = year;
    parts.Month = month;
    parts.Day = day;
    parts.Hour = hour;
    parts.Minute = minute;
    parts.Second = second;
    return EncodeDateTime(parts);
}

TVelCompanyDef DemoCompany() {
    TVelCompanyDef company;
    company.ClNbr = 12;
    company.CoNbr = 345;
    company.CustomCompanyNumber = "ACME01";
    company.Name = "Acme Widgets";
    company.CustomClientNumber = "CL7";
    company.ClientName = "Acme Holding";
    return company;
}

void TRecordingSink::BlockEntered(const TLogState& state) {
    // The newest block in the state is the one that was just entered.
    Blocks.push_back(state.Last().Name);
}

void TRecordingSink::MessageLogged(const TLogState& state) {
    // This runs after the message is appended, so the newest block's last message is the one just
    // logged.
    const TLogMessage& message = state.Last().Messages.back();
    Messages.emplace_back(message.Kind, message.Text);
}

bool TRecordingSink::HasMessage(TLogMessageKind kind, const std::string& text) const {
    for (const auto& [k, t] : Messages)
        if (k == kind && t == text) return true;
    return false;
}

// Stateful is built first because the exception logger wraps it, and the sink is advised only
// after all three members exist.
TTestLogger::TTestLogger()
    : Stateful(CreateStatefulLogger()),
      Logger(CreateCommonLogger(CreateExceptionLogger(Stateful))),
      Sink(std::make_shared<TRecordingSink>()) {
    Stateful->Advise(Sink);
}

TTestLogger::~TTestLogger() {
    // Pairs with the Advise in the constructor, so the stateful logger stops calling the sink once
    // the test logger is gone.
    Stateful->UnAdvise(Sink);
}

}  // namespace scheduler_test

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/TextUtils.h"

namespace scheduler_test {

namespace {

// Decodes standard base64 by packing 6 bits per character. For example, "TWE=": T=19 and W=22 give
// value 1238 with 12 bits pending, which emits (1238>>4)&0xFF = 77 ('M'). E=4 then gives 79236
// with 10 bits pending, which emits (79236>>2)&0xFF = 97 ('a'). The '=' is skipped, so the result
// is "Ma".
std::string DecodeBase64(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0;
    unsigned value = 0;
    for (char c : text) {
        size_t at = kAlphabet.find(c);
        // Line breaks, '=' padding and any other character outside the alphabet are skipped, so
        // padding needs no separate handling.
        if (at == std::string::npos) continue;
        value = (value << 6) | static_cast<unsigned>(at);
        bits += 6;
        // Once eight or more bits are pending, the top eight are emitted. Older bits shift out of
        // the unsigned value and are never read again.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace

std::vector<TReceivedMail> ReadMails(const std::string& mailDir) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    // A missing folder yields an empty list rather than an error.
    if (fs::exists(mailDir))
        for (const auto& entry : fs::directory_iterator(mailDir))
            if (entry.path().extension() == ".eml") files.push_back(entry.path());
    // Sorting by path makes the order independent of how the directory listing happens to come
    // back.
    std::sort(files.begin(), files.end());
    std::vector<TReceivedMail> mails;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        // Line endings are normalised first so that the blank-line search and the header prefixes
        // work on "\n" alone.
        std::string text = ReplaceAll(all.str(), "\r\n", "\n");
        // Headers end at the first blank line. When there is none, the whole file is header and
        // the body stays empty.
        size_t split = text.find("\n\n");
        std::string head = text.substr(0, split);
        std::string body = split == std::string::npos ? "" : text.substr(split + 2);
        // Unfolds continuation lines, which start with a space or tab, so each header is on one
        // line before the prefixes are matched.
        head = ReplaceAll(ReplaceAll(head, "\n ", " "), "\n\t", " ");
        TReceivedMail mail;
        bool base64 = false;
        for (const auto& line : SplitString(head, '\n')) {
            // The offsets 16, 14 and 8 are the lengths of the prefixes being matched.
            if (StartsWith(line, "X-Sim-Mail-From:")) mail.From = Trim(line.substr(16));
            if (StartsWith(line, "X-Sim-Rcpt-To:")) {
                std::string address = Trim(line.substr(14));
                // Strips the angle brackets around an envelope address. Each Rcpt-To line adds one
                // recipient.
                if (StartsWith(address, "<") && FinishesWith(address, ">"))
                    address = address.substr(1, address.size() - 2);
                mail.Recipients.push_back(address);
            }
            if (StartsWith(line, "Subject:")) mail.Subject = Trim(line.substr(8));
            if (StartsWith(line, "Content-Transfer-Encoding:") && ContainsText(line, "base64"))
                base64 = true;
        }
        // Undoes SMTP dot-stuffing, turning a line that starts with ".." back into one starting
        // with ".".
        body = ReplaceAll(body, "\n..", "\n.");
        // The decoded text carries its own line endings, so CRLF is normalised again after
        // decoding.
        mail.Body = base64 ? ReplaceAll(DecodeBase64(body), "\r\n", "\n") : body;
        mails.push_back(std::move(mail));
    }
    return mails;
}

}  // namespace scheduler_test
