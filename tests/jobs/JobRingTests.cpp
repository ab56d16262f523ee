// The ring keeps entries in order, doubles when the tail reaches the end with
// more than half of it live, and otherwise moves the live entries to the front.
#include "jobs/JobRing.h"

#include <gtest/gtest.h>

#include <stdint.h>

namespace {

async::IJob* Tag(uintptr_t n)
{
    return reinterpret_cast<async::IJob*>(n);
}

TEST(JobRing, StartsWith1024EntriesAndEmpty)
{
    async::CJobRing ring;
    EXPECT_EQ(ring.Capacity(), 1024u);
    EXPECT_TRUE(ring.Empty());
    async::JobEntry entry;
    EXPECT_FALSE(ring.Pop(entry));
}

TEST(JobRing, TailReachingTheEndGrowsOrMovesDown)
{
    // Entries pushed until the tail reaches the end of 1024, with `popped` taken
    // from the head first; what is live then decides.
    struct Case {
        unsigned popped;
        unsigned capacityAfter;
    } cases[] = {
        {0, 2048},     // all 1024 live
        {511, 2048},   // 513 live: more than half
        {512, 1024},   // 512 live: half, moved down
        {1000, 1024},  // 24 live
        {1023, 1024},  // the last one only
    };
    for (const Case& c : cases) {
        async::CJobRing ring;
        uintptr_t next = 1, expected = 1;
        async::JobEntry entry;
        for (unsigned i = 0; i < c.popped; ++i) {
            ring.Push(Tag(next), next % 3 == 0);
            ++next;
            ASSERT_TRUE(ring.Pop(entry));
            ASSERT_EQ(entry.job, Tag(expected++));
        }
        while (next <= 1024) {
            ring.Push(Tag(next), next % 3 == 0);
            ++next;
        }
        EXPECT_EQ(ring.Capacity(), c.capacityAfter) << c.popped << " popped";
        EXPECT_EQ(ring.Count(), 1024 - c.popped);

        // The live entries keep their order and flags, and the ring goes on
        // taking entries where the moved ones end.
        for (int i = 0; i < 100; ++i, ++next)
            ring.Push(Tag(next), next % 3 == 0);
        while (ring.Pop(entry)) {
            ASSERT_EQ(entry.job, Tag(expected)) << c.popped << " popped";
            ASSERT_EQ(entry.autoDelete, expected % 3 == 0);
            ++expected;
        }
        EXPECT_EQ(expected, next);
    }
}

TEST(JobRing, MovedDownRingGrowsOnceItFillsAgain)
{
    async::CJobRing ring;
    async::JobEntry entry;
    uintptr_t next = 1;
    for (int i = 0; i < 600; ++i) {
        ring.Push(Tag(next++), false);
        ring.Pop(entry);
    }
    while (ring.Count() < 424)
        ring.Push(Tag(next++), false);
    EXPECT_EQ(ring.Capacity(), 1024u) << "moved down at the end";
    while (ring.Count() < 1024)
        ring.Push(Tag(next++), false);
    EXPECT_EQ(ring.Capacity(), 2048u);
    EXPECT_EQ(ring.Count(), 1024u);
}

TEST(JobRing, BoundedQueueNeverGrows)
{
    async::CJobRing ring;
    async::JobEntry entry;
    uintptr_t next = 1, expected = 1;
    for (int i = 0; i < 100000; ++i) {
        ring.Push(Tag(next++), false);
        if (ring.Count() > 300) {
            ASSERT_TRUE(ring.Pop(entry));
            ASSERT_EQ(entry.job, Tag(expected++));
        }
    }
    EXPECT_EQ(ring.Capacity(), 1024u);
}

} // namespace
