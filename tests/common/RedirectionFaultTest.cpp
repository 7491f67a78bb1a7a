// Redirection files that would explode or nest without end are refused with a clear error
// instead of exhausting memory or the stack; reasonable nesting still expands.
#include <gtest/gtest.h>

#include "common/Redirection.h"

namespace {

TRedirectionLine Line(const std::string& alias, const std::string& value) {
    return {alias, value, alias + "=" + value};
}

std::string Message(TGenericRedirection& red, const std::string& alias) {
    try {
        return red.GetDirectory(alias);
    } catch (const ERedirectionError& e) {
        return "error: " + e.Message();
    }
}

TEST(RedirectionFaultTest, ExplodingAndEndlessAliasesAreRefused) {
    // Each level doubles eight times: 8^12 characters if followed.
    std::vector<TRedirectionLine> doubling{Line("L0", "abcdefgh")};
    for (int i = 1; i <= 12; ++i) {
        std::string ref = "%L" + std::to_string(i - 1) + "%";
        doubling.push_back(
            Line("L" + std::to_string(i), ref + ref + ref + ref + ref + ref + ref + ref));
    }
    TGenericRedirection exploding(doubling, {});
    std::string l3;
    for (int i = 0; i < 8 * 8 * 8; ++i) l3 += "abcdefgh";
    EXPECT_EQ(Message(exploding, "L3"), l3 + "/");
    EXPECT_NE(Message(exploding, "L12").find("error: Redirection: <"), std::string::npos);
    EXPECT_NE(Message(exploding, "L12").find("expands to more than 32768 characters"),
              std::string::npos);

    // A chain of 5000 aliases, each naming the next.
    std::vector<TRedirectionLine> chain;
    for (int i = 0; i < 5000; ++i)
        chain.push_back(Line("C" + std::to_string(i), "%C" + std::to_string(i + 1) + "%/x"));
    chain.push_back(Line("C5000", "/root"));
    TGenericRedirection deep(chain, {});
    EXPECT_NE(Message(deep, "C0").find("nested deeper than 64 levels"), std::string::npos)
        << Message(deep, "C0");
    EXPECT_EQ(Message(deep, "C4990"), "/root/x/x/x/x/x/x/x/x/x/x/");
}

}  // namespace
