/*
 * Keeps per-thread cancellation state. A scope swaps in its check and restores the previous one on
 * exit, so scopes nest; holds are counted, and any nonzero count suppresses every request.
 */
#include "common/Cancellation.h"

#include <utility>

namespace {
thread_local TCancelCheck currentCheck;
thread_local int holds = 0;
}  // namespace

TCancellationScope::TCancellationScope(TCancelCheck check)
    : previous_(std::exchange(currentCheck, std::move(check))) {}

TCancellationScope::~TCancellationScope() {
    currentCheck = std::move(previous_);
}

TCancellationHold::TCancellationHold() {
    ++holds;
}

TCancellationHold::~TCancellationHold() {
    --holds;
}

bool CancellationRequested() {
    return holds == 0 && currentCheck && currentCheck();
}

void ThrowIfCancelled() {
    if (CancellationRequested()) throw ECancelledByOperator();
}
