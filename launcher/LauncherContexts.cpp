#include "launcher/LauncherContexts.h"

#include <algorithm>
#include <utility>

void LauncherContexts::Add(CefRefPtr<CefV8Context> context)
{
    if (!context)
        return;
    CefAutoLock hold(m_lock);
    m_contexts.push_back(context);
}

void LauncherContexts::Remove(CefRefPtr<CefV8Context> context)
{
    if (!context)
        return;
    // An entry may hold the last reference, and the context's page objects
    // go with it: they are let go after the lock.
    std::vector<CefRefPtr<CefV8Context>> released;
    {
        CefAutoLock hold(m_lock);
        for (auto entry = m_contexts.begin(); entry != m_contexts.end();) {
            if ((*entry)->IsSame(context)) {
                released.push_back(std::move(*entry));
                entry = m_contexts.erase(entry);
            } else {
                ++entry;
            }
        }
    }
}

bool LauncherContexts::Contains(CefRefPtr<CefV8Context> context)
{
    if (!context)
        return false;
    CefAutoLock hold(m_lock);
    return std::any_of(m_contexts.begin(), m_contexts.end(),
                       [&](CefRefPtr<CefV8Context>& kept) { return kept->IsSame(context); });
}
