#pragma once
// A worker thread and the record that binds it to the scheduler it serves.
#include <windows.h>

#include <stdint.h>

#include <vector>

namespace async {

class CJobScheduler;
class CWorkerThread;

// One per worker thread. `owner` is null while the thread sits in the shared pool.
struct Worker {
    CJobScheduler* volatile owner;
    CWorkerThread* thread;
};

// A thread that repeats one step of work (the callback) until the step says it is
// done or another thread stops it, and that sleeps on `wake` between steps
// whenever its owner asks it to.
class CWorkerThread {
public:
    // One step; true means the thread must end.
    typedef bool (*Callback)(Worker* argument);

    // Starts the thread, which waits for Resume before its first step.
    CWorkerThread(Callback callback, Worker* argument);
    // Stops the thread and waits until it has left its loop. A thread that ends by
    // itself destroys its own object.
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // False when the thread could not be started; such an object only needs
    // deleting.
    bool Started() const { return handle != 0; }
    // Both are called under the lock of whoever holds the worker; Park only by
    // the thread itself, from its step. Resume clears waitBeforeCall, which is
    // what lets the thread go on; the signal that makes a waiting thread look
    // again follows with SignalResumed, after the lock is released, since a
    // kernel call under the lock would hold up every other user of it.
    void Park();
    void Resume();
    void SignalResumed();

private:
    static void __cdecl ThreadProc(void* self);
    void WaitUntilResumed();

    uintptr_t handle;
    volatile LONG stop;
    HANDLE done;
    volatile LONG waitBeforeCall;
    HANDLE wake;
    Callback callback;
    Worker* argument;
    // Resumes whose signal is still to come; the object outlives them.
    volatile LONG signalsDue;
};

// Threads resumed under a lock, signalled once it is released.
class CWakeList {
public:
    CWakeList() = default;
    CWakeList(const CWakeList&) = delete;
    CWakeList& operator=(const CWakeList&) = delete;

    void Add(CWorkerThread* thread);
    // Moves the threads out of `other` (under the lock that filled it).
    void TakeFrom(CWakeList& other);
    void Signal();

private:
    static const int kInline = 4;
    CWorkerThread* m_inline[kInline];
    int m_count = 0;
    std::vector<CWorkerThread*> m_more;
};

} // namespace async
