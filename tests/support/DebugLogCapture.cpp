/*
 * Collects DebugLog's output into one process-wide buffer by installing Observe as the DebugLog
 * observer. The text and the optional reaction are globals under g_lock, so every DebugLogCapture
 * shares them, and destroying any one of them unhooks the observer. The constructor clears the
 * text and any old reaction before hooking, and OnText replaces the reaction.
 */
#include "DebugLogCapture.h"

#include "packages/DebugLog.h"

#include <memory>
#include <mutex>

namespace testsupport {
namespace {
std::mutex g_lock;
std::wstring g_text;
// Held by shared_ptr so Observe can copy it under the lock and run it after releasing the lock; an
// OnText that replaces it meanwhile does not destroy the function being run.
std::shared_ptr<std::function<void(const std::wstring&)>> g_react;

void Observe(const wchar_t* text)
{
    std::shared_ptr<std::function<void(const std::wstring&)>> react;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_text += text;
        react = g_react;
    }
    // Outside the lock: the reaction may read the text so far.
    if (react)
        (*react)(text);
}
} // namespace

DebugLogCapture::DebugLogCapture()
{
    Clear();
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_react.reset();
    }
    SetDebugLogObserver(Observe);
}

DebugLogCapture::~DebugLogCapture()
{
    // The observer is unhooked first; a call already under way keeps its own copy of the reaction.
    SetDebugLogObserver(nullptr);
    std::lock_guard<std::mutex> hold(g_lock);
    g_react.reset();
}

void DebugLogCapture::OnText(std::function<void(const std::wstring& text)> react)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_react = std::make_shared<std::function<void(const std::wstring&)>>(std::move(react));
}

std::wstring DebugLogCapture::Text() const
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_text;
}

void DebugLogCapture::Clear()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_text.clear();
}

HANDLE DebugLogCapture::Console()
{
    // A function-local static: opened on the first call and then reused for the whole run; null if
    // even a new console gives no handle.
    static HANDLE console = [] {
        auto open = [] {
            return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        };
        HANDLE h = open();
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (h == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(h, &info)) {
            // Started from a pipe, Wine attaches a console without a screen
            // buffer: trade it for a real one (standard output stays on the pipe).
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            // AllocConsole fails while the process is still attached to a console, hence
            // FreeConsole first.
            FreeConsole();
            AllocConsole();
            h = open();
        }
        return h == INVALID_HANDLE_VALUE ? nullptr : h;
    }();
    return console;
}

} // namespace testsupport
