#pragma once
// The lock of every scheduler and pool: a critical section that spins before it
// sleeps, since every section it guards is a few list or count operations.
#include <windows.h>

namespace async {

class CCriticalSection {
public:
    CCriticalSection() { InitializeCriticalSectionAndSpinCount(&m_section, 5000); }
    ~CCriticalSection() { DeleteCriticalSection(&m_section); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&m_section); }
    void Leave() { LeaveCriticalSection(&m_section); }
    bool TryEnter() { return TryEnterCriticalSection(&m_section) != FALSE; }

private:
    CRITICAL_SECTION m_section;
};

// Holds a lock for a scope; Unlock/Lock let a loop run work outside it.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CCriticalSectionLock()
    {
        if (m_held)
            m_section.Leave();
    }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

    void Unlock()
    {
        m_section.Leave();
        m_held = false;
    }
    void Lock()
    {
        m_section.Enter();
        m_held = true;
    }
    bool TryLock()
    {
        m_held = m_section.TryEnter();
        return m_held;
    }

private:
    CCriticalSection& m_section;
    bool m_held = true;
};

} // namespace async
