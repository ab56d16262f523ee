#include "packages/DebugLog.h"

#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <memory>

namespace {
// Each call formats into its own buffer, so threads never share one.
constexpr size_t kBufferChars = 1048576;
std::atomic<DebugLogObserver> g_observer{nullptr};
} // namespace

void SetDebugLogObserver(DebugLogObserver observer)
{
    g_observer.store(observer);
}

void DebugLog(HANDLE console, const wchar_t* format, ...)
{
    if (console == nullptr)
        return;
    std::unique_ptr<wchar_t[]> text(new (std::nothrow) wchar_t[kBufferChars]);
    if (!text)
        return;
    if (format == nullptr) {
        wcscpy(text.get(), L"\n");
    } else {
        va_list args;
        va_start(args, format);
        // A text longer than the buffer is cut to the buffer.
        int n = _vsnwprintf(text.get(), kBufferChars - 1, format, args);
        va_end(args);
        if (n < 0 || static_cast<size_t>(n) >= kBufferChars - 1)
            text[kBufferChars - 1] = L'\0';
    }
    DWORD written = 0;
    WriteConsoleW(console, text.get(), static_cast<DWORD>(wcslen(text.get())), &written, nullptr);
    if (DebugLogObserver observer = g_observer.load())
        observer(text.get());
}
