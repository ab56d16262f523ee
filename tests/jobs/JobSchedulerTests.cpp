// A scheduler runs its jobs first in, first out on the workers it may have:
// starting, parking, waking and ending them by its rules, and never returning
// from its destructor before every queued job has run.
#include "JobTestKit.h"

#include "jobs/AsyncCall.h"
#include "jobs/JobScheduler.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace jobtest;

namespace {

// Records the order in which jobs ran.
class RunLog {
public:
    // Jobs on worker threads call this while the test thread may be reading, so the lock guards
    // every access.
    void Add(int n)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_order.push_back(n);
    }
    // Returns a copy taken under the lock, so the test compares a snapshot while workers may still
    // be adding.
    std::vector<int> Order()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_order;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_order;
};

// Both ends are included: Range(1, 4) gives {1, 2, 3, 4}, and from greater than to gives an empty
// vector.
std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

TEST(SchedulerThreads, ExitWhenIdleThreadComesAndGoes)
{
    FinishesWithin(30000, [] {
        async::CJobScheduler scheduler(1, 0, true);
        Gate firstRunning, releaseFirst;
        ThreadHandle firstThread;
        DWORD secondThread = 0;
        RunLog log;

        // The first job records its thread, signals that it is running, then blocks on
        // releaseFirst, which holds the single worker so the next job has to queue.
        scheduler.Schedule(new CFunctionJob([&] {
                               firstThread.TakeCurrent();
                               firstRunning.Open();
                               releaseFirst.Pass();
                               log.Add(1);
                           }),
                           true);
        // Waits until the first job is really on the worker, so the count below sees only the
        // second job.
        ASSERT_TRUE(firstRunning.Pass());
        scheduler.Schedule(new CFunctionJob([&] {
                               secondThread = GetCurrentThreadId();
                               log.Add(2);
                           }),
                           true);
        // A job taken off the queue to run is not counted, so only the second job remains.
        EXPECT_EQ(scheduler.GetWaitingCount(), 1u) << "the running job is no longer counted";
        // 100 ms is long enough for the second job to have run if another worker had been started;
        // an empty log shows none was.
        Sleep(100);
        EXPECT_EQ(log.Order(), std::vector<int>{}) << "the second job waits for the first";

        releaseFirst.Open();
        EXPECT_TRUE(scheduler.WaitIdle());
        EXPECT_EQ(log.Order(), (std::vector<int>{1, 2}));
        // The same thread id means the worker took the second job straight after the first,
        // without ending in between.
        EXPECT_EQ(secondThread, firstThread.Id()) << "one thread while there is work";
        // Ended waits on the duplicated handle; with exit-when-idle the thread ends once the queue
        // is empty.
        EXPECT_TRUE(firstThread.Ended(20000)) << "the thread ends after the last job";

        ThreadHandle laterThread;
        // That thread has ended, so this Schedule has to start a new one; the job ran only if its
        // id is set, and it did not run on the test thread.
        scheduler.Schedule(new CFunctionJob([&] { laterThread.TakeCurrent(); }), true);
        EXPECT_TRUE(scheduler.WaitIdle());
        EXPECT_NE(laterThread.Id(), 0u) << "a later Schedule starts a new thread";
        EXPECT_NE(laterThread.Id(), GetCurrentThreadId());
    });
}

TEST(SchedulerThreads, ParkedWorkerIsWokenNotRecreated)
{
    FinishesWithin(30000, [] {
        async::CJobScheduler scheduler(1, 0, false);
        ThreadHandle first;
        DWORD second = 0;
        scheduler.Schedule(new CFunctionJob([&] { first.TakeCurrent(); }), true);
        EXPECT_TRUE(scheduler.WaitIdle());
        // Without exit-when-idle the worker stays; 200 ms without its handle signalling shows it
        // waits rather than ends.
        EXPECT_FALSE(first.Ended(200)) << "parked, not ended";

        scheduler.Schedule(new CFunctionJob([&] { second = GetCurrentThreadId(); }), true);
        EXPECT_TRUE(scheduler.WaitIdle());
        // The second job on the first job's thread shows the parked worker was woken, not
        // replaced.
        EXPECT_EQ(second, first.Id());
        EXPECT_FALSE(first.Ended());
    });
}

