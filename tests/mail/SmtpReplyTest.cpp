/*
 * Tests TSmtpReplyReader, which buffers the bytes given to Feed. Each call to Next returns one
 * complete reply, returns nothing while a reply is still incomplete, or throws on malformed or
 * oversized input. ReadAll feeds text in pieces and drains the reader after each piece, so results
 * must not depend on where the bytes are split.
 */
#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "mail/SmtpReply.h"

namespace {

// Feeds the text in pieces cut at the given positions and collects the replies.
std::vector<TSmtpReply> ReadAll(const std::string& text, const std::vector<size_t>& cuts) {
    // Default construction uses the reader's built-in size limit.
    TSmtpReplyReader reader;
    std::vector<TSmtpReply> replies;
    size_t from = 0;
    auto drain = [&] {
        while (auto reply = reader.Next()) replies.push_back(*reply);
    };
    // cuts must be ascending and no larger than the text length, or cut - from wraps around. The
    // reader is drained after each piece, so replies finished mid-stream are collected in order.
    for (size_t cut : cuts) {
        reader.Feed(text.substr(from, cut - from));
        drain();
        from = cut;
    }
    reader.Feed(text.substr(from));
    drain();
    return replies;
}

TEST(SmtpReplyReader, MultiLineReplySplitAtEveryPositionIsReadWhole) {
    const std::string text =
        "250-mail.example greets you\r\n250-AUTH=LOGIN\r\n250-STARTTLS\r\n250 8BITMIME\r\n";
    for (size_t a = 0; a <= text.size(); ++a) {
        // Two cuts, the second 0, 7, 14, … bytes after the first, split the text inside codes,
        // separators and CRLF pairs. The result must always be one reply whose Lines omit the code
        // and separator.
        for (size_t b = a; b <= text.size(); b += 7) {
            auto replies = ReadAll(text, {a, b});
            ASSERT_EQ(replies.size(), 1u) << "cuts " << a << "," << b;
            EXPECT_EQ(replies[0].Code, 250);
            EXPECT_EQ(replies[0].RawText, text);
            EXPECT_EQ(replies[0].Lines,
                      (std::vector<std::string>{"mail.example greets you", "AUTH=LOGIN", "STARTTLS",
                                                "8BITMIME"}));
        }
    }
}

TEST(SmtpReplyReader, PipelinedRepliesAndBareLineFeedsAndCodeOnlyLines) {
    // The cuts give the pieces "250", " OK\r\n354\n" and "221-bye\n221 now\r\n". A bare LF ends a
    // line. "354" with no text gives one empty line.
    auto replies = ReadAll("250 OK\r\n354\n221-bye\n221 now\r\n", {3, 12});
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].Code, 250);
    EXPECT_EQ(replies[1].Code, 354);
    EXPECT_EQ(replies[1].Lines, std::vector<std::string>{""});
    EXPECT_EQ(replies[2].Code, 221);
    EXPECT_EQ(replies[2].Lines.size(), 2u);
}

TEST(SmtpReplyReader, IncompleteReplyWaitsForMoreBytes) {
    TSmtpReplyReader reader;
    reader.Feed("250-first\r\n250 sec");
    // Without a final line end the reply is held back. Once the reply is read, Pending() is 0.
    EXPECT_FALSE(reader.Next().has_value());
    reader.Feed("ond\r\n");
    auto reply = reader.Next();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->Lines.back(), "second");
    EXPECT_EQ(reader.Pending(), 0u);
}

TEST(SmtpReplyReader, MalformedInputRaisesWithTheTextRead) {
    struct Case {
        const char* input;
        const char* message;
    } cases[] = {
        {"\r\n", "Emtpy response"},
        {"hello\r\n", "hello\r\n"},
        {"25\r\n", "25\r\n"},
        {"250x\r\n", "250x\r\n"},
        {"650 out of range\r\n", "650 out of range\r\n"},
        {"250-one\r\n451 two\r\n", "250-one\r\n451 two\r\n"},
    };
    for (const Case& c : cases) {
        TSmtpReplyReader reader;
        reader.Feed(c.input);
        try {
            reader.Next();
            ADD_FAILURE() << "no error for " << c.input;
        } catch (const EqzException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// Each line is 106 bytes, so 20 of them (2120 bytes) pass the 1024 limit without the reply ever
// ending. A single line of 2004 bytes with no line end must also throw.
TEST(SmtpReplyReader, EndlessReplyIsCutAtTheLimit) {
    TSmtpReplyReader reader(1024);
    std::string line = "250-" + std::string(100, 'x') + "\r\n";
    EXPECT_THROW(
        {
            for (int i = 0; i < 20; ++i) {
                reader.Feed(line);
                reader.Next();
            }
        },
        EqzException);
    TSmtpReplyReader noLineEnd(1024);
    noLineEnd.Feed("250 " + std::string(2000, 'y'));
    EXPECT_THROW(noLineEnd.Next(), EqzException);
}

}  // namespace
