#include "jobs/WorkerThread.h"

#include "jobs/EventPool.h"
#include "jobs/Interlocked.h"

#include <process.h>

namespace async {

CWorkerThread::CWorkerThread(Callback callback, Worker* argument)
    : handle(0),
      stop(0),
      done(CEventPool::Instance().Acquire()),
      waitBeforeCall(1),
      wake(CEventPool::Instance().Acquire()),
      callback(callback),
      argument(argument)
{
    // The thread touches nothing but waitBeforeCall and wake until it is resumed,
    // which its owner does only after this constructor has returned.
    uintptr_t started = _beginthread(ThreadProc, 0, this);
    if (started != 0 && started != static_cast<uintptr_t>(-1))
        handle = started;
}

CWorkerThread::~CWorkerThread()
{
    if (handle) {
        InterlockedExchange(&stop, 1);
        InterlockedExchange(&waitBeforeCall, 0);
        SetEvent(wake);
        WaitForSingleObject(done, INFINITE);
    }
    CEventPool::Instance().Release(wake);
    CEventPool::Instance().Release(done);
}

void CWorkerThread::Park()
{
    ResetEvent(wake);
    InterlockedExchange(&waitBeforeCall, 1);
}

void CWorkerThread::Resume()
{
    InterlockedExchange(&waitBeforeCall, 0);
    SetEvent(wake);
}

void __cdecl CWorkerThread::ThreadProc(void* self)
{
    CWorkerThread* thread = static_cast<CWorkerThread*>(self);
    if (AtomicRead(thread->waitBeforeCall))
        WaitForSingleObject(thread->wake, INFINITE);
    while (!AtomicRead(thread->stop)) {
        if (thread->callback(thread->argument)) {
            // Nobody else refers to this thread any more: it cleans up after itself.
            InterlockedExchange(&thread->stop, 1);
            SetEvent(thread->done);
            delete thread;
            return;
        }
        if (AtomicRead(thread->waitBeforeCall))
            WaitForSingleObject(thread->wake, INFINITE);
    }
    // Whoever stopped the thread destroys the object once `done` is signalled.
    SetEvent(thread->done);
}

} // namespace async
