#pragma once
// Finding the windows of a running IDE ("Tovrin IDE.exe"), to bring it to the
// front instead of starting a second login.
#include <windows.h>

constexpr const wchar_t* kIdeExecutableName = L"Tovrin IDE.exe";
constexpr int kIdeWindowLimit = 10;
constexpr int kIdeProcessLimit = 256;

// The search record of EnumIdeWindowProc.
struct IdeWindowSearch {
    DWORD processId;   // in
    HWND window;       // out: the first top-level window of that process, or null
};

// Fills `windows` from the start with the top-level window of each process
// named exactly "Tovrin IDE.exe" (letter case included), in the order of the
// process snapshot; returns how many were stored (0 to 10).
int FindIdeWindows(HWND windows[kIdeWindowLimit]);
BOOL CALLBACK EnumIdeWindowProc(HWND window, LPARAM searchRecord);
