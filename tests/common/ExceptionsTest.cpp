#include <gtest/gtest.h>

#include "common/Exceptions.h"

namespace {

[[gnu::noinline]] void RaiseFromANamedFunction(int depth) {
    if (depth == 0) throw EqzException("raised");
    RaiseFromANamedFunction(depth - 1);
    asm volatile("");  // keeps the recursion from becoming a loop
}

// The debug log carries the call stack of a logged exception: it names functions, not only
// addresses, where the build has symbols (tests are built with them).
TEST(Exceptions, CallStackNamesTheFunctionsWhereTheBuildHasSymbols) {
    try {
        RaiseFromANamedFunction(2);
        FAIL();
    } catch (const EqzException& e) {
        const std::string& stack = e.CallStack();
        EXPECT_NE(stack.find("RaiseFromANamedFunction ("), std::string::npos) << stack;
        EXPECT_NE(stack.find("ExceptionsTest.cpp:"), std::string::npos) << stack;
        EXPECT_EQ(stack.find("EqzException::EqzException"), std::string::npos) << stack;
    }
}

}  // namespace
