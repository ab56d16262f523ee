#pragma once
// Running the host program node_host.exe on an addon with a list of calls of
// exports.open, and reading back what it printed: one line per call, or the
// load failure.
#include <windows.h>

#include <string>
#include <vector>

namespace hostrun {

// One call's arguments, each a word of the host's command line ("s:text",
// "u16:D800", "i:5", "undefined"). An empty call is open() without arguments.
using Call = std::vector<std::wstring>;

inline std::wstring S(const std::wstring& text) { return L"s:" + text; }
inline std::wstring I(int value) { return L"i:" + std::to_wstring(value); }
inline std::wstring U16(const std::wstring& hexUnits) { return L"u16:" + hexUnits; }
extern const wchar_t kUndefined[];

struct HostResult {
    bool finished = false;
    DWORD exitCode = 0;
    std::vector<std::string> lines;   // standard output and error, in order
};

// The host's line for a call of open that returned an integer.
std::string IntegerLine(long value);

HostResult RunHost(const std::wstring& addonPath, const std::vector<Call>& calls);

// The build's Kestrane.node, and the probe addons beside the test program.
std::wstring KestranePath();
std::wstring ProbePath(const std::wstring& fileName);

} // namespace hostrun
