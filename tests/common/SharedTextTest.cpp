#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/SharedText.h"

TEST(SharedTextTest, ReadsAndComparesLikeTheStringItWasMadeFrom) {
    const std::string texts[] = {"", "A", " padded ", "a text longer than any inline buffer"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TSharedText shared(text);
        EXPECT_EQ(shared.str(), text);
        EXPECT_EQ(shared.size(), text.size());
        EXPECT_EQ(shared.empty(), text.empty());
        EXPECT_STREQ(shared.c_str(), text.c_str());
        EXPECT_EQ(shared.Hash(), std::hash<std::string_view>()(text));
        // Made apart, equal by their text; different texts never equal.
        EXPECT_EQ(shared, TSharedText(text));
        EXPECT_EQ(shared, text);
        EXPECT_EQ(shared, text.c_str());
        EXPECT_NE(shared, TSharedText(text + "x"));
        EXPECT_EQ(fmt::format("<{}>", shared), "<" + text + ">");
        EXPECT_EQ(shared + "!", text + "!");
    }
}

TEST(SharedTextTest, CopiesShareOneTextThatOutlivesTheOriginal) {
    TSharedText copy;
    {
        TSharedText original("Department 7");
        copy = original;
        EXPECT_TRUE(copy.SameTextAs(original));
        TSharedText moved(std::move(original));
        EXPECT_TRUE(original.empty());
        EXPECT_TRUE(moved.SameTextAs(copy));
    }
    EXPECT_EQ(copy, "Department 7");
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy, "");
}

TEST(SharedTextTest, PoolHandsOutOneTextPerDistinctValue) {
    TSharedText kept;
    {
        TSharedTextPool pool;
        std::string buffer = "J1";
        kept = pool.Get(buffer);
        buffer = "J2";  // the pool keeps its own text, not a view of the caller's
        EXPECT_EQ(kept, "J1");
        EXPECT_TRUE(pool.Get("J1").SameTextAs(kept));
        EXPECT_FALSE(pool.Get("J2").SameTextAs(kept));
        EXPECT_TRUE(pool.Get("").empty());
    }
    EXPECT_EQ(kept, "J1");
}

// Lines are made on a worker and read, copied and dropped on the window's thread: the count of
// copies must stay right when threads copy one text at once (run under TSan to see a race).
TEST(SharedTextTest, CopiesMadeAndDroppedOnSeveralThreadsAtOnce) {
    const TSharedText text("shared by all threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&text] {
            for (int i = 0; i < 100000; ++i) {
                TSharedText copy = text;
                if (copy.size() != text.size()) std::abort();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(text, "shared by all threads");
}
