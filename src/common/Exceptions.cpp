#include "common/Exceptions.h"

#include <execinfo.h>

#include <fmt/format.h>

namespace {

// A raw backtrace of the raising thread: cheap, unsymbolised beyond what the binary exports.
std::string CaptureCallStack() {
    void* frames[32];
    int count = backtrace(frames, 32);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) return {};
    std::string text;
    for (int i = 2; i < count; ++i) {  // skip the capture and the constructor
        text += symbols[i];
        text += "\r\n";
    }
    free(symbols);
    return text;
}

}  // namespace

EqzException::EqzException(const std::string& message)
    : std::runtime_error(message), message_(message), callStack_(CaptureCallStack()) {}

EAssertionFailed::EAssertionFailed(const std::string& unit, const std::string& condition, int line)
    : EqzException(fmt::format("Assertion failure ({}, line {}): {}", unit, line, condition)) {}
