// The shared pool lends at most its size in threads, feeds waiting schedulers in
// the order they asked, and stops parked threads when it shrinks while a lent
// one ends by itself when it comes back.
#include "JobTestKit.h"

#include "jobs/JobScheduler.h"
#include "jobs/ThreadPool.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

using namespace jobtest;
using testsupport::WaitUntil;

namespace {

// Gives the pool a size for one test and puts the old one back after.
class PoolSize {
public:
    // The old size is read in the initializer, before the default scheduler is drained and the
    // size changed. The destructor therefore puts back exactly what the test found.
    explicit PoolSize(unsigned n) : m_old(async::CThreadPool::Instance().GetSize())
    {
        // Threads the default scheduler borrowed earlier come back first.
        async::CJobScheduler::GetDefault()->WaitIdle();
        async::CThreadPool::Instance().SetSize(n);
    }
    // Declared before a test's schedulers, so it is destroyed after them, once their threads have
    // been given back.
    ~PoolSize() { async::CThreadPool::Instance().SetSize(m_old); }

private:
    unsigned m_old;
};

// The pool in an unsized process is expected to take this count of logical processors as its size.
unsigned Processors()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

// --- child mode: a process whose pool nobody has sized yet ------------------

TEST(JobsChild, DISABLED_PoolLendsAtMostOneThreadPerProcessor)
{
    const unsigned n = Processors();
    // Creating the first scheduler in a fresh child process is what sizes the pool here.
    async::CJobScheduler scheduler(0, 0xFFFFFFFFu, false);
    EXPECT_EQ(async::CThreadPool::Instance().GetSize(), n);

    Gate release;
    // running counts the jobs inside Run at once, and most keeps the highest value running has
    // reached.
    volatile LONG running = 0, most = 0;
    std::mutex lock;
    std::set<DWORD> threads;
    // 4n + 4 jobs ask for far more threads than n. Each job blocks on the gate, so running equals
    // the number of threads lent at that moment.
    for (unsigned i = 0; i < 4 * n + 4; ++i) {
        scheduler.Schedule(new CFunctionJob([&] {
                               LONG now = InterlockedIncrement(&running);
                               LONG seen;
                               // Raises most to now only if now is larger, retrying when another
                               // thread changed most in between. With most 2 and now 3, the
                               // exchange sets 3. If another thread set 3 first, the exchange
                               // returns 3, and the re-read stops the loop.
                               while ((seen = most) < now && InterlockedCompareExchange(&most, now, seen) != seen) {
                               }
                               {
                                   std::lock_guard<std::mutex> guard(lock);
                                   threads.insert(GetCurrentThreadId());
                               }
                               release.Pass();
                               InterlockedDecrement(&running);
                           }),
                           true);
    }
    EXPECT_TRUE(WaitUntil([&] { return most == static_cast<LONG>(n); }, 20000));
    // After the peak reaches n, a pause gives the pool time to lend more threads; the peak must
    // still be n afterwards.
    Sleep(200);
    EXPECT_EQ(most, static_cast<LONG>(n));
    release.Open();
    EXPECT_TRUE(scheduler.WaitIdle());
    // Exactly n distinct thread ids means the jobs were spread over n threads and no more.
    EXPECT_EQ(threads.size(), n);
}

TEST(ThreadPoolSize, FirstSchedulerSizesThePoolToTheProcessors)
{
    // Runs the disabled test in a child process whose pool has never been sized. A pass needs both
    // exit code 0 and the summary line.
    testsupport::ProcessResult r = RunChild("DISABLED_PoolLendsAtMostOneThreadPerProcessor");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

// --- parent side --------------------------------------------------------------

TEST(ThreadPoolWaiting, SchedulersGetThreadsInTheOrderTheyAsked)
{
    FinishesWithin(30000, [] {
        PoolSize size(1);
        // Four schedulers over a pool of one thread. bystander never schedules anything.
        async::CJobScheduler holder(0, 1, false), first(0, 1, false), second(0, 1, false), bystander(0, 1, false);
        Gate holding, release;
        DWORD holderThread = 0;
        std::mutex lock;
        std::vector<std::pair<int, DWORD>> ran;
        auto logging = [&](int n) {
            return new CFunctionJob([&, n] {
                std::lock_guard<std::mutex> guard(lock);
                ran.emplace_back(n, GetCurrentThreadId());
            });
        };

        // The holder's job takes the pool's only thread and keeps it until release opens. holding
        // makes sure it runs before first and second ask.
        holder.Schedule(new CFunctionJob([&] {
                            holderThread = GetCurrentThreadId();
                            holding.Open();
                            release.Pass();
                        }),
                        true);
        ASSERT_TRUE(holding.Pass());
        first.Schedule(logging(1), true);
        second.Schedule(logging(2), true);
        // first asks before second. The pause would let either one run if the pool lent a thread
        // it does not have.
        Sleep(100);
        EXPECT_TRUE(ran.empty()) << "the pool's one thread is lent";
        EXPECT_FALSE(async::CThreadPool::Instance().RemoveWaiting(&bystander)) << "not waiting";

        release.Open();
        EXPECT_TRUE(WaitUntil(
            [&] {
                std::lock_guard<std::mutex> guard(lock);
                return ran.size() == 2;
            },
            20000));
        EXPECT_TRUE(first.WaitIdle());
        EXPECT_TRUE(second.WaitIdle());
        ASSERT_EQ(ran.size(), 2u);
        EXPECT_EQ(ran[0].first, 1) << "the first to ask is fed first";
        EXPECT_EQ(ran[1].first, 2);
        // Both jobs ran on the holder's thread, so the one thread went from holder to first to
        // second.
        EXPECT_EQ(ran[0].second, holderThread) << "the one thread, passed on";
        EXPECT_EQ(ran[1].second, holderThread);
    });
}

TEST(ThreadPoolShrink, ParkedThreadsStopAndALentOneEndsWhenItComesBack)
{
    FinishesWithin(30000, [] {
        // With a size of 2, busy keeps one thread lent while brief's job runs on the other. After
        // WaitIdle, that thread is back in the pool and still alive.
        PoolSize size(2);
        async::CJobScheduler busy(0, 1, false), brief(0, 1, false);
        Gate lentRunning, releaseLent;
        ThreadHandle lentThread, parkedThread;
        busy.Schedule(new CFunctionJob([&] {
                          lentThread.TakeCurrent();
                          lentRunning.Open();
                          releaseLent.Pass();
                      }),
                      true);
        ASSERT_TRUE(lentRunning.Pass());
        brief.Schedule(new CFunctionJob([&] { parkedThread.TakeCurrent(); }), true);
        ASSERT_TRUE(brief.WaitIdle());
        ASSERT_NE(parkedThread.Id(), lentThread.Id());
        EXPECT_FALSE(parkedThread.Ended(100)) << "back in the pool, parked";

        // Shrinking to 0 leaves the lent thread beyond the size as well, but only the parked one
        // can be stopped now.
        async::CThreadPool::Instance().SetSize(0);
        EXPECT_TRUE(parkedThread.Ended(20000)) << "a parked thread beyond the size is stopped";
        EXPECT_FALSE(lentThread.Ended(200)) << "a lent thread is not touched";

        releaseLent.Open();
        EXPECT_TRUE(busy.WaitIdle());
        EXPECT_TRUE(lentThread.Ended(20000)) << "given back to a shrunk pool, it ends by itself";
    });
}

TEST(ThreadPoolShrink, GrowingAgainFeedsASchedulerThatWaits)
{
    FinishesWithin(30000, [] {
        // With size 0 the scheduler's job waits. SetSize(1) must then lend a thread to the
        // scheduler that is already waiting.
        PoolSize size(0);
        async::CJobScheduler scheduler(0, 1, false);
        Gate ran;
        scheduler.Schedule(new CFunctionJob([&] { ran.Open(); }), true);
        EXPECT_FALSE(ran.Pass(200)) << "a pool of size 0 lends nothing";
        async::CThreadPool::Instance().SetSize(1);
        EXPECT_TRUE(ran.Pass());
        EXPECT_TRUE(scheduler.WaitIdle());
    });
}

} // namespace
