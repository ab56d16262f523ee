// Events come back from the pool last in, first out and reset; a slot is filled
// once however many threads race for it; after the teardown nothing is pooled.
#include "JobTestKit.h"

#include "jobs/EventPool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace jobtest;

namespace {

// GetHandleInformation fails on a handle that is no longer open, which shows whether the pool
// closed an event.
bool IsOpenHandle(HANDLE h)
{
    DWORD flags;
    return GetHandleInformation(h, &flags) != 0;
}

// A zero-timeout wait only tests the state; on a manual-reset event it leaves that state
// unchanged.
bool IsSignalled(HANDLE h)
{
    return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
}

TEST(EventPoolReuse, AcquireOnAnEmptyPoolCreatesAnUnsignalledManualResetEvent)
{
    async::CEventPool pool;
    // CreatedCount is a static count, not tied to one pool, so each test compares differences
    // rather than absolute values.
    const LONG before = async::CEventPool::CreatedCount();
    HANDLE event = pool.Acquire();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(async::CEventPool::CreatedCount() - before, 1);
    EXPECT_FALSE(IsSignalled(event));
    SetEvent(event);
    EXPECT_TRUE(IsSignalled(event));
    EXPECT_TRUE(IsSignalled(event)) << "manual reset: a wait leaves it signalled";
    pool.Release(event);
}

TEST(EventPoolReuse, ReleasedEventsComeBackLastInFirstOutAndReset)
{
    async::CEventPool pool;
    HANDLE a = pool.Acquire(), b = pool.Acquire();
    SetEvent(a);
    SetEvent(b);
    // Released in the order a then b, so b is on top and comes back first.
    pool.Release(a);
    pool.Release(b);
    const LONG before = async::CEventPool::CreatedCount();
    EXPECT_EQ(pool.Acquire(), b);
    EXPECT_EQ(pool.Acquire(), a);
    // The unchanged count shows both events came from the pool. The next two checks show they were
    // reset, although both were set when released.
    EXPECT_EQ(async::CEventPool::CreatedCount(), before);
    EXPECT_FALSE(IsSignalled(a));
    EXPECT_FALSE(IsSignalled(b));
    pool.Release(a);
    pool.Release(b);
}

TEST(EventPoolSlot, AcquireIntoLeavesAFilledSlotAlone)
{
    async::CEventPool pool;
    HANDLE mine = pool.Acquire();
    // A slot that already holds a handle must keep that handle.
    HANDLE volatile slot = mine;
    pool.AcquireInto(slot);
    EXPECT_EQ(slot, mine);

    HANDLE volatile empty = nullptr;
    pool.AcquireInto(empty);
    EXPECT_NE(empty, nullptr);
    EXPECT_NE(empty, mine);
    pool.Release(empty);
    pool.Release(mine);
}

TEST(EventPoolSlot, ThreadsRacingForOneSlotAllSeeTheOneEvent)
{
    async::CEventPool pool;
    const LONG atStart = async::CEventPool::CreatedCount();
    for (int round = 0; round < 50; ++round) {
        // Each round starts with an empty slot that six threads fill at once; the set of what they
        // read must have exactly one member.
        HANDLE volatile slot = nullptr;
        std::vector<HANDLE> seen(6);
        RunTogether(6, [&](int i) {
            pool.AcquireInto(slot);
            seen[i] = slot;
        });
        ASSERT_EQ(std::set<HANDLE>(seen.begin(), seen.end()).size(), 1u) << "round " << round;
        // Releasing the winning event puts it back as well, so later rounds can reuse it.
        pool.Release(slot);
    }
    // The losers' events went back to the pool and were used again: no more in
    // all than threads raced at once, and every one of them is in the pool now.
    const LONG made = async::CEventPool::CreatedCount() - atStart;
    EXPECT_GE(made, 1);
    EXPECT_LE(made, 6);
    std::vector<HANDLE> pooled;
    for (LONG i = 0; i < made; ++i)
        pooled.push_back(pool.Acquire());
    EXPECT_EQ(async::CEventPool::CreatedCount() - atStart, made);
    for (HANDLE h : pooled)
        pool.Release(h);
}

TEST(EventPoolTeardown, AfterTheTeardownReleaseClosesAndAcquireCreates)
{
    async::CEventPool pool;
    HANDLE pooled = pool.Acquire();
    HANDLE held = pool.Acquire();
    pool.Release(pooled);
    // Teardown closes the events the pool holds, while held is still out with the caller.
    pool.Teardown();
    EXPECT_FALSE(IsOpenHandle(pooled)) << "pooled events are closed";

    pool.Release(held);
    EXPECT_FALSE(IsOpenHandle(held)) << "given back after the teardown: closed";
    const LONG before = async::CEventPool::CreatedCount();
    HANDLE fresh = pool.Acquire();
    EXPECT_NE(fresh, nullptr);
    // After the teardown this acquire creates a new event, and its release closes it again, as the
    // last check shows.
    EXPECT_EQ(async::CEventPool::CreatedCount() - before, 1);
    pool.Release(fresh);
    EXPECT_FALSE(IsOpenHandle(fresh));
}

} // namespace
