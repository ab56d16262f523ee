#pragma once
// A worker thread and the record that binds it to the scheduler it serves.
#include <windows.h>

#include <stdint.h>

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
    // Both are called under the lock of whoever holds the worker. Park comes before
    // the thread decides to wait, so a Resume in between is not lost.
    void Park();
    void Resume();

private:
    static void __cdecl ThreadProc(void* self);

    uintptr_t handle;
    volatile LONG stop;
    HANDLE done;
    volatile LONG waitBeforeCall;
    HANDLE wake;
    Callback callback;
    Worker* argument;
};

} // namespace async
