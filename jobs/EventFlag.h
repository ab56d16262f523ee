#pragma once
// A flag that threads can wait on, with a kernel event only once somebody waits.
#include <windows.h>

namespace async {

class CEventFlag {
public:
    CEventFlag() = default;
    // Gives the event, if one was taken, back to the event pool.
    ~CEventFlag();
    CEventFlag(const CEventFlag&) = delete;
    CEventFlag& operator=(const CEventFlag&) = delete;

    bool Test() const;
    // Only the call that changes the flag from 0 to 1 signals the event.
    void Set();
    // True when the flag is set, at once or within the time (INFINITE: no limit);
    // false on time-out or when the wait fails. Any number of threads may wait.
    bool Wait(DWORD milliseconds);

private:
    HANDLE volatile event = nullptr;
    volatile LONG flag = 0;
    // 1 once the thread that set the flag is done with this object: the owner may
    // see the flag and destroy the object while that thread is still signalling.
    volatile LONG settled = 0;
};

} // namespace async
