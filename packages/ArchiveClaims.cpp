#include "packages/ArchiveClaims.h"

#include <windows.h>

namespace {

bool SameFileName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace

bool CArchiveClaims::IsHeld(const std::wstring& name) const
{
    for (const std::wstring& held : m_held) {
        if (SameFileName(held, name))
            return true;
    }
    return false;
}

void CArchiveClaims::Acquire(const std::wstring& name)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_released.wait(hold, [&] { return !IsHeld(name); });
    m_held.push_back(name);
}

void CArchiveClaims::Release(const std::wstring& name)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if (SameFileName(*it, name)) {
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
