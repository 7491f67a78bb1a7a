/*
 * Tests the core logger: a stateful logger holding a stack of named blocks, each with messages and
 * context items, that notifies advised sinks after every change. An exception logger above it
 * records the exception being handled (StopException, PassthroughException) and logs each
 * exception object once, whichever handler sees it first. The tests also cover how an exception's
 * message is split into text and details, how foreign and unknown exceptions are logged, what
 * happens when a sink throws, subscription rules, root-block teardown, and the TLogState helpers
 * for cloning and context lookup. A recording sink turns each notification into a string so the
 * order of events can be compared exactly.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Exceptions.h"
#include "log/LoggerCore.h"

namespace {

// Records every event as a line: the event, the top block and what was added.
class TRecordingSink : public TLoggerEventSink {
  public:
    // One line per notification, in order, as "enter", "leave", "item" or "message" plus its text.
    std::vector<std::string> Events;
    std::vector<TLogMessage> Messages;
    // Reading s.Last() during the notification gives the block that received the message.
    std::vector<std::string> MessageBlocks;  // the top block at each message

    // Called after the new block is pushed, so Last() is the new block; BlockLeaving is called
    // before it is popped.
    void BlockEntered(const TLogState& s) override { Events.push_back("enter " + s.Last().Name); }
    void BlockLeaving(const TLogState& s) override { Events.push_back("leave " + s.Last().Name); }
    void ContextItemLogged(const TLogState& s) override {
        Events.push_back("item " + s.Last().Context.back().RenderAsString());
    }
    void MessageLogged(const TLogState& s) override {
        Messages.push_back(s.Last().Messages.back());
        MessageBlocks.push_back(s.Last().Name);
        Events.push_back("message " + s.Last().Messages.back().Text);
    }
    // Filters the recorded messages by kind, keeping their order.
    std::vector<TLogMessage> OfKind(TLogMessageKind kind) const {
        std::vector<TLogMessage> result;
        for (const auto& m : Messages)
            if (m.Kind == kind) result.push_back(m);
        return result;
    }
};

class TThrowingSink : public TLoggerEventSink {
  public:
    // Throws on every message to test how the logger copes with a failing sink.
    void MessageLogged(const TLogState&) override { throw std::runtime_error("sink failed"); }
};

struct TChain {
    IStatefulLoggerPtr Stateful = CreateStatefulLogger("Test application");
    std::shared_ptr<TRecordingSink> Sink = std::make_shared<TRecordingSink>();
    ICommonLoggerPtr Logger;
    TChain() {
        // Advised before the exception logger is created, so its "Exception logger created"
        // message is the first one recorded.
        Stateful->Advise(Sink);
        Logger = CreateCommonLogger(CreateExceptionLogger(Stateful));
    }
    ~TChain() { Stateful->UnAdvise(Sink); }
};

TEST(LoggerCore, ExceptionPassingThreeHandlersIsLoggedOnceInTheInnermostBlock) {
    TChain chain;
    auto& log = *chain.Logger;
    // Each level opens a block and, in its handler, passes the exception on, so one exception
    // crosses three handlers as it unwinds.
    auto level = [&](const std::string& name, auto&& body) {
        TLogBlockScope block(log, name);
        try {
            body();
        } catch (...) {
            log.PassthroughException();
        }
    };
    EXPECT_THROW(level("outer",
                       [&] {
                           level("middle",
                                 [&] { level("inner", [] { throw EqzException("Disk full"); }); });
                       }),
                 EqzException);
    auto exceptions = chain.Sink->OfKind(lmException);
    // Logged once despite three passthroughs: the logger recognizes the same exception object.
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].Text, "Disk full");
    EXPECT_FALSE(exceptions[0].CallStack.empty());
    // The exception is logged while "inner" is still the top block, so the message belongs to the
    // innermost block.
    EXPECT_EQ(chain.Sink->MessageBlocks.back(), "inner");
    // Every block scope closed during unwinding; only the root remains.
    EXPECT_EQ(chain.Stateful->State().Blocks().size(), 1u);  // every block was closed
}

TEST(LoggerCore, StopExceptionForgetsSoANewExceptionFromTheSamePlaceIsLoggedToo) {
    TChain chain;
    auto raise = [] { throw EqzException("Timeout"); };
    for (int i = 0; i < 2; ++i) {
        try {
            raise();
        } catch (...) {
            // StopException forgets the handled exception, so the next throw is logged as new.
            chain.Logger->StopException();
        }
    }
    EXPECT_EQ(chain.Sink->OfKind(lmException).size(), 2u);
}

TEST(LoggerCore, ANewExceptionWithoutStopIsStillANewObject) {
    // Two distinct exceptions passed through the same handler: each is its own object.
    TChain chain;
    for (int i = 0; i < 2; ++i) {
        try {
            try {
                throw EqzException("again");
            } catch (...) {
                // Passed on and then swallowed by the outer catch with no StopException, yet the
                // next iteration's exception is a new object and is logged again.
                chain.Logger->PassthroughException();
            }
        } catch (const EqzException&) {
        }
    }
    EXPECT_EQ(chain.Sink->OfKind(lmException).size(), 2u);
}

// Text is every line up to the first blank line, joined with spaces; details are what follows that
// blank line. A lone CR counts as a line break, and details are rewritten with CRLF: "cr
// only\r\rrest\rmore" gives "cr only" and "rest\r\nmore".
TEST(LoggerCore, ExceptionMessageSplitsIntoTextAndDetails) {
    struct {
        std::string message, text, details;
    } cases[] = {
        {"first\nsecond\n\nthird", "first second", "third"},
        {"one line", "one line", ""},
        {"a\r\n\r\nb\r\n\r\nc", "a", "b\r\n\r\nc"},
        {"cr only\r\rrest\rmore", "cr only", "rest\r\nmore"},
        {"trailing\n", "trailing ", ""},
    };
    for (const auto& c : cases) {
        TChain chain;
        try {
            throw EqzException(c.message);
        } catch (...) {
            chain.Logger->StopException();
        }
        auto exceptions = chain.Sink->OfKind(lmException);
        ASSERT_EQ(exceptions.size(), 1u) << c.message;
        EXPECT_EQ(exceptions[0].Text, c.text) << c.message;
        EXPECT_EQ(exceptions[0].Details, c.details) << c.message;
    }
}

TEST(LoggerCore, PassthroughAndWarnLogsBothAndRethrowsTheSameObject) {
    TChain chain;
    const EqzException* raised = nullptr;
    const EqzException* caught = nullptr;
    try {
        try {
            throw EqzException("Bad data");
        } catch (const EqzException& e) {
            raised = &e;
            chain.Logger->PassthroughExceptionAndWarnFmt("Skipped %d rows", 3);
        }
    } catch (const EqzException& e) {
        caught = &e;
    }
    // The exception passed on is the very object thrown, not a copy.
    EXPECT_EQ(raised, caught);
    // Message 0 is the debug notice the exception logger writes when created.
    ASSERT_EQ(chain.Sink->Messages.size(), 3u);  // debug "created", exception, warning
    EXPECT_EQ(chain.Sink->Messages[1].Kind, lmException);
    EXPECT_EQ(chain.Sink->Messages[2].Kind, lmWarning);
    EXPECT_EQ(chain.Sink->Messages[2].Text, "Skipped 3 rows");
}

TEST(LoggerCore, ForeignExceptionsAreLoggedNotRejected) {
    TChain chain;
    try {
        throw std::out_of_range("index 7 out of range");
    } catch (...) {
        chain.Logger->StopException();
    }
    try {
        throw 42;
    } catch (...) {
        chain.Logger->StopException();
    }
    auto exceptions = chain.Sink->OfKind(lmException);
    ASSERT_EQ(exceptions.size(), 2u);
    // A standard exception is logged with what(); any other thrown value gets a fixed text.
    EXPECT_EQ(exceptions[0].Text, "index 7 out of range");
    EXPECT_EQ(exceptions[1].Text, "Unknown exception");
}

TEST(LoggerCore, ExceptionOperationsOutsideAHandlerAreProgrammingErrors) {
    TChain chain;
    // Both calls need an exception being handled; outside a catch block they fail an assertion.
    EXPECT_THROW(chain.Logger->StopException(), EAssertionFailed);
    EXPECT_THROW(chain.Logger->PassthroughException(), EAssertionFailed);
}

TEST(LoggerCore, AFailingSinkEndsThePassButNeverTheCaller) {
    auto logger = CreateStatefulLogger("root");
    auto before = std::make_shared<TRecordingSink>();
    auto failing = std::make_shared<TThrowingSink>();
    auto after = std::make_shared<TRecordingSink>();
    logger->Advise(before);
    logger->Advise(failing);
    logger->Advise(after);
    // The failing sink's exception is caught inside the logger: sinks are called in Advise order,
    // the pass ends at the failure, and the sink after it misses this message.
    EXPECT_NO_THROW(logger->LogMessage(lmEvent, "lost for the last sink", {}, {}));
    // The next event is a new pass, so every sink, including the one after the failing sink, gets
    // it.
    logger->LogEntry("next");
    EXPECT_EQ(before->Events,
              (std::vector<std::string>{"message lost for the last sink", "enter next"}));
    EXPECT_EQ(after->Events, (std::vector<std::string>{"enter next"}));
    for (const auto& s : std::vector<ILoggerEventSinkPtr>{before, failing, after})
        logger->UnAdvise(s);
}

TEST(LoggerCore, SubscriptionsAreUniqueAndNullIsIgnored) {
    auto logger = CreateStatefulLogger("root");
    auto sink = std::make_shared<TRecordingSink>();
    logger->Advise(sink);
    // A second Advise of the same sink is ignored, and so is a null sink: the item is recorded
    // once.
    logger->Advise(sink);
    logger->Advise(nullptr);
    logger->LogContextItem("Task Id", "{X}");
    EXPECT_EQ(sink->Events, (std::vector<std::string>{"item Task Id = {X}"}));
    logger->UnAdvise(sink);
    logger->LogContextItem("Task Id", "{Y}");
    EXPECT_EQ(sink->Events.size(), 1u);
}

TEST(LoggerCore, BlocksNestAndTheRootIsOnlyLeftAtDestruction) {
    auto sink = std::make_shared<TRecordingSink>();
    {
        auto stateful = CreateStatefulLogger("Velmora application");
        stateful->Advise(sink);
        auto logger = CreateCommonLogger(CreateExceptionLogger(stateful));
        logger->LogEntry("Load");
        logger->LogContextItem("Component", "Velmora connection");
        logger->LogExit();
        // The extra LogExit has no root block to leave; the root stays open and takes the next
        // message.
        logger->LogExit();  // unbalanced: must not leave the root
        logger->LogEvent("still logged");
        EXPECT_EQ(stateful->State().Blocks().size(), 1u);
        EXPECT_EQ(stateful->State().Last().Messages.back().Text, "still logged");
    }
    // At destruction the exception logger logs its goodbye first; the root block is left last.
    EXPECT_EQ(sink->Events,
              (std::vector<std::string>{
                  "message Exception logger created", "enter Load",
                  "item Component = Velmora connection", "leave Load", "message still logged",
                  "message Destroying exception logger", "leave Velmora application"}));
}

TEST(LoggerCore, RenderAsString) {
    struct {
        TLogMessage message;
        std::string expected;
    } cases[] = {
        {{lmEvent, "Done", "", ""}, "Event: Done\r\n"},
        {{lmWarning, "Odd", "two\r\nlines", ""}, "Warning: Odd\r\ntwo\r\nlines"},
        {{lmException, "Boom", "why", "at f()"}, "Exception: Boom\r\nwhy\n\rat f()"},
        {{lmDebug, "d", "", ""}, "Debug: d\r\n"},
        {{lmError, "e", "", ""}, "Error: e\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message.RenderAsString(), c.expected);
    // A context item renders as "name = value", with the value unchanged.
    EXPECT_EQ((TLogBlockContextItem{"Pr", "1/2/2026 (run #1)"}).RenderAsString(),
              "Pr = 1/2/2026 (run #1)");
}

TEST(LoggerCore, CloneIsADeepCopy) {
    TLogState state;
    state.AddBlock("root");
    state.Last().Context.push_back({"Employee Code", "17"});
    // Clone copies every block and item, so later changes to the source leave the copy as it was.
    auto copy = state.Clone();
    state.Last().Context[0].Value = "changed";
    state.AddBlock("child");
    ASSERT_EQ(copy->Blocks().size(), 1u);
    EXPECT_EQ(copy->Last().Context[0].Value, "17");
    TLogState empty;
    // Last() on a state with no blocks is an assertion failure, not undefined access.
    EXPECT_THROW(empty.Last(), EAssertionFailed);
}

TEST(LoggerCore, ContextLookupTakesTheValueNearestTheRoot) {
    TLogState state;
    state.AddBlock("root");
    state.Last().Context.push_back({"Component", "Velmora connection"});
    state.AddBlock("call");
    state.Last().Context.push_back({"Component", " Velmora connection "});
    state.Last().Messages.push_back({lmError, "Login failed", "", ""});
    // Values that differ only by surrounding spaces count as one value, so the lookup returns the
    // root's copy.
    EXPECT_EQ(ExtractUniqueContextItem(state, "Component"), "Velmora connection");
    // MakePrefixedMessage puts the found value and a colon in front of the top block's last
    // message.
    EXPECT_EQ(MakePrefixedMessage(state, "Component"), "Velmora connection: Login failed");
    // A missing tag gives an empty value and leaves the message without a prefix.
    EXPECT_EQ(ExtractUniqueContextItem(state, "Employee Code"), "");
    EXPECT_EQ(MakePrefixedMessage(state, "Employee Code"), "Login failed");

    state.Last().Context.push_back({"Component", "TimeWorks connection"});
    // Two different values for one tag break uniqueness, so ExtractUniqueContextItem fails an
    // assertion.
    EXPECT_THROW(ExtractUniqueContextItem(state, "Component"), EAssertionFailed);
    // The conflict is swallowed; the value found before it (nearest the top) is kept.
    EXPECT_EQ(MakePrefixedMessage(state, "Component"), "TimeWorks connection: Login failed");

    TLogState blank;
    blank.AddBlock("root");
    blank.Last().Context.push_back({"Component", "  "});
    blank.Last().Messages.push_back({lmEvent, "Hi", "", ""});
    // A value that is only spaces counts as absent, so no prefix is added.
    EXPECT_EQ(MakePrefixedMessage(blank, "Component"), "Hi");
}

}  // namespace
