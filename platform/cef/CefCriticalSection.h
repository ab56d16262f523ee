#pragma once
// A lock for data that the runtime's threads and the client's threads share.
#include <windows.h>

class CefCriticalSection {
public:
    CefCriticalSection() { InitializeCriticalSection(&m_section); }
    ~CefCriticalSection() { DeleteCriticalSection(&m_section); }
    CefCriticalSection(const CefCriticalSection&) = delete;
    CefCriticalSection& operator=(const CefCriticalSection&) = delete;

    void Lock() { EnterCriticalSection(&m_section); }
    void Unlock() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

// Holds a CefCriticalSection for its scope.
class CefAutoLock {
public:
    explicit CefAutoLock(CefCriticalSection& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CefAutoLock() { m_lock.Unlock(); }
    CefAutoLock(const CefAutoLock&) = delete;
    CefAutoLock& operator=(const CefAutoLock&) = delete;

private:
    CefCriticalSection& m_lock;
};
