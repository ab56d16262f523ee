#include "platform/cef/RuntimeInternal.h"

namespace cefimpl {
namespace {

// The innermost scope of this thread; each scope links to the one it is
// nested in. A plain pointer: a thread-local object with a destructor would be
// destroyed at thread exit after the compiler's emulated thread-local storage
// may already have freed it (mingw's emutls and the C++ runtime's thread-exit
// destructors run in no fixed order), and the runtime's user-interface thread
// ends at CefShutdown.
thread_local ScriptScope* t_innermost = nullptr;

} // namespace

ScriptScope::ScriptScope(CefRefPtr<CefV8Context> context) : m_context(context), m_outer(t_innermost)
{
    t_innermost = this;
}

ScriptScope::~ScriptScope()
{
    t_innermost = m_outer;
}

CefRefPtr<CefV8Context> ScriptScope::Innermost()
{
    return t_innermost ? t_innermost->m_context : nullptr;
}

} // namespace cefimpl

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext()
{
    return cefimpl::ScriptScope::Innermost();
}
