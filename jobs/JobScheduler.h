#pragma once
// A first-in, first-out queue of jobs run by worker threads: up to ownThreads of
// its own, and up to maxShared borrowed from the process's shared thread pool.
// A worker that finds the queue empty parks (own threads), goes back to the pool
// (while the scheduler holds borrowed ones) or, with exitWhenIdle, ends.
#include "jobs/CriticalSection.h"
#include "jobs/JobRing.h"
#include "jobs/WorkerThread.h"

#include <windows.h>

#include <atomic>
#include <vector>

namespace async {

class IJob;
class CThreadPool;
struct Worker;

class CJobScheduler {
public:
    CJobScheduler(unsigned ownThreads, unsigned maxShared, bool exitWhenIdle);
    // Waits until every queued job has run, then stops the parked threads.
    ~CJobScheduler();
    CJobScheduler(const CJobScheduler&) = delete;
    CJobScheduler& operator=(const CJobScheduler&) = delete;

    // Queues a job; with autoDelete its worker destroys it after running it.
    void Schedule(IJob* job, bool autoDelete);
    // Blocks until no worker runs and no job is queued; false when waiting
    // fails, or when the queue is still busy after `milliseconds`. Queued jobs
    // that no worker will ever come for (no thread could be started, or none
    // may be) are run on the calling thread.
    bool WaitIdle(DWORD milliseconds = INFINITE);
    // Jobs queued and not yet taken by a worker; a running job is not counted.
    unsigned GetWaitingCount();

    // The process's scheduler for jobs given none: borrowed threads only, no limit.
    static CJobScheduler* GetDefault();

    // Called by the shared pool, with no lock held, after it has taken this
    // scheduler off its waiting list because threads came back.
    void TakeSharedThreads();

private:
    friend class CThreadPool;

    struct NextJob {
        JobEntry entry;
        bool end;   // no job, and the worker's thread must end
    };

    bool StartWorker();
    bool BorrowSharedThread();
    void AdoptSharedThread(Worker* worker);
    static bool WorkerCallback(Worker* worker);
    NextJob GetNextJob(Worker* worker);
    bool RemoveRunning(Worker* worker);
    void LeaveSharedWaitingList();
    void StopWaitingForShared();
    void RunQueuedHere(CCriticalSectionLock& guard);
    void WatchForEntryThenLock(CCriticalSectionLock& guard);
    void NoteTaken();
    void SignalIdle();
    void ResetIdle();
    static void RunEntry(const JobEntry& entry, CJobScheduler* owner);

    CCriticalSection lock;
    CJobRing jobs;
    struct {
        std::vector<Worker*> running;
        std::vector<Worker*> idle;
        unsigned runningCount;
        unsigned idleCount;
        unsigned ownCreatable;
        unsigned fromShared;
        unsigned maxShared;
        unsigned freeSlots;
        bool waitingForShared;
    } threads;
    HANDLE idleEvent;
    bool exitWhenIdle;

    // Workers resumed under the lock, to be signalled once it is released.
    CWakeList resumed;

    // Whether idleEvent is signalled now, so that it is set and reset only when
    // its state changes: each change is a kernel call made under the lock.
    bool idleSignalled = false;
    // Whether the ring held entries when last changed under the lock, for a
    // worker that watches for new entries without taking the lock. Written only
    // when that changes, so that producer and workers do not trade its line.
    std::atomic<bool> queuedHint{false};
    // More than one processor: a worker that finds the ring empty watches it a
    // moment before it parks, since parking and waking again cost far more than
    // the wait for a producer's next entry.
    bool spinBeforeParking;
};

} // namespace async
