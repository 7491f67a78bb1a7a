// Run slots in one process: waiting runs take slots in the order they arrived, never more
// than the count at once; a run that gave up or died leaves no trace in the queue; the
// configuration values and their refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "scheduler/RunSlotPolicy.h"
#include "scheduler/RunSlots.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

using namespace std::chrono_literals;

std::vector<std::string> QueueEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "queue"))
        names.push_back(entry.path().filename().string());
    return names;
}

// Runs that arrive one after the other while every slot is taken get their slots in arrival
// order, and never more than the count of them work at once. Locks are per open file, so
// threads of one process compete like processes.
TEST(RunSlots, WaitingRunsTakeSlotsInArrivalOrderWithinTheCount) {
    for (int count : {1, 2}) {
        SCOPED_TRACE("slots " + std::to_string(count));
        TempDir temp;
        TRunSlots slots(temp.Path().string(), count);
        std::vector<TRunSlot> held;
        for (int i = 0; i < count; ++i) held.push_back(*slots.Acquire("holder", "", 1h));

        const int runs = 6;
        std::mutex mutex;
        std::condition_variable changed;
        int queued = 0;
        std::vector<int> order;
        std::atomic<int> working{0}, peak{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < runs; ++i) {
            threads.emplace_back([&, i] {
                auto slot = slots.Acquire("run " + std::to_string(i), "", 1h, [&] {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++queued;
                    changed.notify_all();
                });
                ASSERT_TRUE(slot && slot->Held());
                int now = ++working;
                for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    order.push_back(i);
                }
                std::this_thread::sleep_for(20ms);
                --working;
            });
            // The next run arrives only once this one stands in the queue.
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return queued == i + 1; });
        }
        held.clear();
        for (auto& thread : threads) thread.join();

        // With one slot a run records its start before the next can take the slot; with more,
        // two runs that work side by side may record theirs in either order.
        ASSERT_EQ(order.size(), size_t(runs));
        if (count == 1) {
            for (int i = 0; i < runs; ++i) EXPECT_EQ(order[i], i);
        }
        EXPECT_LE(peak.load(), count);
        EXPECT_TRUE(QueueEntries(temp.Path()).empty());
    }
}

// A waiting run is visible through its marker while it waits; one that gives up leaves the
// queue and drops its marker, and the slot goes to the next run as if it had never been.
TEST(RunSlots, ARunThatGivesUpLeavesNoTrace) {
    TempDir temp;
    fs::path runFolder = temp.Path() / "run";
    fs::create_directories(runFolder);
    TRunSlots slots((temp.Path() / "slots").string(), 1);
    auto holder = slots.Acquire("holder", "", 1h);
    ASSERT_TRUE(holder);
    EXPECT_EQ(slots.Taken(), 1);

    bool visible = false;
    auto none = slots.Acquire("late", RunSlotWaitMarker(runFolder.string()), 100ms,
                              [&] { visible = RunWaitsForSlot(runFolder.string()); });
    EXPECT_FALSE(none);
    EXPECT_TRUE(visible) << "seen as waiting while it waited";
    EXPECT_FALSE(RunWaitsForSlot(runFolder.string()));
    EXPECT_FALSE(fs::exists(RunSlotWaitMarker(runFolder.string())));
    EXPECT_TRUE(QueueEntries(temp.Path() / "slots").empty());

    *holder = TRunSlot();
    EXPECT_EQ(slots.Taken(), 0);
    auto next = slots.Acquire("next", "", 1h);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Index(), 0);
}

// What a killed run leaves behind: a ticket nobody holds (it died in the queue) and a marker
// nobody holds. Neither blocks the next run nor reads as waiting; the dead ticket is removed.
TEST(RunSlots, LeftoversOfAKilledRunDoNotBlockOrShowAsWaiting) {
    TempDir temp;
    fs::path folder = temp.Path() / "slots";
    TRunSlots slots(folder.string(), 1);
    testing_support::WriteFileText(folder / "queue" / "00000000000000000007", "4242 dead\n");
    fs::path runFolder = temp.Path() / "run";
    fs::create_directories(runFolder);
    testing_support::WriteFileText(RunSlotWaitMarker(runFolder.string()), "");
    EXPECT_FALSE(RunWaitsForSlot(runFolder.string()));

    bool waited = false;
    auto slot = slots.Acquire("alive", "", 1h, [&] { waited = true; });
    ASSERT_TRUE(slot);
    EXPECT_FALSE(waited);
    EXPECT_TRUE(QueueEntries(folder).empty());
}

