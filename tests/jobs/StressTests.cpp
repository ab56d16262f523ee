// Many threads queue tens of thousands of jobs on a single-thread queue, a
// two-thread queue and the default scheduler, while others wait for, cancel and
// release the jobs they own: every job runs once at most (exactly once unless
// cancelled), the single-thread queue keeps order and never overlaps, every
// destructor returns, and the events in use stay few.
#include "JobTestKit.h"

#include "jobs/EventPool.h"
#include "jobs/JobScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace jobtest;

namespace {

const int kProducers = 3;
const int kJobsEach = 20000;
const int kOwners = 3;

struct Tally {
    // Changed with interlocked operations, read after every thread has ended.
    std::vector<LONG> runs = std::vector<LONG>(kProducers * kJobsEach);
    std::vector<LONG> cancelled = std::vector<LONG>(kProducers * kJobsEach);
    // The last job of each producer that the single-thread queue ran.
    int lastOnSingle[kProducers] = {-1, -1, -1};
    volatile LONG activeOnSingle = 0;
    volatile LONG orderFaults = 0;
    volatile LONG overlapFaults = 0;
};

class StressJob : public async::CJobBase {
public:
    StressJob(Tally& tally, int producer, int seq, bool onSingle, bool owned)
        : m_tally(tally), m_producer(producer), m_seq(seq), m_onSingle(onSingle), m_owned(owned)
    {
    }
    int Index() const { return m_producer * kJobsEach + m_seq; }
    // Owners get their job before it is queued, so that they act on it while it
    // is still queued or running; they wait for this before they touch it.
    std::atomic<bool> queued{false};
    void Run() override
    {
        if (m_onSingle) {
            if (InterlockedIncrement(&m_tally.activeOnSingle) != 1)
                InterlockedIncrement(&m_tally.overlapFaults);
            if (m_tally.lastOnSingle[m_producer] >= m_seq)
                InterlockedIncrement(&m_tally.orderFaults);
            m_tally.lastOnSingle[m_producer] = m_seq;
            InterlockedDecrement(&m_tally.activeOnSingle);
        }
        InterlockedIncrement(&m_tally.runs[Index()]);
        // Some work, so that owners often find their jobs still queued or running.
        for (int i = m_owned ? 2000 : 100; i > 0; --i)
            YieldProcessor();
    }

private:
    Tally& m_tally;
    int m_producer, m_seq;
    bool m_onSingle;
    bool m_owned;
};

// Jobs handed from the producers to the threads that own them. The owners poll
// rather than sleep, so that they reach their jobs while these are still queued
// or running.
class Handoff {
public:
    void Put(StressJob* job)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_jobs.push_back(job);
    }
    void Close() { m_closed = true; }
    StressJob* Take()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (!m_jobs.empty()) {
                    // Newest first: the job most likely to be still queued.
                    StressJob* job = m_jobs.back();
                    m_jobs.pop_back();
                    return job;
                }
            }
            if (m_closed)
                return nullptr;
            SwitchToThread();
        }
    }

private:
    std::mutex m_lock;
    std::deque<StressJob*> m_jobs;
    std::atomic<bool> m_closed{false};
};

TEST(SchedulerStress, QueueWaitCancelAndReleaseFromManyThreads)
{
    FinishesWithin(120000, [] {
        Tally tally;
        Handoff handoff;
        volatile LONG unfinishedWhenTaken = 0;
        const LONG eventsBefore = async::CEventPool::CreatedCount();
        async::CJobScheduler* single = new async::CJobScheduler(1, 0, true);
        async::CJobScheduler* pair = new async::CJobScheduler(2, 0, false);
        async::CJobScheduler* targets[] = {single, pair, nullptr};

        std::vector<std::thread> owners;
        for (int o = 0; o < kOwners; ++o) {
            owners.emplace_back([&] {
                while (StressJob* job = handoff.Take()) {
                    const int index = job->Index();
                    while (!job->queued)
                        YieldProcessor();
                    if (job->GetState() != async::JobState::Finished)
                        InterlockedIncrement(&unfinishedWhenTaken);
                    switch (index % 5) {
                    case 0:
                        job->Release(false);
                        break;
                    case 1:
                        job->Cancel();
                        InterlockedExchange(&tally.cancelled[index], 1);
                        job->Release(false);
                        break;
                    case 2:
                        job->Wait(true);
                        EXPECT_TRUE(job->WaitFor(0));
                        job->Release(false);
                        break;
                    case 3:
                        while (!job->WaitFor(1)) {
                        }
                        job->Release(false);
                        break;
                    default:
                        InterlockedExchange(&tally.cancelled[index], 1);
                        job->Release(true);
                        break;
                    }
                }
            });
        }

        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&, p] {
                for (int seq = 0; seq < kJobsEach; ++seq) {
                    const int target = (seq + p) % 3;
                    // The single-thread queue gets only jobs its worker runs, the
                    // way the package manager uses it.
                    const bool owned = target != 0 && seq % 4 == 0;
                    StressJob* job = new StressJob(tally, p, seq, target == 0, owned);
                    if (owned)
                        handoff.Put(job);
                    job->Schedule(!owned, targets[target]);
                    if (owned)
                        job->queued = true;
                    // Paced, so that owners keep up, and queues run dry and start
                    // again now and then.
                    if (seq % 64 == 63)
                        Sleep(1);
                }
            });
        }
        for (std::thread& t : producers)
            t.join();
        handoff.Close();
        for (std::thread& t : owners)
            t.join();

        delete single;
        delete pair;
        EXPECT_TRUE(async::CJobScheduler::GetDefault()->WaitIdle());

        int notRun = 0, twice = 0;
        for (int i = 0; i < kProducers * kJobsEach; ++i) {
            if (tally.runs[i] > 1)
                ++twice;
            else if (tally.runs[i] == 0 && !tally.cancelled[i])
                ++notRun;
        }
        EXPECT_GT(unfinishedWhenTaken, 0) << "owners raced the workers for some of their jobs";
        EXPECT_EQ(twice, 0);
        EXPECT_EQ(notRun, 0);
        EXPECT_EQ(tally.orderFaults, 0);
        EXPECT_EQ(tally.overlapFaults, 0);
        // Events are pooled: a handful per thread that waits or works at once,
        // not one per job waited on.
        EXPECT_LT(async::CEventPool::CreatedCount() - eventsBefore, 100);
    });
}

} // namespace
