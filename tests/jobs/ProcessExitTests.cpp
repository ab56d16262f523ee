// The process-wide objects: built once however many threads make the first use
// together, and torn down at normal exit in an order that lets the default
// scheduler finish its jobs and lets later users of the event pool still work.
#include "JobTestKit.h"

#include "jobs/AsyncCall.h"
#include "jobs/EventPool.h"
#include "jobs/JobScheduler.h"
#include "jobs/ThreadPool.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <vector>

using namespace jobtest;

namespace {

// Each line sleeps 100 ms, so jobs are still queued when the child's test returns, and flushes so
// its line reaches the pipe before the process exits.
struct Printer {
    void Line(int n)
    {
        Sleep(100);
        printf("queued job %d ran\n", n);
        fflush(stdout);
    }
};
// A global, so the bound object is still there when the queued jobs run after main returns.
Printer g_printer;

void __cdecl AfterTheTeardown()
{
    // Registered before the pools were built, so it runs after their teardown.
    async::CEventPool& pool = async::CEventPool::Instance();
    HANDLE event = pool.Acquire();
    DWORD flags;
    const bool made = event && GetHandleInformation(event, &flags);
    pool.Release(event);
    // A handle that fails the information query after Release was closed rather than kept in the
    // pool for reuse.
    const bool closed = !GetHandleInformation(event, &flags);
    printf("after the teardown: event made %d, closed on release %d\n", made, closed);
    fflush(stdout);
}

// --- child mode ---------------------------------------------------------------

TEST(JobsChild, DISABLED_FirstUseFromManyThreadsAtOnce)
{
    // One slot per thread; each thread writes only its own index.
    std::vector<async::CJobScheduler*> defaults(8);
    std::vector<async::CEventPool*> eventPools(8);
    std::vector<async::CThreadPool*> threadPools(8);
    volatile LONG ran = 0;
    struct Counter {
        volatile LONG* ran;
        void Count() { InterlockedIncrement(ran); }
    } counter{&ran};
    // The three orders of first use vary which object is reached first; of the eight threads,
    // indexes 0, 3 and 6 take case 0, which is why ran is expected to be 3.
    RunTogether(8, [&](int i) {
        switch (i % 3) {
        case 0:
            new async::CAsyncCall(nullptr, &counter, &Counter::Count);
            defaults[i] = async::CJobScheduler::GetDefault();
            eventPools[i] = &async::CEventPool::Instance();
            threadPools[i] = &async::CThreadPool::Instance();
            break;
        case 1:
            eventPools[i] = &async::CEventPool::Instance();
            threadPools[i] = &async::CThreadPool::Instance();
            defaults[i] = async::CJobScheduler::GetDefault();
            break;
        default:
            threadPools[i] = &async::CThreadPool::Instance();
            defaults[i] = async::CJobScheduler::GetDefault();
            eventPools[i] = &async::CEventPool::Instance();
            break;
        }
    });
    // One distinct pointer in each set means every thread got the same instance.
    EXPECT_EQ(std::set<async::CJobScheduler*>(defaults.begin(), defaults.end()).size(), 1u);
    EXPECT_EQ(std::set<async::CEventPool*>(eventPools.begin(), eventPools.end()).size(), 1u);
    EXPECT_EQ(std::set<async::CThreadPool*>(threadPools.begin(), threadPools.end()).size(), 1u);
    EXPECT_TRUE(defaults[0]->WaitIdle());
    EXPECT_EQ(ran, 3);
}

TEST(JobsChild, DISABLED_ExitWithJobsQueuedOnTheDefaultScheduler)
{
    atexit(AfterTheTeardown);
    // Five calls at 100 ms each, so most are still waiting when the test body returns.
    for (int n = 1; n <= 5; ++n)
        new async::CAsyncCall(nullptr, &g_printer, &Printer::Line, n);
    printf("leaving main\n");
    fflush(stdout);
}

// --- parent side ----------------------------------------------------------------

TEST(ProcessWideObjects, BuiltOnceUnderConcurrentFirstUse)
{
    // Three separate processes, since the first use happens only once in each process.
    for (int round = 0; round < 3; ++round) {
        testsupport::ProcessResult r = RunChild("DISABLED_FirstUseFromManyThreadsAtOnce");
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, 0u) << r.output;
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    }
}

TEST(ProcessWideObjects, NormalExitRunsTheDefaultQueueThenTearsThePoolsDown)
{
    testsupport::ProcessResult r = RunChild("DISABLED_ExitWithJobsQueuedOnTheDefaultScheduler");
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    // The checks below compare positions: the last job line must come after "leaving main", and
    // the probe after the last job line.
    const size_t leaving = r.output.find("leaving main");
    ASSERT_NE(leaving, std::string::npos) << r.output;
    for (int n = 1; n <= 5; ++n) {
        const std::string line = "queued job " + std::to_string(n) + " ran";
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " in:\n" << r.output;
    }
    const size_t probe = r.output.find("after the teardown: event made 1, closed on release 1");
    EXPECT_NE(probe, std::string::npos) << r.output;
    EXPECT_GT(r.output.rfind(" ran"), leaving) << "jobs were still queued when main returned";
    EXPECT_GT(probe, r.output.rfind(" ran")) << "the pool's teardown comes after the default scheduler's";
}

} // namespace