// A stop (the process got SIGTERM) ends the wait at once wherever the run stands: blocked
// behind another run, or first in line watching the slots. It leaves no ticket and no marker.
TEST(RunSlots, AStopEndsTheWaitBehindOthersAndFirstInLine) {
    for (bool behindAnother : {false, true}) {
        SCOPED_TRACE(behindAnother ? "behind another run" : "first in line");
        TempDir temp;
        fs::path runFolder = temp.Path() / "run";
        fs::create_directories(runFolder);
        TRunSlots slots((temp.Path() / "slots").string(), 1);
        auto holder = slots.Acquire("holder", "", 1h);
        ASSERT_TRUE(holder);
        std::mutex mutex;
        std::condition_variable changed;
        int queued = 0;
        auto noteQueued = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            ++queued;
            changed.notify_all();
        };
        TRunSlotWaitStop earlierStop;
        std::thread earlier;
        if (behindAnother) {
            earlier =
                std::thread([&] { slots.Acquire("earlier", "", 1h, noteQueued, &earlierStop); });
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return queued == 1; });
        }
        TRunSlotWaitStop stop;
        std::optional<TRunSlot> got = TRunSlot();
        std::thread waiter([&] {
            got = slots.Acquire("stopped", RunSlotWaitMarker(runFolder.string()), 1h, noteQueued,
                                &stop);
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return queued == (behindAnother ? 2 : 1); });
        }
        stop.Request();
        waiter.join();
        EXPECT_FALSE(got);
        EXPECT_TRUE(stop.Requested());
        EXPECT_FALSE(fs::exists(RunSlotWaitMarker(runFolder.string())));
        if (behindAnother) {
            earlierStop.Request();
            earlier.join();
        }
        EXPECT_TRUE(QueueEntries(temp.Path() / "slots").empty());
    }
}

// RunSlots lowered while runs wait: a waiting run starts only when fewer runs than the new
// count hold slots, those holding slots above it included; a raised count does not lift the
// count the run started with.
TEST(RunSlots, ACountChangedWhileRunsWaitNeverExceedsTheSmaller) {
    TempDir temp;
    std::atomic<int> configured{3};
    TRunSlots before(temp.Path().string(), 3);
    std::vector<TRunSlot> held;
    for (int i = 0; i < 3; ++i) held.push_back(*before.Acquire("holder", "", 1h));
    TRunSlots waiting(temp.Path().string(), 3, [&] { return configured.load(); });

    configured = 1;
    held.erase(held.begin());  // 2 held, above the new count of 1
    EXPECT_FALSE(waiting.Acquire("lowered", "", 200ms));
    held.erase(held.begin());  // 1 held: still the new count
    EXPECT_FALSE(waiting.Acquire("lowered", "", 200ms));
    held.clear();
    auto one = waiting.Acquire("lowered", "", 1h);
    ASSERT_TRUE(one);
    EXPECT_FALSE(waiting.Acquire("second", "", 200ms)) << "only one under the new count";

    configured = 8;  // raised: the run keeps the count it started with, 3
    auto two = waiting.Acquire("raised", "", 1h);
    auto three = waiting.Acquire("raised", "", 1h);
    ASSERT_TRUE(two && three);
    EXPECT_FALSE(waiting.Acquire("raised", "", 200ms));
    EXPECT_EQ(waiting.Taken(), 3);
}

// People see the queue: who waits, in arrival order.
TEST(RunSlots, TheQueueListsWaitingRunsInArrivalOrder) {
    TempDir temp;
    TRunSlots slots(temp.Path().string(), 1);
    auto holder = slots.Acquire("holder", "", 1h);
    std::mutex mutex;
    std::condition_variable changed;
    int queued = 0;
    std::vector<TRunSlotWaiter> seen;
    TRunSlotWaitStop stops[3];
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            slots.Acquire(
                "run " + std::to_string(i), "", 1h,
                [&] {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++queued;
                    changed.notify_all();
                },
                &stops[i]);
        });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return queued == i + 1; });
    }
    seen = slots.Waiting();
    for (auto& stop : stops) stop.Request();
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].Text, "run " + std::to_string(i));
        EXPECT_GT(seen[i].Since, 0);
    }
    EXPECT_TRUE(slots.Waiting().empty());
}

TEST(RunSlotPolicy, ReadsTheConfigurationValuesAndRefusesBadOnes) {
    struct TCase {
        std::string slots, wait;
        int expectedSlots;
        long long expectedWait;
        std::string error;  // a part of the message; empty: no error
    };
    const int byDefault = DefaultRunSlotCount();
    const TCase cases[] = {
        {"", "", byDefault, 7200, ""},
        {" 4 ", "90", 4, 90, ""},
        {"10000", "31622400", 10000, 31622400, ""},
        {"0", "", 0, 7200, ""},
        {"-1", "", byDefault, 7200, "Invalid RunSlots value \"-1\" in app.conf"},
        {"four", "", byDefault, 7200, "Invalid RunSlots value \"four\""},
        {"10001", "", byDefault, 7200, "to 10000 is expected"},
        {"", "-5", byDefault, 7200, "Invalid RunSlotWaitSeconds value \"-5\""},
        {"", "1.5", byDefault, 7200, "Invalid RunSlotWaitSeconds value \"1.5\""},
        {"", "2h", byDefault, 7200, "Invalid RunSlotWaitSeconds value \"2h\""},
    };
    EXPECT_GE(byDefault, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slots + " / " + c.wait);
        TRunSlotPolicy policy = RunSlotPolicyFor("/tasks", c.slots, c.wait, "app.conf");
        // No slots at all only when asked for; a bad value never lifts the bound.
        EXPECT_EQ(policy.Folder, c.expectedSlots == 0 ? "" : "/tasks/.run-slots");
        if (c.error.empty()) {
            EXPECT_EQ(policy.Error, "");
            EXPECT_EQ(policy.Slots, c.expectedSlots);
            EXPECT_EQ(policy.WaitLimit.count(), c.expectedWait);
        } else {
            EXPECT_NE(policy.Error.find(c.error), std::string::npos) << policy.Error;
        }
    }
}

}  // namespace
