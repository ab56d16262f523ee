#pragma once
// The runtime's life cycle: initialise once, run the message loop (unless the
// runtime runs its own user-interface thread), shut down.
#include "platform/cef/CefApp.h"
#include "platform/cef/CefTypes.h"

// False when the runtime is already initialised, when `settings` is not a
// settings record (its size field), when the cache folder cannot be created, or
// when the user-interface thread cannot be started. `app` may be null.
//
// With multi_threaded_message_loop the runtime runs its user interface (its
// windows and every client callback but resource loads) on a thread of its
// own; otherwise on the calling thread, whose message loop must then run.
bool CefInitialize(const _cef_settings_t& settings, CefRefPtr<CefApp> app);

// Runs the calling thread's message loop until the quit message arrives. For
// the runtime's default mode; with multi_threaded_message_loop it returns at once.
void CefRunMessageLoop();

// Destroys the browsers that still exist, ends the user-interface thread and
// releases the application object. Nothing happens when not initialised.
void CefShutdown();
