#include "jobs/EventFlag.h"

#include "jobs/EventPool.h"
#include "jobs/Interlocked.h"

namespace async {

CEventFlag::~CEventFlag()
{
    if (Test()) {
        while (AtomicRead(settled) == 0)
            SwitchToThread();
    }
    HANDLE taken = AtomicReadPointer<void>(event);
    if (taken)
        CEventPool::Instance().Release(taken);
}

bool CEventFlag::Test() const
{
    return AtomicRead(flag) == 1;
}

void CEventFlag::Set()
{
    // The flag changes before the slot is read, and a waiter fills the slot before
    // it tests the flag again: whichever comes second sees the other's change.
    if (InterlockedExchange(&flag, 1) != 0)
        return;
    HANDLE taken = AtomicReadPointer<void>(event);
    if (taken)
        SetEvent(taken);
    InterlockedExchange(&settled, 1);
}

bool CEventFlag::Wait(DWORD milliseconds)
{
    if (Test())
        return true;
    CEventPool::Instance().AcquireInto(event);
    if (Test())
        return true;
    HANDLE taken = AtomicReadPointer<void>(event);
    if (!taken) {
        // No event could be made: poll rather than give up on the wait.
        DWORD start = GetTickCount();
        while (!Test()) {
            if (milliseconds != INFINITE && GetTickCount() - start >= milliseconds)
                return false;
            Sleep(1);
        }
        return true;
    }
    return WaitForSingleObject(taken, milliseconds) == WAIT_OBJECT_0;
}

} // namespace async
