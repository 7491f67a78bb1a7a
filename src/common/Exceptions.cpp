#include "common/Exceptions.h"

#include <execinfo.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#if defined(VELMORA_HAVE_LIBBACKTRACE)
#include <backtrace.h>
#include <cxxabi.h>
#endif

#include <fmt/format.h>

namespace {

#if defined(VELMORA_HAVE_LIBBACKTRACE)
// Function names, files and lines from the program's own debug information, when it has any.
backtrace_state* SymbolState() {
    static backtrace_state* state = backtrace_create_state(
        nullptr, 1, [](void*, const char*, int) {}, nullptr);
    return state;
}

std::string Demangled(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && plain != nullptr ? plain : name;
    std::free(plain);
    return text;
}

// One line per frame: "function (file:line)", or what backtrace_symbols knows when the build
// has no symbols for it.
std::string SymbolizedFrame(uintptr_t pc, const char* fallback) {
    std::string line;
    backtrace_state* state = SymbolState();
    if (state != nullptr)
        backtrace_pcinfo(
            state, pc,
            [](void* data, uintptr_t, const char* file, int lineNo, const char* function) {
                if (function == nullptr) return 0;
                auto& out = *static_cast<std::string*>(data);
                if (!out.empty()) out += " <- ";  // an inlined call inside the frame
                out += Demangled(function);
                if (file != nullptr) out += fmt::format(" ({}:{})", file, lineNo);
                return 0;
            },
            [](void*, const char*, int) {}, &line);
    return line.empty() ? fallback : line;
}
#else
std::string SymbolizedFrame(uintptr_t, const char* fallback) {
    return fallback;
}
#endif

// A backtrace of the raising thread, with function names where the build has symbols. It
// starts at the function that raised: the frames up to the constructor's are left out, found
// by the return address into the constructor rather than counted (a sanitized build adds a
// frame of its own around backtrace).
[[gnu::noinline]] std::string CaptureCallStack() {
    void* const intoConstructor = __builtin_return_address(0);
    void* frames[32];
    int count = backtrace(frames, 32);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) return {};
    int first = 2;  // the capture and the constructor, when the address is not found
    for (int i = 0; i < count && i < 8; ++i)
        if (frames[i] == intoConstructor) {
            first = i + 1;
            break;
        }
    std::string text;
    for (int i = first; i < count; ++i) {
        // A return address points after the call; one byte back lies inside it.
        text += SymbolizedFrame(reinterpret_cast<uintptr_t>(frames[i]) - 1, symbols[i]);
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

std::string CurrentExceptionMessage() {
    try {
        throw;
    } catch (const EqzException& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}
