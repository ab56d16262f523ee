// The engine's part in the end of the program: at close the window stops the
// jobs and waits for the one that runs, while it goes on handling the window
// operations that job sends, before it hands over to the self-update and ends
// the process. No install is ever cut between its backup and its copy.
#include "packages/PackagesUpdater.h"

#include <process.h>

void CPackagesUpdater::Stop()
{
    m_stopping = true;
}

namespace {

unsigned __stdcall WaitForQueues(void* engine)
{
    static_cast<CPackagesUpdater*>(engine)->WaitUntilIdle();
    return 0;
}

// Handles every message waiting for this thread, sent ones included; a quit
// request is kept for whoever runs the loop outside the wait.
void DispatchWaiting(bool* quit, int* quitCode)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            *quit = true;
            *quitCode = static_cast<int>(msg.wParam);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

void CPackagesUpdater::WaitUntilIdleDispatching()
{
    bool quit = false;
    int quitCode = 0;
    // The queues are waited for on a thread of their own; this thread handles
    // its messages until that thread is done.
    HANDLE waiter = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitForQueues, this, 0, nullptr));
    bool idle = false;
    if (waiter != nullptr) {
        for (;;) {
            const DWORD woken = MsgWaitForMultipleObjects(1, &waiter, FALSE, INFINITE, QS_ALLINPUT);
            if (woken == WAIT_OBJECT_0) {
                idle = true;
                break;
            }
            if (woken != WAIT_OBJECT_0 + 1)
                break;
            DispatchWaiting(&quit, &quitCode);
        }
    }
    // Without that thread, or when the message wait fails, this thread waits
    // for the queues itself, a little at a time, and handles its messages in
    // between: returning early would let the process end in the middle of an
    // install, between its backup and its copy. The download queue first: only
    // its jobs queue installs.
    while (!idle) {
        DispatchWaiting(&quit, &quitCode);
        idle = DownloadQueue.WaitIdle(10) && InstallQueue.WaitIdle(10);
    }
    if (waiter != nullptr)
        CloseHandle(waiter);
    if (quit)
        PostQuitMessage(quitCode);
}
