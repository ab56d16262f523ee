#include "platform/cef/RuntimeInternal.h"

#include <vector>

namespace cefimpl {
namespace {

// The contexts whose scripts run on this thread, the most recently entered last.
thread_local std::vector<CefRefPtr<CefV8Context>> t_entered;

} // namespace

ScriptScope::ScriptScope(CefRefPtr<CefV8Context> context)
{
    t_entered.push_back(context);
}

ScriptScope::~ScriptScope()
{
    t_entered.pop_back();
}

} // namespace cefimpl

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext()
{
    using cefimpl::t_entered;
    return t_entered.empty() ? nullptr : t_entered.back();
}
