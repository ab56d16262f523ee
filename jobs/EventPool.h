#pragma once
// The process-wide pool of manual-reset events. Jobs, schedulers and worker
// threads take an event when they need one and give it back afterwards, so the
// kernel objects are created once and then reused.
#include "jobs/CriticalSection.h"

#include <windows.h>

#include <vector>

namespace async {

class CEventPool {
public:
    // The process's pool, built on first use; its teardown runs at normal exit.
    static CEventPool& Instance();

    // A pool of one's own; the process's pool is Instance().
    CEventPool();
    ~CEventPool();
    CEventPool(const CEventPool&) = delete;
    CEventPool& operator=(const CEventPool&) = delete;

    // A pooled event (the most recently given back first), else a new one; never
    // signalled. Null only when no event can be created.
    HANDLE Acquire();
    // Fills an empty slot with Acquire(). Several threads may fill the same slot at
    // once: one event wins and the others go back to the pool.
    void AcquireInto(HANDLE volatile& slot);
    // Resets the event and keeps it; after the teardown, closes it instead.
    void Release(HANDLE event);
    void CloseAll();
    // From here on nothing is pooled: Acquire creates, Release closes. Objects that
    // are destroyed later during exit still work.
    void Teardown();

    // Events this process has created through any pool, for diagnostics.
    static LONG CreatedCount();

private:
    CCriticalSection lock;
    std::vector<HANDLE> events;
    volatile LONG enabled;
};

} // namespace async
