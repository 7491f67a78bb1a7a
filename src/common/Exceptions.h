#pragma once

#include <stdexcept>
#include <string>

// The common exception class: every error the system raises on purpose carries a message
// (and, where cheap to take, a call stack). The logger only accepts exceptions of this class.
class EqzException : public std::runtime_error {
  public:
    explicit EqzException(const std::string& message);
    const std::string& Message() const { return message_; }
    const std::string& CallStack() const { return callStack_; }

  private:
    std::string message_;
    std::string callStack_;
};

// A declined confirmation: logged, never shown to the operator.
class EAbortSilent : public EqzException {
  public:
    EAbortSilent() : EqzException("Operation aborted") {}
};

// A programming error: the unit and the failed condition.
class EAssertionFailed : public EqzException {
  public:
    EAssertionFailed(const std::string& unit, const std::string& condition, int line);
};

// The message of the exception in flight (call only inside a catch block): an EqzException's
// message, any other exception's what(), else "Unknown error".
std::string CurrentExceptionMessage();

#define QZ_ASSERT(unit, condition)                                            \
    do {                                                                      \
        if (!(condition)) throw EAssertionFailed(unit, #condition, __LINE__); \
    } while (false)
