// A job is claimed and run at most once, reports its state, lets any number of
// threads wait for it, can be cancelled before it is claimed, and is destroyed
// only once nobody needs it.
#include "JobTestKit.h"

#include "jobs/AsyncCall.h"
#include "jobs/EventPool.h"
#include "jobs/JobScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

using namespace jobtest;
using async::JobState;

namespace {

// A scheduler whose single worker is held by a gate, so that jobs queued behind
// it stay queued and unclaimed until the test opens the gate.
struct BlockedScheduler {
    // One worker, so a single blocking job is enough to keep every later job queued.
    async::CJobScheduler scheduler{1, 0, false};
    Gate gate;
    // The blocker opens this gate once it runs, and the constructor waits on it, so the worker is
    // surely busy before any test job is scheduled.
    Gate blockerStarted;
    BlockedScheduler()
    {
        scheduler.Schedule(new CFunctionJob([this] {
                               blockerStarted.Open();
                               gate.Pass();
                           }),
                           true);
        blockerStarted.Pass();
    }
    // Opens the gate even when a test fails before doing so, so the worker can finish its blocker.
    ~BlockedScheduler() { gate.Open(); }
};

TEST(JobRunsOnce, RacingExecuteAndWaitRunItOnce)
{
    FinishesWithin(60000, [] {
        for (int round = 0; round < 100; ++round) {
            CFunctionJob* job = new CFunctionJob;
            // Even threads call Execute and odd ones Wait(true), which also runs an unclaimed job
            // on the caller, so all four race to claim the same job.
            RunTogether(4, [job](int i) {
                if (i % 2 == 0) {
                    // Returns at once when another thread has claimed the job.
                    job->Execute();
                    EXPECT_NE(job->GetState(), JobState::Pending);
                } else {
                    job->Wait(true);
                    EXPECT_EQ(job->GetState(), JobState::Finished);
                }
            });
            // Whichever thread won the race, the job ran exactly once.
            ASSERT_EQ(job->Runs(), 1) << "round " << round;
            job->Release(false);
        }
    });
}

TEST(JobRunsOnce, WaitRunHereOnAQueuedJobRunsItOnTheCaller)
{
    FinishesWithin(30000, [] {
        BlockedScheduler blocked;
        DWORD ranOn = 0;
        CFunctionJob* job = new CFunctionJob([&] { ranOn = GetCurrentThreadId(); });
        // The held worker keeps the job Pending, so only this thread can claim it.
        job->Schedule(false, &blocked.scheduler);
        EXPECT_EQ(job->GetState(), JobState::Pending);

        // Wait(true) claims the unclaimed job and runs it here, which is why the recorded thread
        // id is this thread's.
        job->Wait(true);
        EXPECT_EQ(ranOn, GetCurrentThreadId());
        EXPECT_EQ(job->GetState(), JobState::Finished);
        EXPECT_TRUE(job->WaitFor(0));

        // The scheduler still holds the job: releasing it waits for the worker
        // to dequeue it, which it does only once the gate opens.
        Gate released;
        std::thread owner([&] {
            job->Release(false);
            released.Open();
        });
        // 300 ms without a return shows that Release is blocked while the job is still in the
        // queue.
        EXPECT_FALSE(released.Pass(300));
        blocked.gate.Open();
        EXPECT_TRUE(released.Pass());
        owner.join();
        // Once the gate opens, the worker dequeues the job and the queue drains.
        EXPECT_TRUE(blocked.scheduler.WaitIdle());
    });
}

TEST(JobCancel, CancelBeforeClaimSkipsRunAndWakesEveryWaiter)
{
    FinishesWithin(30000, [] {
        BlockedScheduler blocked;
        CFunctionJob* job = new CFunctionJob;
        job->Schedule(false, &blocked.scheduler);

        std::atomic<int> woken{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back([&, i] {
                if (i == 0)
                    job->Wait(false);
                else
                    EXPECT_TRUE(job->WaitFor(INFINITE));
                ++woken;
            });
        // Gives the waiters time to block on the job before it is cancelled.
        Sleep(50);
        job->Cancel();
        EXPECT_TRUE(job->IsCancelled());
        blocked.gate.Open();
        for (std::thread& t : waiters)
            t.join();

        EXPECT_EQ(woken.load(), 3);
        // The worker, freed after the cancel, did not run the cancelled job, yet the job still
        // reached Finished.
        EXPECT_EQ(job->Runs(), 0);
        EXPECT_EQ(job->GetState(), JobState::Finished);
        job->Release(false);
    });
}

TEST(JobCancel, CancelAfterRunBeganDoesNotInterruptIt)
{
    FinishesWithin(30000, [] {
        async::CJobScheduler scheduler(1, 0, true);
        Gate started, proceed;
        bool sawCancel = false;
        // Declared first and captured by reference, so the job's own function can ask it
        // IsCancelled.
        CFunctionJob* job = nullptr;
        job = new CFunctionJob([&] {
            started.Open();
            proceed.Pass();
            sawCancel = job->IsCancelled();
        });
        job->Schedule(false, &scheduler);
        // Cancel is called only once Run is known to be under way.
        ASSERT_TRUE(started.Pass());
        job->Cancel();
        proceed.Open();
        // sawCancel is written on the worker. The check below relies on Release having waited for
        // the run to end, as Release waits for a queued job in the test above.
        job->Release(false);
        EXPECT_TRUE(sawCancel) << "Run finishes and may poll IsCancelled";
    });
}

TEST(JobState_, PendingRunningFinishedAndNeverTwo)
{
    FinishesWithin(30000, [] {
        async::CJobScheduler scheduler(1, 0, true);
        Gate inside, leave;
        CFunctionJob* job = nullptr;
        JobState seenInside = JobState::Pending;
        job = new CFunctionJob([&] {
            seenInside = job->GetState();
            inside.Open();
            leave.Pass();
        });

        // The sampler reads the state in a tight loop, from before scheduling until after the
        // finish, and collects every value it sees.
        std::atomic<bool> sampling{true};
        std::set<int> seen;
        std::thread sampler([&] {
            while (sampling)
                seen.insert(static_cast<int>(job->GetState()));
        });
        // Each sleep gives the sampler time in one phase: before the schedule, while the job is
        // held inside Run, and after it finishes.
        Sleep(20);
        job->Schedule(false, &scheduler);
        ASSERT_TRUE(inside.Pass());
        Sleep(20);
        leave.Open();
        EXPECT_TRUE(job->WaitFor(INFINITE));
        Sleep(20);
        sampling = false;
        sampler.join();

        EXPECT_EQ(seenInside, JobState::Running);
        EXPECT_EQ(job->GetState(), JobState::Finished);
        // The set must hold exactly the values of Pending, Running and Finished; any other value
        // seen at any point fails the test.
        EXPECT_EQ(seen, (std::set<int>{0, 1, 3}));
        job->Release(false);
    });
}

TEST(JobWait, WaitForWithALimit)
{
    FinishesWithin(30000, [] {
        BlockedScheduler blocked;
        CFunctionJob* job = new CFunctionJob;
        job->Schedule(false, &blocked.scheduler);

        EXPECT_FALSE(job->WaitFor(0)) << "unfinished";
        const DWORD start = GetTickCount();
        // A timed wait on a job held behind the blocker returns false once about the limit has
        // passed.
        EXPECT_FALSE(job->WaitFor(100)) << "unfinished after the time";
        // 80 rather than 100 allows for the coarse resolution of GetTickCount.
        EXPECT_GE(GetTickCount() - start, 80u);

        blocked.gate.Open();
        EXPECT_TRUE(job->WaitFor(20000));
        EXPECT_TRUE(job->WaitFor(0)) << "finished";
        job->Release(false);
    });
}

TEST(JobWait, ManyThreadsWaitOnOneJobAndAllReturn)
{
    FinishesWithin(60000, [] {
        for (int round = 0; round < 30; ++round) {
            BlockedScheduler blocked;
            CFunctionJob* job = new CFunctionJob;
            job->Schedule(false, &blocked.scheduler);
            std::atomic<int> returned{0};
            std::thread opener([&] {
                // Sleeps 0, 1 or 2 ms depending on the round, so the gate opens at different
                // points while the waiters arrive.
                Sleep(round % 3);
                blocked.gate.Open();
            });
            // All of them race to fill the job's one event slot.
            RunTogether(6, [&](int i) {
                if (i % 2)
                    job->Wait(false);
                else
                    EXPECT_TRUE(job->WaitFor(INFINITE));
                ++returned;
            });
            opener.join();
            ASSERT_EQ(returned.load(), 6);
            job->Release(false);
        }
    });
}

TEST(JobRelease, NeverScheduledJobRunsAndIsDestroyedWithoutWaiting)
{
    struct Cases {
        bool cancel;
        LONG runs;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Cases& c : cases) {
        bool destroyed = false;
        struct Tracked : CFunctionJob {
            bool* destroyed;
            LONG* runs;
            Tracked(bool* d, LONG* r) : destroyed(d), runs(r) {}
            // Copies Runs out while the object still exists, since the test cannot read it once
            // the job is gone.
            ~Tracked() override
            {
                *runs = Runs();
                *destroyed = true;
            }
        };
        // -1 marks a destructor that never ran.
        LONG runs = -1;
        FinishesWithin(10000, [&] { (new Tracked(&destroyed, &runs))->Release(c.cancel); });
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(runs, c.runs) << "cancel " << c.cancel;
    }

    // Executed directly, it may be destroyed as soon as Execute returns.
    CFunctionJob* job = new CFunctionJob;
    job->Execute();
    EXPECT_EQ(job->GetState(), JobState::Finished);
    delete job;
}

// --- bound calls ------------------------------------------------------------

struct Token {
    // Counts live Tokens, copies included, so a copy that the call kept and never freed would
    // leave the count above zero.
    static std::atomic<int> alive;
    int value;
    explicit Token(int v) : value(v) { ++alive; }
    Token(const Token& other) : value(other.value) { ++alive; }
    ~Token() { --alive; }
};
std::atomic<int> Token::alive{0};

struct Record {
    int id;
};

class Engine {
public:
    void Fetch() { Log(0); }
    void Download(Record* record) { Log(record->id); }
    // Logs 100 plus the token's value, so the token 7 below shows up as 107.
    void Take(const Token& token) { Log(100 + token.value); }
    void Log(int what)
    {
        // Records each call in order, together with the thread it ran on, to show the order and
        // that no call ran on the test thread.
        calls.push_back(what);
        threads.insert(GetCurrentThreadId());
    }
    std::vector<int> calls;
    std::set<DWORD> threads;
};

class DerivedEngine : public Engine {};

TEST(AsyncCall, BindsMembersWithAndWithoutArgumentAndRunsInOrder)
{
    FinishesWithin(30000, [] {
        Engine engine;
        Record first{1}, second{2};
        {
            // Scoped so the queue is destroyed before the checks below.
            async::CJobScheduler queue(1, 0, true);
            // The test keeps no pointer to these calls; each is queued as it is built, and the
            // Token count at the end shows that the one holding a copy was freed.
            new async::CAsyncCall(&queue, &engine, &Engine::Fetch);
            new async::CAsyncCall(&queue, &engine, &Engine::Download, &first);
            DerivedEngine* derived = static_cast<DerivedEngine*>(&engine);
            // Binds a member function of the base class through a pointer of the derived type.
            new async::CAsyncCall(&queue, derived, &Engine::Download, &second);
            {
                Token token(7);
                // The token dies at the end of this block, possibly before the call has run, so
                // the call must work from its own copy.
                new async::CAsyncCall(&queue, &engine, &Engine::Take, token);
            }
            EXPECT_TRUE(queue.WaitIdle());
        }
        // The single worker runs the calls in the order they were made: 0 from Fetch, the two
        // record ids 1 and 2, then 100 + 7.
        EXPECT_EQ(engine.calls, (std::vector<int>{0, 1, 2, 107}));
        EXPECT_EQ(engine.threads.count(GetCurrentThreadId()), 0u);
        EXPECT_EQ(Token::alive.load(), 0) << "the job's copy of the argument went with it";
    });
}

TEST(AsyncCall, NullSchedulerRunsOnTheDefaultScheduler)
{
    FinishesWithin(30000, [] {
        Engine engine;
        Record record{5};
        // With no scheduler given, the call goes to the one GetDefault returns, which is why that
        // scheduler is the one waited on.
        new async::CAsyncCall(nullptr, &engine, &Engine::Download, &record);
        EXPECT_TRUE(async::CJobScheduler::GetDefault()->WaitIdle());
        EXPECT_EQ(engine.calls, (std::vector<int>{5}));
        EXPECT_EQ(engine.threads.count(GetCurrentThreadId()), 0u);
    });
}

TEST(JobEvents, JobsNobodyWaitsForTakeNoEvents)
{
    FinishesWithin(30000, [] {
        async::CJobScheduler queue(1, 0, false);
        // One job is scheduled and drained before the baseline is read, so anything the queue's
        // first use takes is not counted.
        queue.Schedule(new CFunctionJob, true);
        queue.WaitIdle();

        // Kept alive to the end, so that any event they took would still be held.
        const LONG before = async::CEventPool::CreatedCount();
        std::vector<CFunctionJob*> jobs;
        for (int i = 0; i < 2000; ++i) {
            jobs.push_back(new CFunctionJob);
            jobs.back()->Schedule(false, &queue);
        }
        queue.WaitIdle();
        for (CFunctionJob* job : jobs) {
            // WaitFor(0) on a finished job must not take an event either, since the final count
            // covers these calls as well.
            EXPECT_TRUE(job->WaitFor(0));
            job->Release(false);
        }
        EXPECT_EQ(async::CEventPool::CreatedCount() - before, 0);
    });
}

} // namespace
