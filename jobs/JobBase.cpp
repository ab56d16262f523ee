/*
 * Runs each job at most once and destroys it only after both its executor and any scheduler are
 * done with it. Execute claims the job by swapping pending from 1 to 0, runs it unless cancelled,
 * sets finished and lets go. holders starts at 1 for that executor, and OnQueued adds one that
 * OnDequeued drops. Whichever LetGo reaches zero sets deletable, which Release waits on before
 * deleting.
 */
#include "jobs/JobBase.h"

#include "jobs/Interlocked.h"
#include "jobs/JobAssert.h"
#include "jobs/JobScheduler.h"

namespace async {

CJobBase::~CJobBase()
{
    ASYNC_ASSERT(deletable.Test(), L"JobBase", 58);
    // The flags give their events back, deletable's first.
}

void CJobBase::Schedule(bool autoDelete, CJobScheduler* scheduler)
{
    if (!scheduler)
        scheduler = CJobScheduler::GetDefault();
    scheduler->Schedule(this, autoDelete);
}

void CJobBase::Execute()
{
    // A later caller sees 0 and returns without touching finished or holders.
    if (InterlockedExchange(&pending, 0) != 1)
        return;
    if (AtomicRead(cancelled) == 0)
        Run();
    finished.Set();
    LetGo();
}

JobState CJobBase::GetState()
{
    if (AtomicRead(pending) == 1)
        return JobState::Pending;
    // Once claimed, a job reads Running until finished is set, even when cancelled.
    return finished.Test() ? JobState::Finished : JobState::Running;
}

void CJobBase::Wait(bool runHere)
{
    if (runHere)
        Execute();
    finished.Wait(INFINITE);
}

void CJobBase::OnQueued(CJobScheduler*)
{
    if (InterlockedExchange(&queued, 1) == 1) {
        ASYNC_ASSERT(0, L"JobBase", 33);
        return;
    }
    InterlockedIncrement(&holders);
}

void CJobBase::OnDequeued(CJobScheduler*)
{
    if (InterlockedExchange(&queued, 0) == 0) {
        ASYNC_ASSERT(0, L"JobBase", 41);
        return;
    }
    LetGo();
}

bool CJobBase::WaitFor(DWORD milliseconds)
{
    return finished.Wait(milliseconds);
}

void CJobBase::Cancel()
{
    InterlockedExchange(&cancelled, 1);
}

bool CJobBase::IsCancelled()
{
    return AtomicRead(cancelled) == 1;
}

void CJobBase::Release(bool cancel)
{
    if (cancel)
        Cancel();
    if (AtomicRead(pending) == 1)
        Execute();
    deletable.Wait(INFINITE);
    delete this;
}

void CJobBase::LetGo()
{
    if (InterlockedDecrement(&holders) == 0)
        deletable.Set();
}

} // namespace async
