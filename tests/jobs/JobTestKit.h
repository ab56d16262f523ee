#pragma once
// What the job library's tests share: a job made of a lambda, gates that hold a
// job until the test lets it go, handles on the threads that ran a job, a
// watchdog that turns a hang into a failure, and the child-process runner.
#include "jobs/JobBase.h"

#include "ChildProcess.h"

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace jobtest {

// A job whose work is a function; it counts its runs.
class CFunctionJob : public async::CJobBase {
public:
    explicit CFunctionJob(std::function<void()> work = nullptr) : m_work(std::move(work)) {}
    void Run() override
    {
        InterlockedIncrement(&m_runs);
        if (m_work)
            m_work();
    }
    LONG Runs() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_runs), 0, 0); }

private:
    std::function<void()> m_work;
    volatile LONG m_runs = 0;
};

// A manual-reset event owned for the length of a test.
class Gate {
public:
    Gate() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Gate() { CloseHandle(m_event); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    void Open() { SetEvent(m_event); }
    // Generous by default: a gate that never opens is a failed test, not a hang.
    bool Pass(DWORD ms = 20000) { return WaitForSingleObject(m_event, ms) == WAIT_OBJECT_0; }
    bool IsOpen() { return WaitForSingleObject(m_event, 0) == WAIT_OBJECT_0; }

private:
    HANDLE m_event;
};

// A handle on the calling thread that stays valid after the thread ends.
class ThreadHandle {
public:
    ThreadHandle() = default;
    ~ThreadHandle() { Close(); }
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;
    void TakeCurrent()
    {
        Close();
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &m_handle, SYNCHRONIZE, FALSE,
                        0);
        m_id = GetCurrentThreadId();
    }
    bool Ended(DWORD ms = 0) const { return m_handle && WaitForSingleObject(m_handle, ms) == WAIT_OBJECT_0; }
    DWORD Id() const { return m_id; }

private:
    void Close()
    {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }
    HANDLE m_handle = nullptr;
    DWORD m_id = 0;
};

// Runs `body` on a thread of its own; false when it has not returned in time. A
// test that hangs is reported and the program ends, so that the rest still shows.
bool FinishesWithin(DWORD ms, std::function<void()> body);

// Starts threads that all call `body`(index) as close to the same moment as
// possible, and waits for them.
void RunTogether(int count, const std::function<void(int)>& body);

// Runs the child-mode test JobsChild.<test> of this program in a fresh process.
testsupport::ProcessResult RunChild(const std::string& test, DWORD timeoutMs = 60000);

} // namespace jobtest
