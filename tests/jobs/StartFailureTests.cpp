// When no thread can be started, no job is lost and nothing waits for ever: the
// job stays queued for the next start, or the thread that waits for it runs it.
// The child process makes thread creation fail for real by reserving its address
// space, so that no new thread finds room for its stack.
#include "JobTestKit.h"

#include "jobs/JobScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace jobtest;

namespace {

// Reserves every free block of at least a megabyte while it lives. Small heap
// allocations still fit in what is left; a thread's stack does not.
//
// Wine frees an ended thread's stack only when another thread ends, so a stack
// can come free after the hog was made: TopUp takes such room too, and is
// called right before each start that must fail.
class AddressSpaceHog {
public:
    AddressSpaceHog() { TopUp(); }
    void TopUp()
    {
        for (SIZE_T size = SIZE_T(1) << 30; size >= (SIZE_T(1) << 20); size >>= 1) {
            while (void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
                m_blocks.push_back(block);
        }
    }
    ~AddressSpaceHog()
    {
        for (void* block : m_blocks)
            VirtualFree(block, 0, MEM_RELEASE);
    }

private:
    std::vector<void*> m_blocks;
};

DWORD WINAPI EndAtOnce(void*) { return 0; }

struct Ran {
    int id;
    DWORD thread;
};

// --- child mode ---------------------------------------------------------------

TEST(JobsChild, DISABLED_NoThreadCanBeStarted)
{
    std::vector<Ran> ran;
    ran.reserve(16);
    auto job = [&](int id) { return new CFunctionJob([&ran, id] { ran.push_back({id, GetCurrentThreadId()}); }); };
    const DWORD self = GetCurrentThreadId();
    {
        // Outlives the queue, so that its destructor finds no room either.
        std::unique_ptr<AddressSpaceHog> laterHog;
        async::CJobScheduler queue(1, 0, true);
        {
            AddressSpaceHog hog;
            queue.Schedule(job(1), true);
            Sleep(100);
            EXPECT_EQ(queue.GetWaitingCount(), 1u) << "no worker: the job waits";
        }
        // The next Schedule starts the thread, and both run there in order.
        ThreadHandle worker;
        queue.Schedule(new CFunctionJob([&] { worker.TakeCurrent(); }), true);
        queue.Schedule(job(2), true);
        EXPECT_TRUE(queue.WaitIdle());
        ASSERT_TRUE(worker.Ended(20000)) << "idle again, the queue's thread ended";
        ASSERT_EQ(ran.size(), 2u);
        EXPECT_EQ(ran[0].id, 1);
        EXPECT_EQ(ran[1].id, 2);
        EXPECT_NE(ran[0].thread, self);

        // A thread that ends now frees the stack of the queue's ended thread,
        // so that the hog takes that room as well.
        HANDLE ending = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
        ASSERT_NE(ending, nullptr);
        ASSERT_EQ(WaitForSingleObject(ending, 20000), WAIT_OBJECT_0);
        CloseHandle(ending);
        laterHog.reset(new AddressSpaceHog);
        laterHog->TopUp();
        queue.Schedule(job(3), true);
        laterHog->TopUp();
        queue.Schedule(job(4), true);
        Sleep(100);
        EXPECT_EQ(queue.GetWaitingCount(), 2u);
        // The destructor finds no worker for them, so it runs them itself.
    }
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[2].id, 3);
    EXPECT_EQ(ran[3].id, 4);
    EXPECT_EQ(ran[2].thread, self);

    {
        // Borrowed threads: the pool cannot make one either.
        AddressSpaceHog hog;
        async::CJobScheduler shared(0, 0xFFFFFFFFu, false);
        shared.Schedule(job(5), true);
        EXPECT_TRUE(shared.WaitIdle());
        ASSERT_EQ(ran.size(), 5u);
        EXPECT_EQ(ran[4].thread, self);
    }
}

// --- parent side ----------------------------------------------------------------

TEST(SchedulerStartFailure, NoJobIsLostAndNothingWaitsForEver)
{
    testsupport::ProcessResult r = RunChild("DISABLED_NoThreadCanBeStarted");
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

} // namespace
