// Many threads queue tens of thousands of jobs on a single-thread queue, a
// two-thread queue and the default scheduler, while others wait for, cancel and
// release the jobs they own: every job runs once at most (exactly once unless
// cancelled), the single-thread queue keeps order and never overlaps, every
// destructor returns, and the events in use stay few.
#include "JobTestKit.h"

#include "jobs/EventPool.h"
#include "jobs/JobScheduler.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace jobtest;

namespace {

const int kProducers = 3;
const int kJobsEach = 10000;
const int kOwners = 2;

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
    StressJob(Tally& tally, int producer, int seq, bool onSingle)
        : m_tally(tally), m_producer(producer), m_seq(seq), m_onSingle(onSingle)
    {
    }
    int Index() const { return m_producer * kJobsEach + m_seq; }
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
    }

private:
    Tally& m_tally;
    int m_producer, m_seq;
    bool m_onSingle;
};

// Jobs handed from the producers to the threads that own them.
class Handoff {
public:
    void Put(StressJob* job)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_jobs.push_back(job);
        }
        m_ready.notify_one();
    }
    void Close()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_closed = true;
        }
        m_ready.notify_all();
    }
    StressJob* Take()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_ready.wait(guard, [this] { return m_closed || !m_jobs.empty(); });
        if (m_jobs.empty())
            return nullptr;
        StressJob* job = m_jobs.front();
        m_jobs.pop_front();
        return job;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<StressJob*> m_jobs;
    bool m_closed = false;
};

TEST(SchedulerStress, QueueWaitCancelAndReleaseFromManyThreads)
{
    FinishesWithin(120000, [] {
        Tally tally;
        Handoff handoff;
        const LONG eventsBefore = async::CEventPool::CreatedCount();
        async::CJobScheduler* single = new async::CJobScheduler(1, 0, true);
        async::CJobScheduler* pair = new async::CJobScheduler(2, 0, false);
        async::CJobScheduler* targets[] = {single, pair, nullptr};

        std::vector<std::thread> owners;
        for (int o = 0; o < kOwners; ++o) {
            owners.emplace_back([&] {
                while (StressJob* job = handoff.Take()) {
                    const int index = job->Index();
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
                    StressJob* job = new StressJob(tally, p, seq, target == 0);
                    job->Schedule(!owned, targets[target]);
                    if (owned)
                        handoff.Put(job);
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
