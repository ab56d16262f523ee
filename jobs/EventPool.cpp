#include "jobs/EventPool.h"

#include "jobs/Interlocked.h"

#include <stdlib.h>

namespace async {

namespace {

volatile LONG g_created = 0;
INIT_ONCE g_buildOnce = INIT_ONCE_STATIC_INIT;
CEventPool* g_pool = nullptr;

void __cdecl TearDownProcessPool()
{
    g_pool->Teardown();
}

BOOL CALLBACK BuildProcessPool(PINIT_ONCE, PVOID, PVOID*)
{
    // Never deleted: objects destroyed after the teardown still call it.
    g_pool = new CEventPool;
    atexit(TearDownProcessPool);
    return TRUE;
}

} // namespace

CEventPool& CEventPool::Instance()
{
    InitOnceExecuteOnce(&g_buildOnce, BuildProcessPool, nullptr, nullptr);
    return *g_pool;
}

CEventPool::CEventPool() : enabled(1) {}

CEventPool::~CEventPool()
{
    CloseAll();
}

HANDLE CEventPool::Acquire()
{
    if (InterlockedCompareExchange(&enabled, 1, 1) == 1) {
        CCriticalSectionLock guard(lock);
        if (!events.empty()) {
            HANDLE event = events.back();
            events.pop_back();
            return event;
        }
    }
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event)
        InterlockedIncrement(&g_created);
    return event;
}

void CEventPool::AcquireInto(HANDLE volatile& slot)
{
    if (AtomicReadPointer<void>(slot))
        return;
    HANDLE event = Acquire();
    if (!event)
        return;
    if (InterlockedCompareExchangePointer(&slot, event, nullptr) != nullptr)
        Release(event);
}

void CEventPool::Release(HANDLE event)
{
    if (!event)
        return;
    ResetEvent(event);
    if (InterlockedCompareExchange(&enabled, 1, 1) == 1) {
        CCriticalSectionLock guard(lock);
        events.push_back(event);
        return;
    }
    CloseHandle(event);
}

void CEventPool::CloseAll()
{
    CCriticalSectionLock guard(lock);
    while (!events.empty()) {
        CloseHandle(events.back());
        events.pop_back();
    }
}

void CEventPool::Teardown()
{
    // Pooling stops before the pooled events are closed, so an event given back
    // in between is closed rather than left in the list. The lock stays: a thread
    // that is still running may be inside it.
    InterlockedExchange(&enabled, 0);
    CloseAll();
}

LONG CEventPool::CreatedCount()
{
    return AtomicRead(g_created);
}

} // namespace async
