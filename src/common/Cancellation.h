#pragma once

#include <functional>

#include "common/Exceptions.h"

// The operator pressed Cancel and the work stopped where that was safe. Silent like any
// declined question.
class ECancelledByOperator : public EAbortSilent {};

// Whether the work on this thread is to stop. Whoever runs stoppable work (the window's worker)
// installs one for the life of a scope; every request checks it before sending and while it
// waits for its answer, so a read stops within a second.
using TCancelCheck = std::function<bool()>;

class TCancellationScope {
  public:
    explicit TCancellationScope(TCancelCheck check);
    ~TCancellationScope();
    TCancellationScope(const TCancellationScope&) = delete;
    TCancellationScope& operator=(const TCancellationScope&) = delete;

  private:
    TCancelCheck previous_;
};

// What runs in this scope on this thread is finished, never stopped halfway: a request that
// changes something on a server (the server may act on half of it).
class TCancellationHold {
  public:
    TCancellationHold();
    ~TCancellationHold();
    TCancellationHold(const TCancellationHold&) = delete;
    TCancellationHold& operator=(const TCancellationHold&) = delete;
};

// True when the work on this thread is to stop now.
bool CancellationRequested();
// Raises ECancelledByOperator when CancellationRequested().
void ThrowIfCancelled();
