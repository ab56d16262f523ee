#include "jobs/ThreadPool.h"

#include "jobs/JobScheduler.h"
#include "jobs/WorkerThread.h"

#include <stdlib.h>

#include <algorithm>

namespace async {

namespace {

INIT_ONCE g_buildOnce = INIT_ONCE_STATIC_INIT;
CThreadPool* g_pool = nullptr;

void __cdecl TearDownProcessPool()
{
    g_pool->Teardown();
}


} // namespace

CThreadPool::CThreadPool() : busy(0), target(0), creatable(0), sized(false) {}

BOOL CALLBACK CThreadPool::BuildProcessPool(PINIT_ONCE, PVOID, PVOID*)
{
    // Never deleted: a lent thread that comes back after the teardown still finds
    // the pool, and ends.
    g_pool = new CThreadPool;
    atexit(TearDownProcessPool);
    return TRUE;
}

CThreadPool& CThreadPool::Instance()
{
    InitOnceExecuteOnce(&g_buildOnce, BuildProcessPool, nullptr, nullptr);
    return *g_pool;
}

Worker* CThreadPool::TakeThread()
{
    CCriticalSectionLock guard(lock);
    return TakeThreadLocked();
}

Worker* CThreadPool::TakeThreadOrWait(CJobScheduler* scheduler)
{
    CCriticalSectionLock guard(lock);
    Worker* worker = TakeThreadLocked();
    if (!worker)
        waiting.push_back(scheduler);
    return worker;
}

Worker* CThreadPool::TakeThreadLocked()
{
    Worker* worker;
    if (!idle.empty()) {
        worker = idle.back();
        idle.pop_back();
    } else {
        if (creatable == 0)
            return nullptr;
        worker = new Worker{nullptr, nullptr};
        worker->thread = new CWorkerThread(&CJobScheduler::WorkerCallback, worker);
        if (!worker->thread->Started()) {
            delete worker->thread;
            delete worker;
            return nullptr;
        }
        --creatable;
    }
    ++busy;
    return worker;
}

bool CThreadPool::ReturnThread(Worker* worker)
{
    bool kept;
    {
        CCriticalSectionLock guard(lock);
        --busy;
        kept = idle.size() + busy < target;
        if (kept)
            idle.push_back(worker);
        else
            delete worker;
        if (kept && waiting.empty())
            return true;
    }
    FeedWaiting();
    return kept;
}

void CThreadPool::FeedWaiting()
{
    // Each scheduler waiting now is called at most once: one that cannot be given
    // a thread puts itself back at the end, and must not be called round again.
    size_t calls = 0;
    for (size_t served = 0;; ++served) {
        CJobScheduler* scheduler;
        {
            CCriticalSectionLock guard(lock);
            if (served == 0)
                calls = waiting.size();
            if (served == calls || waiting.empty() || (idle.empty() && creatable == 0))
                return;
            scheduler = waiting.front();
            waiting.pop_front();
        }
        // It borrows what it needs with TakeThread or puts itself back on the list.
        scheduler->TakeSharedThreads();
    }
}

void CThreadPool::SetSize(unsigned n)
{
    std::vector<Worker*> stopping;
    bool grown = false;
    {
        CCriticalSectionLock guard(lock);
        target = n;
        sized = true;
        const unsigned held = static_cast<unsigned>(idle.size()) + busy;
        // Never more threads than the size, counting those still to be made.
        grown = held < n && n - held > creatable;
        creatable = held < n ? n - held : 0;
        while (idle.size() + busy > target && !idle.empty()) {
            stopping.push_back(idle.back());
            idle.pop_back();
        }
    }
    // Joined outside the lock: a thread just given back may still be on its way
    // through ReturnThread and need the lock before it can see its stop.
    for (Worker* worker : stopping) {
        delete worker->thread;
        delete worker;
    }
    if (grown)
        FeedWaiting();
}

void CThreadPool::SizeIfUnsized(unsigned n)
{
    // Decided under the lock, so that two first schedulers, or a first scheduler
    // and an explicit SetSize, do not undo each other; and once only, so that the
    // teardown's size 0 holds for schedulers made later during exit. An unsized
    // pool holds no thread, so there is nothing to stop.
    CCriticalSectionLock guard(lock);
    if (sized)
        return;
    sized = true;
    target = n;
    creatable = n;
}

unsigned CThreadPool::GetSize()
{
    CCriticalSectionLock guard(lock);
    return target;
}

unsigned CThreadPool::LentCount()
{
    CCriticalSectionLock guard(lock);
    return busy;
}

void CThreadPool::AddWaiting(CJobScheduler* scheduler)
{
    CCriticalSectionLock guard(lock);
    waiting.push_back(scheduler);
}

bool CThreadPool::RemoveWaiting(CJobScheduler* scheduler)
{
    CCriticalSectionLock guard(lock);
    auto kept = std::remove(waiting.begin(), waiting.end(), scheduler);
    const bool found = kept != waiting.end();
    waiting.erase(kept, waiting.end());
    return found;
}

void CThreadPool::Teardown()
{
    // The waiting list stays: schedulers still on it take themselves off when
    // they are destroyed.
    SetSize(0);
}

} // namespace async
