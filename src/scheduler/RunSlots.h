#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scheduler/UniqueFd.h"
#include "scheduler/WaitAlarm.h"

// A taken run slot. The slot is free again when the object is destroyed, or when the process
// ends in any way: it is an advisory lock that the operating system drops with the process.
class TRunSlot {
  public:
    TRunSlot() = default;
    TRunSlot(TUniqueFd lock, int index) : lock_(std::move(lock)), index_(index) {}

    bool Held() const { return static_cast<bool>(lock_); }
    int Index() const { return index_; }  // from 0; -1 when no slot is held

  private:
    TUniqueFd lock_;
    int index_ = -1;
};

// One run in the queue, as people see it.
struct TRunSlotWaiter {
    std::string Text;  // what the run wrote into its ticket
    std::time_t Since = 0;
};

// At most a count of runs at once: a folder of slot files, each locked by the run that holds
// it, and a queue in which runs that find every slot taken wait in the order they arrived.
//
// The queue is a folder of ticket files named by increasing numbers, each locked by its
// waiting run. A run blocks on the lock of the nearest live ticket before its own; the run
// whose ticket has no live predecessor is first in line and alone tries the slots, woken by
// the closing of a slot file (inotify). Tickets of runs that died are skipped and removed, so
// a killed run never blocks the queue or keeps a slot. Waiting takes no processor time.
class TRunSlots {
  public:
    // Creates the folder (and its queue folder) when missing; throws EqzException naming it
    // when that fails. count >= 1. countNow, when given, tells the count configured now (0:
    // none): a change made while runs wait applies to them, and never raises their own.
    TRunSlots(std::string folder, int count, std::function<int()> countNow = {});

    int Count() const { return count_; }

    // Takes a free slot, behind every run that asked earlier and still waits. When the run
    // has to wait, waitMarker (a file, may be empty) is created and held until it stops
    // waiting (see RunWaitsForSlot), and onWait is called once. No slot within waitLimit, or
    // stop requested: leaves the queue and returns nullopt. ticketText is written into the
    // ticket, for people looking at the queue.
    std::optional<TRunSlot> Acquire(const std::string& ticketText, const std::string& waitMarker,
                                    std::chrono::steady_clock::duration waitLimit,
                                    const std::function<void()>& onWait = {},
                                    TRunSlotWaitStop* stop = nullptr) const;

    // The number of slots held now, including those above a lowered count (for displays;
    // may be stale at once).
    int Taken() const;

    // The runs that wait, first in line first.
    std::vector<TRunSlotWaiter> Waiting() const;

  private:
    int CountNow() const;

    std::string folder_;
    std::string queue_;
    int count_;
    std::function<int()> countNow_;
};

// The marker a run waiting for a slot keeps in its run folder.
std::string RunSlotWaitMarker(const std::string& runFolder);

// True while the run of runFolder waits for a slot (it holds its marker's lock). A marker
// left by a run that died reads as not waiting.
bool RunWaitsForSlot(const std::string& runFolder);
