// Queues and runs a million empty jobs on job schedulers and on a plain queue
// (one mutex, one condition variable, a std::deque, std::thread workers) in the
// same run, and counts what the schedulers' ring allocates once it has grown.
//     jobs_bench [jobs]
#include "jobs/AsyncCall.h"
#include "jobs/JobBase.h"
#include "jobs/JobRing.h"
#include "jobs/JobScheduler.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// Every operator new of the program, counted.
static volatile LONG g_allocations = 0;

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every allocation on any thread is counted with an interlocked increment, since workers allocate
// too. A zero size is raised to 1 so that malloc does not return null for an empty request, and a
// real null becomes std::bad_alloc, as operator new must throw.
void* operator new(size_t size)
{
    InterlockedIncrement(&g_allocations);
    if (void* p = malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Goes through the scalar form, so an array allocation is counted once.
void* operator new[](size_t size)
{
    return operator new(size);
}
// All four delete forms free with free(), matching the malloc in operator new. The sized forms
// ignore the size.
void operator delete(void* p) noexcept
{
    free(p);
}
void operator delete[](void* p) noexcept
{
    free(p);
}
void operator delete(void* p, size_t) noexcept
{
    free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    free(p);
}

namespace {

// A compare-exchange of 0 against 0 leaves the counter as it is but reads it with an interlocked
// operation, so counts made on worker threads are seen.
LONG Allocations()
{
    return InterlockedCompareExchange(&g_allocations, 0, 0);
}

// Runs nothing, so a measurement holds only the cost of queueing a job and taking it.
class EmptyJob : public async::CJobBase {
public:
    void Run() override {}
};

// Holds a scheduler's worker until it is opened.
class GateJob : public async::CJobBase {
public:
    // A manual-reset event that starts unsignalled: Run blocks the worker until Open, and once
    // opened the event stays open.
    GateJob() : m_open(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~GateJob() override { CloseHandle(m_open); }
    void Open() { SetEvent(m_open); }
    void Run() override { WaitForSingleObject(m_open, INFINITE); }

private:
    HANDLE m_open;
};

// The bound calls run on worker threads, so the count is kept with an interlocked increment. It
// grows across rounds and is never checked.
struct Target {
    volatile LONG calls = 0;
    void Call(int) { InterlockedIncrement(&calls); }
};

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

// The allocations are the change in the global counter over the run. That change includes
// allocations made by any thread in that time, not only by the code being timed.
struct Measure {
    double seconds;
    LONG allocations;
};

// One producer queues every job, then waits until all have run.
Measure RunOnScheduler(async::CJobScheduler& scheduler, std::vector<EmptyJob*>& jobs)
{
    // The jobs are made before this point and freed after it, so their own allocations stay out of
    // the count. WaitIdle is inside the timed span, so the time runs until the last job has run.
    const LONG before = Allocations();
    const LARGE_INTEGER start = Now();
    for (EmptyJob* job : jobs)
        scheduler.Schedule(job, false);
    scheduler.WaitIdle();
    const LARGE_INTEGER end = Now();
    return {Seconds(start, end), Allocations() - before};
}

Measure RunBoundCallsOnScheduler(async::CJobScheduler& scheduler, Target& target, int count)
{
    const LONG before = Allocations();
    const LARGE_INTEGER start = Now();
    // The pointer from new is not kept here. Each call's allocation falls inside the measured
    // span.
    for (int i = 0; i < count; ++i)
        new async::CAsyncCall(&scheduler, &target, &Target::Call, i);
    scheduler.WaitIdle();
    const LARGE_INTEGER end = Now();
    return {Seconds(start, end), Allocations() - before};
}

// The plain queue the schedulers are measured against.
template <typename Item>
class PlainQueue {
public:
    // The workers start in the constructor. Because RunOnPlainQueue builds the queue after
    // starting its clock, thread creation is timed on this side.
    PlainQueue(unsigned workers, std::function<void(Item&)> run) : m_run(std::move(run))
    {
        for (unsigned i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { Work(); });
    }
    void Push(Item item)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_items.push_back(std::move(item));
        }
        // Notifies after the guard has released the mutex, so a woken worker does not at once
        // block on a lock still held.
        m_ready.notify_one();
    }
    // Lets the workers empty the queue and end.
    void Finish()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_finishing = true;
        }
        m_ready.notify_all();
        for (std::thread& t : m_workers)
            t.join();
    }

private:
    void Work()
    {
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                // The predicate guards against spurious wakeups. A worker returns only when the
                // queue is empty and Finish has been called, so every item pushed before Finish
                // still runs.
                m_ready.wait(guard, [this] { return m_finishing || !m_items.empty(); });
                if (m_items.empty())
                    return;
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            // Runs outside the lock, so other workers can take items meanwhile.
            m_run(item);
        }
    }

    std::function<void(Item&)> m_run;
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<Item> m_items;
    bool m_finishing = false;
    std::vector<std::thread> m_workers;
};

