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
      argument(argument),
      signalsDue(0)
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
    // A resumer may still be about to signal `wake`; it must not reach an event
    // that is back in the pool.
    while (AtomicRead(signalsDue) != 0)
        SwitchToThread();
    CEventPool::Instance().Release(wake);
    CEventPool::Instance().Release(done);
}

void CWorkerThread::Park()
{
    // No kernel call here, under the owner's lock: the thread resets `wake`
    // itself each time it has been woken (see WaitUntilResumed).
    InterlockedExchange(&waitBeforeCall, 1);
}

void CWorkerThread::Resume()
{
    InterlockedIncrement(&signalsDue);
    InterlockedExchange(&waitBeforeCall, 0);
}

void CWorkerThread::SignalResumed()
{
    SetEvent(wake);
    InterlockedDecrement(&signalsDue);
}

void CWakeList::Add(CWorkerThread* thread)
{
    if (m_count < kInline)
        m_inline[m_count++] = thread;
    else
        m_more.push_back(thread);
}

void CWakeList::TakeFrom(CWakeList& other)
{
    for (int i = 0; i < other.m_count; ++i)
        Add(other.m_inline[i]);
    for (CWorkerThread* thread : other.m_more)
        Add(thread);
    other.m_count = 0;
    other.m_more.clear();
}

void CWakeList::Signal()
{
    for (int i = 0; i < m_count; ++i)
        m_inline[i]->SignalResumed();
    for (CWorkerThread* thread : m_more)
        thread->SignalResumed();
    m_count = 0;
    m_more.clear();
}

void CWorkerThread::WaitUntilResumed()
{
    // waitBeforeCall decides; `wake` only tells the thread to look again. A signal
    // left over from an earlier Resume (one that came before the thread got here)
    // therefore costs one more look, never a step taken while parked.
    while (AtomicRead(waitBeforeCall)) {
        WaitForSingleObject(wake, INFINITE);
        ResetEvent(wake);
    }
}

void __cdecl CWorkerThread::ThreadProc(void* self)
{
    CWorkerThread* thread = static_cast<CWorkerThread*>(self);
    thread->WaitUntilResumed();
    while (!AtomicRead(thread->stop)) {
        if (thread->callback(thread->argument)) {
            // Nobody else refers to this thread any more: it cleans up after itself.
            InterlockedExchange(&thread->stop, 1);
            SetEvent(thread->done);
            delete thread;
            return;
        }
        thread->WaitUntilResumed();
    }
    // Whoever stopped the thread destroys the object once `done` is signalled.
    SetEvent(thread->done);
}

} // namespace async