TEST(SchedulerThreads, SecondWorkerStartsOnlyWhenMoreThanTwiceTheRunningWait)
{
    FinishesWithin(30000, [] {
        async::CJobScheduler scheduler(2, 0, false);
        Gate busyRunning, releaseBusy, secondStarted;
        DWORD busyThread = 0, secondThread = 0;
        // This job holds the first worker busy until releaseBusy opens.
        scheduler.Schedule(new CFunctionJob([&] {
                               busyThread = GetCurrentThreadId();
                               busyRunning.Open();
                               releaseBusy.Pass();
                           }),
                           true);
        ASSERT_TRUE(busyRunning.Pass());

        // Only the first of these jobs to run records its thread and opens the gate; since the
        // busy job still holds the first worker, the gate opens only if a second worker exists.
        auto waiting = [&] {
            return new CFunctionJob([&] {
                if (!secondStarted.IsOpen()) {
                    secondThread = GetCurrentThreadId();
                    secondStarted.Open();
                }
            });
        };
        scheduler.Schedule(waiting(), true);
        scheduler.Schedule(waiting(), true);
        EXPECT_FALSE(secondStarted.Pass(300)) << "2 waiting, 1 running: no second worker";
        scheduler.Schedule(waiting(), true);
        EXPECT_TRUE(secondStarted.Pass()) << "3 waiting > 2 x 1 running";
        EXPECT_NE(secondThread, busyThread);
        // Let the busy job finish so WaitIdle can return and the scheduler can be destroyed.
        releaseBusy.Open();
        EXPECT_TRUE(scheduler.WaitIdle());
    });
}

TEST(SchedulerOrder, FirstInFirstOutAlsoForJobsQueuedFromARunningJob)
{
    struct Config {
        unsigned own;
        bool exitWhenIdle;
    } configs[] = {{1, true}, {1, false}};
    for (const Config& config : configs) {
        FinishesWithin(30000, [&] {
            async::CJobScheduler scheduler(config.own, 0, config.exitWhenIdle);
            RunLog log;
            Gate queuedInside;
            // n is captured by value because the job runs after this lambda has returned; log is
            // captured by reference and lives until the scheduler is destroyed.
            auto logging = [&](int n) { return new CFunctionJob([&log, n] { log.Add(n); }); };
            // Jobs 2 and 3 are queued from inside a running job, and the 20 ms sleep keeps it
            // running while the outside jobs come in behind them.
            scheduler.Schedule(new CFunctionJob([&] {
                                   log.Add(1);
                                   scheduler.Schedule(logging(2), true);
                                   scheduler.Schedule(logging(3), true);
                                   queuedInside.Open();
                                   Sleep(20);
                               }),
                               true);
            // Waits until 2 and 3 are queued, so every job from 4 on is queued after them.
            ASSERT_TRUE(queuedInside.Pass());
            // From outside, behind them; enough to grow the ring past its first size.
            for (int n = 4; n <= 2500; ++n)
                scheduler.Schedule(logging(n), true);
            EXPECT_TRUE(scheduler.WaitIdle());
            // A log of 1 to 2500 in order means the inside jobs kept their place ahead of all the
            // outside ones, in both configurations.
            EXPECT_EQ(log.Order(), Range(1, 2500)) << "exitWhenIdle " << config.exitWhenIdle;
        });
    }
}

TEST(SchedulerIdle, WaitIdleOnAFreshSchedulerReturnsAtOnce)
{
    struct Config {
        unsigned own, shared;
        bool exitWhenIdle;
    } configs[] = {{1, 0, true}, {2, 0, false}, {0, 0xFFFFFFFFu, false}, {0, 0, false}};
    for (const Config& c : configs) {
        async::CJobScheduler scheduler(c.own, c.shared, c.exitWhenIdle);
        const DWORD start = GetTickCount();
        EXPECT_TRUE(scheduler.WaitIdle());
        // Unsigned subtraction stays correct even if the tick count wraps between the two reads.
        EXPECT_LT(GetTickCount() - start, 1000u);
        EXPECT_EQ(scheduler.GetWaitingCount(), 0u);
    }
}

