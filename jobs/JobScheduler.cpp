#include "jobs/JobScheduler.h"

#include "jobs/EventPool.h"
#include "jobs/IJob.h"
#include "jobs/Interlocked.h"
#include "jobs/JobAssert.h"
#include "jobs/ThreadPool.h"
#include "jobs/WorkerThread.h"

#include <stdlib.h>

#include <algorithm>

namespace async {

namespace {

// How long a worker watches the empty ring before it parks: longer than a kernel
// call to park and wake a thread costs (tens of microseconds here), short enough
// to be nothing for a thread that then sleeps.
const LONGLONG kWatchMicroseconds = 100;

INIT_ONCE g_defaultOnce = INIT_ONCE_STATIC_INIT;
CJobScheduler* g_default = nullptr;

void __cdecl DestroyDefault()
{
    delete g_default;
}

BOOL CALLBACK BuildDefault(PINIT_ONCE, PVOID, PVOID*)
{
    // Built after the thread pool (its constructor makes sure of that) and so
    // destroyed before the pool's teardown.
    g_default = new CJobScheduler(0, 0xFFFFFFFFu, false);
    atexit(DestroyDefault);
    return TRUE;
}

} // namespace

CJobScheduler::CJobScheduler(unsigned ownThreads, unsigned maxShared, bool exitWhenIdle)
    : idleEvent(CEventPool::Instance().Acquire()), exitWhenIdle(exitWhenIdle)
{
    threads.runningCount = 0;
    threads.idleCount = 0;
    threads.fromShared = 0;
    threads.ownCreatable = ownThreads;
    threads.maxShared = maxShared;
    threads.freeSlots = ownThreads + maxShared;
    threads.waitingForShared = false;

    SYSTEM_INFO info;
    GetSystemInfo(&info);
    spinBeforeParking = info.dwNumberOfProcessors > 1;
    CThreadPool::Instance().SizeIfUnsized(info.dwNumberOfProcessors);
}

CJobScheduler::~CJobScheduler()
{
    // Idle first: queued jobs may still need the threads this scheduler waits for.
    while (!WaitIdle())
        Sleep(1);
    StopWaitingForShared();

    ASYNC_ASSERT(threads.running.empty(), L"JobScheduler", 450);
    ASYNC_ASSERT(threads.fromShared == 0, L"JobScheduler", 451);

    for (Worker* worker : threads.idle) {
        delete worker->thread;
        delete worker;
    }
    threads.idle.clear();
    CEventPool::Instance().Release(idleEvent);
}

CJobScheduler* CJobScheduler::GetDefault()
{
    InitOnceExecuteOnce(&g_defaultOnce, BuildDefault, nullptr, nullptr);
    return g_default;
}

void CJobScheduler::Schedule(IJob* job, bool autoDelete)
{
    job->OnQueued(this);
    CWakeList wakes;
    {
        CCriticalSectionLock guard(lock);
        if (jobs.Empty())
            ResetIdle();
        jobs.Push(job, autoDelete);
        if (jobs.Count() == 1)
            queuedHint.store(true, std::memory_order_relaxed);
        if (exitWhenIdle || (jobs.Count() > 2 * threads.runningCount && threads.freeSlots != 0)) {
            StartWorker();
            wakes.TakeFrom(resumed);
        }
    }
    wakes.Signal();
}

bool CJobScheduler::WaitIdle(DWORD milliseconds)
{
    for (;;) {
        CWakeList wakes;
        {
            CCriticalSectionLock guard(lock);
            if (threads.runningCount == 0) {
                if (jobs.Empty())
                    return true;
                // Queued jobs and no worker. Unless a lent thread will come back
                // to the pool and be passed on to this scheduler, none ever will:
                // a thread could not be started, or none may be. Then the waiting
                // thread does the work itself.
                if (!StartWorker() &&
                    !(threads.waitingForShared && CThreadPool::Instance().LentCount() != 0)) {
                    RunQueuedHere(guard);
                    continue;
                }
                wakes.TakeFrom(resumed);
            }
            ResetIdle();
        }
        wakes.Signal();
        // A wait that runs out of time returns here as well.
        if (WaitForSingleObject(idleEvent, milliseconds) != WAIT_OBJECT_0)
            return false;
    }
}

unsigned CJobScheduler::GetWaitingCount()
{
    CCriticalSectionLock guard(lock);
    return jobs.Count();
}

bool CJobScheduler::StartWorker()
{
    if (!threads.idle.empty()) {
        Worker* worker = threads.idle.back();
        threads.idle.pop_back();
        threads.running.push_back(worker);
        ++threads.runningCount;
        --threads.idleCount;
        --threads.freeSlots;
        worker->thread->Resume();
        resumed.Add(worker->thread);
        return true;
    }
    if (threads.ownCreatable != 0) {
        Worker* worker = new Worker{this, nullptr};
        worker->thread = new CWorkerThread(&WorkerCallback, worker);
        if (worker->thread->Started()) {
            --threads.freeSlots;
            ++threads.runningCount;
            --threads.ownCreatable;
            threads.running.push_back(worker);
            worker->thread->Resume();
            resumed.Add(worker->thread);
            return true;
        }
        // No thread: the entry stays queued, and the next Schedule or a waiter
        // tries again.
        delete worker->thread;
        delete worker;
    }
    if (threads.fromShared < threads.maxShared)
        return BorrowSharedThread();
    return false;
}

bool CJobScheduler::BorrowSharedThread()
{
    if (threads.waitingForShared)
        return false;
    if (Worker* worker = CThreadPool::Instance().TakeThreadOrWait(this)) {
        AdoptSharedThread(worker);
        return true;
    }
    threads.waitingForShared = true;
    return false;
}

void CJobScheduler::AdoptSharedThread(Worker* worker)
{
    ++threads.fromShared;
    ++threads.runningCount;
    --threads.freeSlots;
    threads.running.push_back(worker);
    AtomicWritePointer(worker->owner, this);
    worker->thread->Resume();
    resumed.Add(worker->thread);
}

void CJobScheduler::TakeSharedThreads()
{
    CWakeList wakes;
    CCriticalSectionLock guard(lock);
    threads.waitingForShared = false;
    CThreadPool& pool = CThreadPool::Instance();
    while (jobs.Count() > 2 * threads.runningCount && threads.idle.empty() && threads.ownCreatable == 0 &&
           threads.fromShared < threads.maxShared && !threads.waitingForShared) {
        Worker* worker = pool.TakeThreadOrWait(this);
        if (!worker) {
            threads.waitingForShared = true;
            break;
        }
        AdoptSharedThread(worker);
    }
    wakes.TakeFrom(resumed);
    guard.Unlock();
    wakes.Signal();
}

bool CJobScheduler::WorkerCallback(Worker* worker)
{
    CJobScheduler* owner = AtomicReadPointer(worker->owner);
    NextJob next = owner->GetNextJob(worker);
    if (!next.entry.job)
        return next.end;
    RunEntry(next.entry, owner);
    return false;
}

void CJobScheduler::RunEntry(const JobEntry& entry, CJobScheduler* owner)
{
    // No lock of the scheduler is held while a job runs.
    entry.job->Execute();
    entry.job->OnDequeued(owner);
    if (entry.autoDelete)
        delete entry.job;
}

CJobScheduler::NextJob CJobScheduler::GetNextJob(Worker* worker)
{
    NextJob next = {{nullptr, false}, false};
    bool giveBack = false;
    {
        CCriticalSectionLock guard(lock);
        if (jobs.Pop(next.entry)) {
            NoteTaken();
            return next;
        }
        if (spinBeforeParking) {
            guard.Unlock();
            WatchForEntryThenLock(guard);
            if (jobs.Pop(next.entry)) {
                NoteTaken();
                return next;
            }
        }

        worker->thread->Park();
        if (RemoveRunning(worker)) {
            if (threads.fromShared != 0) {
                // Whichever thread this is, the scheduler lends one back: threads
                // are alike, and the count is what the pool and this scheduler keep.
                LeaveSharedWaitingList();
                AtomicWritePointer<CJobScheduler>(worker->owner, nullptr);
                giveBack = true;
                --threads.fromShared;
            } else if (exitWhenIdle) {
                delete worker;
                ++threads.ownCreatable;
                next.end = true;
            } else {
                threads.idle.push_back(worker);
                ++threads.idleCount;
            }
            ++threads.freeSlots;
            if (--threads.runningCount == 0)
                SignalIdle();
        }
    }
    // Outside this scheduler's lock: the pool may feed waiting schedulers from
    // here, and this scheduler may already be going away. Nothing below touches it.
    if (giveBack && !CThreadPool::Instance().ReturnThread(worker))
        next.end = true;
    return next;
}

bool CJobScheduler::RemoveRunning(Worker* worker)
{
    std::vector<Worker*>& running = threads.running;
    auto found = std::find(running.begin(), running.end(), worker);
    if (found == running.end())
        return false;
    *found = running.back();
    running.pop_back();
    return true;
}

void CJobScheduler::LeaveSharedWaitingList()
{
    // With the lock held this must not wait: when the pool has already taken the
    // scheduler off its list, its TakeSharedThreads is about to run and needs this
    // lock. It clears the flag itself then.
    if (threads.waitingForShared && CThreadPool::Instance().RemoveWaiting(this))
        threads.waitingForShared = false;
}

void CJobScheduler::StopWaitingForShared()
{
    // Called with no lock held (the destructor): waits until the pool can no
    // longer call this scheduler.
    for (;;) {
        {
            CCriticalSectionLock guard(lock);
            if (!threads.waitingForShared)
                return;
            if (CThreadPool::Instance().RemoveWaiting(this)) {
                threads.waitingForShared = false;
                return;
            }
        }
        // Off the list but still flagged: the pool's call is on its way.
        Sleep(1);
    }
}

void CJobScheduler::RunQueuedHere(CCriticalSectionLock& guard)
{
    // The calling thread serves as a worker, taking one of the scheduler's slots,
    // so that the scheduler never runs more jobs at once than it allows.
    Worker self = {this, nullptr};
    const bool ownSlot = threads.ownCreatable != 0;
    if (ownSlot)
        --threads.ownCreatable;
    threads.running.push_back(&self);
    ++threads.runningCount;
    --threads.freeSlots;

    JobEntry entry;
    while (jobs.Pop(entry)) {
        NoteTaken();
        guard.Unlock();
        RunEntry(entry, this);
        guard.Lock();
    }

    RemoveRunning(&self);
    if (ownSlot)
        ++threads.ownCreatable;
    ++threads.freeSlots;
    if (--threads.runningCount == 0)
        SignalIdle();
}

void CJobScheduler::WatchForEntryThenLock(CCriticalSectionLock& guard)
{
    // Only tries the lock once an entry shows, so that the watcher never queues
    // up behind the producer that is adding it. The clock is read only once the
    // wait is not over at once, since most are.
    static LONGLONG ticksPerWatch = 0;
    LARGE_INTEGER start = {}, now;
    for (unsigned i = 1;; ++i) {
        if (queuedHint.load(std::memory_order_relaxed) && guard.TryLock()) {
            if (!jobs.Empty())
                return;
            // Another worker took it first: go on watching.
            guard.Unlock();
        }
        YieldProcessor();
        if (i % 64 == 0) {
            QueryPerformanceCounter(&now);
            if (i == 64) {
                if (ticksPerWatch == 0) {
                    LARGE_INTEGER frequency;
                    QueryPerformanceFrequency(&frequency);
                    ticksPerWatch = frequency.QuadPart * kWatchMicroseconds / 1000000 + 1;
                }
                start = now;
            } else if (now.QuadPart - start.QuadPart >= ticksPerWatch) {
                break;
            }
            // Gives way to a producer that shares this processor.
            SwitchToThread();
        }
    }
    guard.Lock();
}

void CJobScheduler::NoteTaken()
{
    if (jobs.Empty())
        queuedHint.store(false, std::memory_order_relaxed);
}

void CJobScheduler::SignalIdle()
{
    if (!idleSignalled) {
        SetEvent(idleEvent);
        idleSignalled = true;
    }
}

void CJobScheduler::ResetIdle()
{
    if (idleSignalled) {
        ResetEvent(idleEvent);
        idleSignalled = false;
    }
}

} // namespace async
