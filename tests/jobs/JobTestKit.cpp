/*
 * Helpers for the job tests: a watchdog that runs a test body on its own thread and ends the whole
 * process if it hangs, a starter that releases many threads at once, and a runner that starts this
 * same program as a child limited to one `JobsChild` test. The watchdog and the starter each pair
 * a manual-reset event with waiting, and every one of them joins or waits before it returns.
 */
#include "JobTestKit.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <thread>
#include <vector>

namespace jobtest {

// The body runs on a new thread and the caller waits on a manual-reset event that the thread sets.
// On time-out the failure is recorded and the process ends with code 1, so the function only ever
// returns true.
bool FinishesWithin(DWORD ms, std::function<void()> body)
{
    struct Shared {
        std::function<void()> body;
        HANDLE done;
    };
    // Leaked on time-out: the thread may still use it while the program ends.
    Shared* shared = new Shared{std::move(body), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread runner([shared] {
        shared->body();
        SetEvent(shared->done);
    });
    if (WaitForSingleObject(shared->done, ms) != WAIT_OBJECT_0) {
        runner.detach();
        ADD_FAILURE() << "still running after " << ms << " ms";
        fprintf(stderr, "a job test hung; ending the program\n");
        // Flushed so the failure and the message reach the parent process before ExitProcess ends
        // the program.
        fflush(stdout);
        fflush(stderr);
        ExitProcess(1);
    }
    runner.join();
    CloseHandle(shared->done);
    delete shared;
    return true;
}

// Each thread counts itself ready and then waits on one manual-reset event; once all have counted
// in, setting the event releases them together, and a manual-reset event stays set for any that
// arrive late.
void RunTogether(int count, const std::function<void(int)>& body)
{
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    volatile LONG ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            InterlockedIncrement(&ready);
            WaitForSingleObject(start, INFINITE);
            body(i);
        });
    }
    // Compare-exchange of 0 with 0 reads the count atomically without changing it.
    while (InterlockedCompareExchange(&ready, 0, 0) != count)
        Sleep(0);
    SetEvent(start);
    for (std::thread& t : threads)
        t.join();
    CloseHandle(start);
}

testsupport::ProcessResult RunChild(const std::string& test, DWORD timeoutMs)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Widened character by character, which holds for test names made of ASCII characters.
    std::wstring name(test.begin(), test.end());
    // The flag is needed because every child test carries the DISABLED_ prefix and would otherwise
    // be skipped.
    return testsupport::RunProcess(testsupport::Quote(self) +
                                       L" --gtest_also_run_disabled_tests --gtest_filter=JobsChild." + name,
                                   timeoutMs);
}

} // namespace jobtest
