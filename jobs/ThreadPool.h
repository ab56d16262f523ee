#pragma once
// The process-wide pool of worker threads that schedulers borrow beyond their own.
// Its size follows the number of processors; schedulers that find it empty wait
// on a list, in the order in which they asked, until threads come back.
#include "jobs/CriticalSection.h"

#include <windows.h>

#include <deque>
#include <vector>

namespace async {

class CJobScheduler;
struct Worker;

class CThreadPool {
public:
    // The process's pool, built on first use; its teardown runs at normal exit.
    static CThreadPool& Instance();

    // A parked thread (the most recently parked first) or a new one, waiting to be
    // resumed by its borrower; null when the pool can give none.
    Worker* TakeThread();
    // TakeThread, and when it gives none, the scheduler joins the waiting list in
    // the same step, so that a thread coming back in between is not missed.
    Worker* TakeThreadOrWait(CJobScheduler* scheduler);
    // A borrower gives back a worker whose owner it has cleared, on that worker's
    // own thread and with no scheduler's lock held; then feeds waiting schedulers.
    // False when the pool has shrunk below what it holds: the worker is deleted
    // and its thread must end by itself.
    bool ReturnThread(Worker* worker);
    // Threads beyond the new size that sit parked are stopped; lent ones are not.
    void SetSize(unsigned n);
    // SetSize(n) unless a size has been set already (by anyone, 0 included).
    void SizeIfUnsized(unsigned n);
    unsigned GetSize();
    // Threads lent to schedulers now.
    unsigned LentCount();
    void AddWaiting(CJobScheduler* scheduler);
    // Removes every occurrence; true when there was one.
    bool RemoveWaiting(CJobScheduler* scheduler);

    // At normal exit: stops every parked thread. Threads still lent end when they
    // come back.
    void Teardown();

private:
    CThreadPool();
    ~CThreadPool() = delete;
    static BOOL CALLBACK BuildProcessPool(PINIT_ONCE, PVOID, PVOID*);
    Worker* TakeThreadLocked();
    // Hands parked (or creatable) threads to waiting schedulers, one scheduler at a
    // time, with the pool's lock released around each call.
    void FeedWaiting();

    std::vector<Worker*> idle;
    unsigned busy;
    unsigned target;
    unsigned creatable;
    CCriticalSection lock;
    std::deque<CJobScheduler*> waiting;
    bool sized;
};

} // namespace async
