#pragma once

#include <memory>
#include <string>
#include <vector>

#include "log/Logger.h"

// The text form of a message kind: its name without the "lm" prefix.
std::string KindAsStr(TLogMessageKind kind);

struct TLogBlockContextItem {
    std::string Name;
    std::string Value;

    std::string RenderAsString() const;  // Name = Value
};

struct TLogMessage {
    TLogMessageKind Kind = lmEvent;
    std::string Text;       // one-line summary
    std::string Details;    // free text, may span lines
    std::string CallStack;  // exceptions only

    // "Kind: Text" CR LF Details, then LF CR and the call stack when there is one.
    std::string RenderAsString() const;
};

struct TLogBlock {
    std::string Name;
    std::vector<TLogBlockContextItem> Context;
    std::vector<TLogMessage> Messages;  // logged while this block was the top block
};

// The stack of open blocks, oldest (the root) first.
class TLogState {
  public:
    void AddBlock(const std::string& name);
    void RemoveTopBlock();
    TLogBlock& Last();
    const TLogBlock& Last() const;
    bool IsValid() const { return !blocks_.empty(); }
    const std::vector<TLogBlock>& Blocks() const { return blocks_; }
    // A deep copy that outlives the notification it was taken in.
    std::unique_ptr<TLogState> Clone() const;

  private:
    std::vector<TLogBlock> blocks_;
};

// The value of the context item `name` nearest the root. Two matches that differ after
// trimming are a programming error (EAssertionFailed of unit "common").
std::string ExtractUniqueContextItem(const TLogState& state, const std::string& name);

// The value of context item `name`, ": " and the last message's text; just the text when the
// item is missing or blank. A conflict between values keeps the value found before it.
std::string MakePrefixedMessage(const TLogState& state, const std::string& name);
