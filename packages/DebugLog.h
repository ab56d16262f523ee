#pragma once
// Diagnostic lines of Quorvane, written to the debug console that the "debug"
// switch opens. Callers pass the console handle; with 0 nothing happens.
#include <windows.h>

void DebugLog(HANDLE console, const wchar_t* format, ...);

// Receives every text that DebugLog writes to a console. Only tests install one,
// to read the log lines without scraping a console screen.
using DebugLogObserver = void (*)(const wchar_t* text);
void SetDebugLogObserver(DebugLogObserver observer);
