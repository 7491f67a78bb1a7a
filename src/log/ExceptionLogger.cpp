#include <exception>
#include <typeinfo>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "log/LoggerCore.h"

namespace {

const char* const kUnit = "zqdLogger";
const size_t kMaxDetails = 99999;

// Every line break as CR LF.
std::string NormalizeLineBreaks(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            result += "\r\n";
        } else if (c == '\n') {
            result += "\r\n";
        } else {
            result += c;
        }
    }
    return result;
}

// Each line break (CR LF, CR or LF) becomes one blank, so lines read as one sentence.
std::string RemoveCRLF(const std::string& text) {
    std::string result = ReplaceAll(text, "\r\n", " ");
    for (char& c : result)
        if (c == '\r' || c == '\n') c = ' ';
    return result;
}

struct TExceptionText {
    std::string Message;
    std::string CallStack;
};

// The message and call stack of the exception in flight. Exceptions of the common class carry
// both; other standard exceptions give their what(); anything else a fixed text.
TExceptionText DescribeException(const std::exception_ptr& current) {
    try {
        std::rethrow_exception(current);
    } catch (const EqzException& e) {
        return {e.Message(), e.CallStack()};
    } catch (const std::exception& e) {
        return {e.what(), {}};
    } catch (...) {
        return {"Unknown exception", {}};
    }
}

class TExceptionLoggerImpl : public IExceptionLogger {
  public:
    explicit TExceptionLoggerImpl(ILoggerPtr logger) : logger_(std::move(logger)) {
        logger_->LogMessage(lmDebug, "Exception logger created", {}, {});
    }
    ~TExceptionLoggerImpl() override {
        logger_->LogMessage(lmDebug, "Destroying exception logger", {}, {});
    }

    void LogEntry(const std::string& blockName) override {
        lastLogged_ = nullptr;
        logger_->LogEntry(blockName);
    }
    void LogExit() override { logger_->LogExit(); }
    void LogContextItem(const std::string& name, const std::string& value) override {
        lastLogged_ = nullptr;
        logger_->LogContextItem(name, value);
    }
    void LogMessage(TLogMessageKind kind, const std::string& text, const std::string& callStack,
                    const std::string& details) override {
        logger_->LogMessage(kind, text, callStack, details);
    }

    [[noreturn]] void PassthroughException() override {
        std::exception_ptr current = CurrentException();
        LogOnce(current);
        std::rethrow_exception(current);
    }

    void StopException() override {
        LogOnce(CurrentException());
        lastLogged_ = nullptr;
    }

    [[noreturn]] void PassthroughExceptionAndLogMessage(TLogMessageKind kind,
                                                        const std::string& text,
                                                        const std::string& details) override {
        std::exception_ptr current = CurrentException();
        LogOnce(current);
        LogMessage(kind, text, {}, details);
        std::rethrow_exception(current);
    }

    void StopExceptionAndLogMessage(TLogMessageKind kind, const std::string& text,
                                    const std::string& details) override {
        StopException();
        LogMessage(kind, text, {}, details);
    }

  private:
    static std::exception_ptr CurrentException() {
        std::exception_ptr current = std::current_exception();
        QZ_ASSERT(kUnit, current != nullptr);
        return current;
    }

    // The identity of the exception object stands for its raise address: a rethrown exception
    // is the same object, a new one is not. Holding the pointer keeps the object alive, so a
    // later exception can never reuse its address.
    void LogOnce(const std::exception_ptr& current) {
        if (current == lastLogged_) return;
        DoLogException(DescribeException(current));
        lastLogged_ = current;
    }

    void DoLogException(const TExceptionText& exception) {
        std::string message = NormalizeLineBreaks(exception.Message);
        std::string text = message;
        std::string details;
        size_t gap = message.find("\r\n\r\n");
        if (gap != std::string::npos) {
            text = message.substr(0, gap);
            details = message.substr(gap + 4, kMaxDetails);
        }
        logger_->LogMessage(lmException, RemoveCRLF(text), exception.CallStack, details);
    }

    ILoggerPtr logger_;
    std::exception_ptr lastLogged_;
};

}  // namespace

IExceptionLoggerPtr CreateExceptionLogger(const ILoggerPtr& logger) {
    return std::make_shared<TExceptionLoggerImpl>(logger);
}
