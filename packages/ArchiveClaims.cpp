/*
 * Keeps a list of claimed paths under one mutex, compared ordinally without regard to case.
 * Acquire waits on the condition variable until no entry matches. Release erases one match and
 * wakes every waiter, so each one rechecks its own path.
 */
#include "packages/ArchiveClaims.h"

#include <windows.h>

namespace {

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace

bool CArchiveClaims::IsHeld(const std::wstring& path) const
{
    // No lock is taken here; the only caller runs it as Acquire's wait predicate with m_lock held.
    for (const std::wstring& held : m_held) {
        if (SamePath(held, path))
            return true;
    }
    return false;
}

void CArchiveClaims::Acquire(const std::wstring& path)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // The predicate is checked again after every wake, so a release of another path keeps this
    // caller waiting.
    m_released.wait(hold, [&] { return !IsHeld(path); });
    m_held.push_back(path);
}

void CArchiveClaims::Release(const std::wstring& path)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if (SamePath(*it, path)) {
                m_held.erase(it);
                break;
            }
        }
    }
    m_released.notify_all();
}

size_t CArchiveClaims::HeldCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_held.size();
}
