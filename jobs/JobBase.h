#pragma once
// The bookkeeping every job shares: claimed and run at most once, waitable,
// cancellable, and destroyed only once no thread and no scheduler needs it.
#include "jobs/EventFlag.h"
#include "jobs/IJob.h"

#include <windows.h>

namespace async {

class CJobBase : public IJob {
public:
    CJobBase() = default;
    // Reports misuse when the job is not deletable yet.
    ~CJobBase() override;
    CJobBase(const CJobBase&) = delete;
    CJobBase& operator=(const CJobBase&) = delete;

    void Schedule(bool autoDelete, CJobScheduler* scheduler) override;
    // Runs the job on this thread unless another thread has claimed it already.
    void Execute() override;
    JobState GetState() override;
    // With runHere the calling thread runs the job if nobody has claimed it yet.
    void Wait(bool runHere) override;
    void OnQueued(CJobScheduler* scheduler) override;
    void OnDequeued(CJobScheduler* scheduler) override;

    virtual void Run() = 0;
    // True once the job is finished, at once or within the time; false on time-out.
    virtual bool WaitFor(DWORD milliseconds);
    // A job cancelled before it is claimed finishes without running.
    virtual void Cancel();
    virtual bool IsCancelled();
    // The owner of a job scheduled without autoDelete is done with it: runs it here
    // if still unclaimed, waits until it is deletable, and destroys it.
    virtual void Release(bool cancel);

private:
    // The last of the claiming thread and the scheduler to let go of the job makes
    // it deletable, so exactly one thread sets the flag and then touches nothing.
    void LetGo();

    CEventFlag finished;
    CEventFlag deletable;
    volatile LONG pending = 1;
    volatile LONG cancelled = 0;
    volatile LONG queued = 0;
    // Threads and schedulers that still use the job: the one that will execute it,
    // plus one while a scheduler holds it.
    volatile LONG holders = 1;
};

} // namespace async
