#pragma once
// Collects what DebugLog writes while it is alive. DebugLog writes only when it
// is given a console handle, so tests also hand the code under test a console:
// Console() is a real console output handle of the test process.
#include <windows.h>

#include <functional>
#include <string>

namespace testsupport {

class DebugLogCapture {
public:
    DebugLogCapture();
    ~DebugLogCapture();
    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;

    // Everything written since construction or the last Clear.
    std::wstring Text() const;
    void Clear();
    bool Contains(const std::wstring& piece) const { return Text().find(piece) != std::wstring::npos; }

    // Runs `react` with every text DebugLog writes, on the writer's thread and
    // before the writer goes on: a test can act at an exact step of a job (hold
    // a file open right after a given log line, say). Until the capture ends.
    void OnText(std::function<void(const std::wstring& text)> react);

    // A console output handle of this process (one console for the whole run).
    static HANDLE Console();
};

} // namespace testsupport
