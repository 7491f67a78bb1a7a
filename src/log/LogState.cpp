/*
 * Implements the logger's block stack and the lookups that writers and the log view make in it.
 * AddBlock pushes a named block with no context or messages, and Last returns the top block.
 * RemoveTopBlock and Last assert that the stack is not empty, so callers check IsValid first.
 * FindContextItem walks every block from the top down. ExtractUniqueContextItem turns a conflict
 * it finds into an assertion, while MakePrefixedMessage ignores the conflict and uses the value
 * found before it.
 */
#include "log/LogState.h"

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace {
// The unit name that the stack operations below pass to QZ_ASSERT.
const char* const kUnit = "zqdLoggerImpl";
}

std::string KindAsStr(TLogMessageKind kind) {
    switch (kind) {
        case lmException:
            return "Exception";
        case lmError:
            return "Error";
        case lmWarning:
            return "Warning";
        case lmEvent:
            return "Event";
        case lmDebug:
            return "Debug";
    }
    // Reached only by a value outside the five enumerators, such as a kind cast from the integer
    // 7.
    return "Unknown";
}

std::string TLogBlockContextItem::RenderAsString() const {
    return Name + " = " + Value;
}

std::string TLogMessage::RenderAsString() const {
    std::string result = KindAsStr(Kind) + ": " + Text + "\r\n" + Details;
    // Without a call stack the rendering ends right after Details, with no trailing separator.
    if (!CallStack.empty()) result += "\n\r" + CallStack;
    return result;
}

void TLogState::AddBlock(const std::string& name) {
    blocks_.push_back(TLogBlock{name, {}, {}});
}

void TLogState::RemoveTopBlock() {
    QZ_ASSERT(kUnit, IsValid());
    blocks_.pop_back();
}

TLogBlock& TLogState::Last() {
    QZ_ASSERT(kUnit, IsValid());
    return blocks_.back();
}

const TLogBlock& TLogState::Last() const {
    QZ_ASSERT(kUnit, IsValid());
    return blocks_.back();
}

std::unique_ptr<TLogState> TLogState::Clone() const {
    // The copy constructor copies the vector by value, with every block's context and messages, so
    // the clone stays as it was after the logger's stack changes.
    return std::make_unique<TLogState>(*this);
}

namespace {

// Searches from the top block down and from each block's last item to its first; the last
// match found is the one nearest the root. `conflict` tells whether two matches differed.
std::string FindContextItem(const TLogState& state, const std::string& name, bool& conflict) {
    conflict = false;
    bool found = false;
    std::string result;
    const auto& blocks = state.Blocks();
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        for (auto item = block->Context.rbegin(); item != block->Context.rend(); ++item) {
            if (item->Name != name) continue;
            // Values are compared after trimming, so "A" and "A " match. Example: the top block
            // has X=2 and the root has X=1. The 2 is stored first, the root's 1 differs, so the
            // search stops with result 2 and conflict set.
            if (found && Trim(item->Value) != Trim(result)) {
                conflict = true;
                return result;
            }
            result = item->Value;
            found = true;
        }
    }
    return result;
}

}  // namespace

std::string ExtractUniqueContextItem(const TLogState& state, const std::string& name) {
    bool conflict = false;
    std::string result = FindContextItem(state, name, conflict);
    QZ_ASSERT("common", !conflict);
    return result;
}

std::string MakePrefixedMessage(const TLogState& state, const std::string& name) {
    bool conflict = false;
    std::string prefix = FindContextItem(state, name, conflict);
    std::string text;
    // Only the top block's messages count, so messages held in lower blocks leave the text empty.
    if (state.IsValid() && !state.Last().Messages.empty()) text = state.Last().Messages.back().Text;
    // A missing or blank prefix such as "  " gives the text alone, without ": ".
    if (Trim(prefix).empty()) return text;
    return prefix + ": " + text;
}