Measure RunOnPlainQueue(unsigned workers, std::vector<EmptyJob*>& jobs)
{
    const LONG before = Allocations();
    const LARGE_INTEGER start = Now();
    // The queue is built and its threads joined within the timed span, which the scheduler side
    // does not pay per round.
    PlainQueue<EmptyJob*> queue(workers, [](EmptyJob*& job) { job->Execute(); });
    for (EmptyJob* job : jobs)
        queue.Push(job);
    queue.Finish();
    const LARGE_INTEGER end = Now();
    return {Seconds(start, end), Allocations() - before};
}

Measure RunBoundCallsOnPlainQueue(unsigned workers, Target& target, int count)
{
    const LONG before = Allocations();
    const LARGE_INTEGER start = Now();
    // Each call made on the heap and deleted by the worker, as a bound call is.
    PlainQueue<std::function<void()>*> queue(workers, [](std::function<void()>*& call) {
        (*call)();
        delete call;
    });
    for (int i = 0; i < count; ++i)
        queue.Push(new std::function<void()>([&target, i] { target.Call(i); }));
    queue.Finish();
    const LARGE_INTEGER end = Now();
    return {Seconds(start, end), Allocations() - before};
}

std::vector<EmptyJob*> MakeJobs(int count)
{
    std::vector<EmptyJob*> jobs(count);
    for (EmptyJob*& job : jobs)
        job = new EmptyJob;
    return jobs;
}

void FreeJobs(std::vector<EmptyJob*>& jobs)
{
    for (EmptyJob* job : jobs)
        delete job;
    jobs.clear();
}

// Keeps the fastest round, together with the allocation count of that same round. The start of
// 1e30 is replaced by any real round; with zero rounds it is returned as it is.
template <typename F>
Measure Best(int rounds, F run)
{
    Measure best = {1e30, 0};
    for (int i = 0; i < rounds; ++i) {
        Measure m = run();
        if (m.seconds < best.seconds)
            best = m;
    }
    return best;
}

