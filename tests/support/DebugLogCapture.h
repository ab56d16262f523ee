#pragma once
// Collects what DebugLog writes while it is alive. DebugLog writes only when it
// is given a console handle, so tests also hand the code under test a console:
// Console() is a real console output handle of the test process.
#include <windows.h>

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

    // A console output handle of this process (one console for the whole run).
    static HANDLE Console();
};

} // namespace testsupport
