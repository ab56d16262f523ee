#pragma once
// The script contexts of the launcher's own pages, from their creation to
// their release: the callers that the page functions serve.
#include "platform/cef/CefCriticalSection.h"
#include "platform/cef/CefV8.h"

#include <vector>

class LauncherContexts {
public:
    void Add(CefRefPtr<CefV8Context> context);
    void Remove(CefRefPtr<CefV8Context> context);
    // Whether `context` is one that was added and not removed since.
    bool Contains(CefRefPtr<CefV8Context> context);

private:
    // Each entry keeps its context alive until it is removed, so no context
    // made later can stand where a recorded one stood. Contexts are compared
    // with IsSame: the runtime may hand out another object for the same one.
    std::vector<CefRefPtr<CefV8Context>> m_contexts;
    CefCriticalSection m_lock;   // guards m_contexts
};