// Throughput is count divided by seconds: 1,000,000 jobs in 0.25 s prints 4000000 jobs/s.
void Report(const char* what, const Measure& m, int count)
{
    printf("  %-40s %12.0f jobs/s  (%.3f s, %ld allocations)\n", what, count / m.seconds, m.seconds,
           static_cast<long>(m.allocations));
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, which makes every timed run empty.
    const int count = argc > 1 ? atoi(argv[1]) : 1000000;
    const int rounds = 3;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const unsigned processors = info.dwNumberOfProcessors;
    printf("%d empty jobs, one producer, %u processors, best of %d rounds\n\n", count, processors, rounds);

    // The ring alone: a bounded queue allocates only while it grows to the size
    // it needs (once here, 1024 to 2048 entries), and nothing after that.
    {
        async::CJobRing ring;
        async::JobEntry entry;
        auto churn = [&](int operations) {
            for (int i = 0; i < operations; ++i) {
                // The count climbs to 701 and is then popped back to 700, so about 700 entries
                // stay live while the ring wraps.
                ring.Push(nullptr, false);
                if (ring.Count() > 700)
                    ring.Pop(entry);
            }
        };
        const LONG atStart = Allocations();
        churn(10000);
        // The first 10,000 operations include the growth. The 10 * count operations that follow
        // measure steady use: 10,000,000 for the default count.
        const LONG growing = Allocations() - atStart;
        const LONG before = Allocations();
        churn(10 * count);
        printf("ring, 700 live: %ld allocation(s) while growing to %u entries, then %ld in %d pushes and pops\n\n",
               static_cast<long>(growing), ring.Capacity(), static_cast<long>(Allocations() - before), 10 * count);
    }

    // Each side alone: queueing while the only worker is held, then running what
    // was queued with nobody queueing.
    {
        async::CJobScheduler scheduler(1, 0, false);
        std::vector<EmptyJob*> jobs = MakeJobs(count);
        GateJob* gate = new GateJob;
        // Queued first and given 50 ms to be taken, so the only worker sits blocked in it while
        // the loop below only queues.
        scheduler.Schedule(gate, true);
        Sleep(50);
        const LARGE_INTEGER start = Now();
        for (EmptyJob* job : jobs)
            scheduler.Schedule(job, false);
        const LARGE_INTEGER queued = Now();
        gate->Open();
        scheduler.WaitIdle();
        const LARGE_INTEGER ran = Now();
        FreeJobs(jobs);
        // Nanoseconds per job are seconds * 1e9 / count: 0.05 s for 1,000,000 jobs gives 50 ns.
        printf("each side alone: %.0f ns to queue a job, %.0f ns to take and run one\n\n",
               Seconds(start, queued) * 1e9 / count, Seconds(queued, ran) * 1e9 / count);
    }

    struct Config {
        const char* name;
        unsigned own;
        bool exitWhenIdle;
    } configs[] = {{"(1, 0, true)", 1, true}, {"own threads = processors", processors, false}};

    for (const Config& c : configs) {
        printf("scheduler %s against a plain queue with %u worker(s):\n", c.name, c.own);
        std::vector<EmptyJob*> jobs = MakeJobs(count);
        async::CJobScheduler scheduler(c.own, 0, c.exitWhenIdle);

        // A fresh scheduler's first round includes the ring's growth. The best-of rounds reuse the
        // same scheduler, so they run on the grown ring.
        Measure first = RunOnScheduler(scheduler, jobs);
        FreeJobs(jobs);
        Measure scheduled = Best(rounds, [&] {
            jobs = MakeJobs(count);
            Measure m = RunOnScheduler(scheduler, jobs);
            FreeJobs(jobs);
            return m;
        });
        Measure plain = Best(rounds, [&] {
            jobs = MakeJobs(count);
            Measure m = RunOnPlainQueue(c.own, jobs);
            FreeJobs(jobs);
            return m;
        });
        Report("first round (ring grows)", first, count);
        Report("scheduler, ring grown", scheduled, count);
        Report("plain queue", plain, count);
        // Plain time over scheduler time: plain 0.6 s against scheduler 0.3 s prints 2.00, and
        // values above 1 mean the scheduler was faster.
        printf("  %-40s %12.2f\n", "ratio scheduler / plain", plain.seconds / scheduled.seconds);

        Target target;
        Measure calls = Best(rounds, [&] { return RunBoundCallsOnScheduler(scheduler, target, count); });
        // The plain queue gets c.own workers, the same number passed to the scheduler as its first
        // argument.
        Measure plainCalls = Best(rounds, [&] { return RunBoundCallsOnPlainQueue(c.own, target, count); });
        Report("bound calls (new CAsyncCall)", calls, count);
        Report("plain queue of new std::function", plainCalls, count);
        printf("  %-40s %12.2f\n\n", "ratio scheduler / plain", plainCalls.seconds / calls.seconds);
    }
    return 0;
}