TEST(SchedulerIdle, DestructorReturnsOnlyAfterEveryQueuedJobRan)
{
    struct Config {
        unsigned own, shared;
        bool exitWhenIdle;
    } configs[] = {{1, 0, true}, {1, 0, false}, {2, 0, false}, {0, 2, false}};
    for (const Config& c : configs) {
        FinishesWithin(30000, [&] {
            // Interlocked increments, because with two workers or shared threads several jobs may
            // run at once.
            volatile LONG ran = 0;
            Gate hold;
            std::thread opener;
            {
                async::CJobScheduler scheduler(c.own, c.shared, c.exitWhenIdle);
                scheduler.Schedule(new CFunctionJob([&] {
                                       hold.Pass();
                                       InterlockedIncrement(&ran);
                                   }),
                                   true);
                for (int i = 0; i < 49; ++i)
                    scheduler.Schedule(new CFunctionJob([&] { InterlockedIncrement(&ran); }), true);
                // The gate opens 100 ms later from another thread, so the scheduler's destructor
                // begins while the first job is still held and 49 more are queued; if the
                // destructor returned early, ran would be below 50.
                opener = std::thread([&] {
                    Sleep(100);
                    hold.Open();
                });
            }
            EXPECT_EQ(ran, 50) << c.own << "/" << c.shared;
            // Joined only after the check; the opener uses hold by reference, and hold lives until
            // this lambda ends.
            opener.join();
        });
    }
}

// The package manager's way: bound members queued on (1, 0, true) schedulers,
// a job that queues work on the other queue, and a job that asks how many wait.
struct Package {
    int id;
};

class Updater {
public:
    async::CJobScheduler DownloadQueue{1, 0, true};
    async::CJobScheduler InstallQueue{1, 0, true};
    Gate firstDownloadRunning, releaseFirstDownload;
    RunLog downloads, installs;
    std::vector<unsigned> waitingSeen;

    // Runs on DownloadQueue's single worker; package 1 blocks until released so that packages 2 to
    // 4 queue behind it.
    void Download(Package* package)
    {
        if (package->id == 1) {
            firstDownloadRunning.Open();
            releaseFirstDownload.Pass();
        }
        downloads.Add(package->id);
        new async::CAsyncCall(&InstallQueue, this, &Updater::Install, package);
        // Read after the install is queued; downloads run one at a time, so download n sees 4 - n
        // still waiting: 3, 2, 1, 0. Only the one download worker writes the vector, and the test
        // reads it after WaitIdle.
        waitingSeen.push_back(DownloadQueue.GetWaitingCount());
    }
    void Install(Package* package) { installs.Add(package->id); }
};

TEST(SchedulerPackageManagerUse, QueuedDownloadsSeeHowManyStillWait)
{
    FinishesWithin(30000, [] {
        Package packages[4] = {{1}, {2}, {3}, {4}};
        Updater updater;
        new async::CAsyncCall(&updater.DownloadQueue, &updater, &Updater::Download, &packages[0]);
        // The first download is waited for until it runs, so the next three are all counted as
        // waiting.
        ASSERT_TRUE(updater.firstDownloadRunning.Pass());
        for (int i = 1; i < 4; ++i)
            new async::CAsyncCall(&updater.DownloadQueue, &updater, &Updater::Download, &packages[i]);
        EXPECT_EQ(updater.DownloadQueue.GetWaitingCount(), 3u);
        updater.releaseFirstDownload.Open();

        // Every install is queued by a download, so once the download queue is idle all installs
        // are queued and waiting on the install queue covers them.
        EXPECT_TRUE(updater.DownloadQueue.WaitIdle());
        EXPECT_TRUE(updater.InstallQueue.WaitIdle());
        EXPECT_EQ(updater.waitingSeen, (std::vector<unsigned>{3, 2, 1, 0})) << "the last download sees none";
        EXPECT_EQ(updater.downloads.Order(), Range(1, 4));
        EXPECT_EQ(updater.installs.Order(), Range(1, 4));
    });
}

} // namespace
