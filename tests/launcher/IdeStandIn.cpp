// A stand-in for the IDE, built as "Tovrin IDE.exe":
//   "Tovrin IDE.exe" --window normal|minimized
//       holds the IDE's named mutex and shows one top-level window until it is
//       closed (or for at most a minute, so that a failed test never leaves it);
//   "Tovrin IDE.exe" <anything else>
//       appends its command line to "ide-record.txt" beside itself and ends:
//       how a test sees that the launcher started the IDE.
#include "launcher/LauncherMutexes.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMs = 60000;

std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text = path;
    return text.substr(0, text.rfind(L'\\') + 1);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kLifetimeTimer)
        DestroyWindow(window);
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

int RecordStart()
{
    FILE* file = _wfopen((OwnFolder() + L"ide-record.txt").c_str(), L"ab");
    if (!file)
        return 2;
    std::string line;
    for (const wchar_t* c = GetCommandLineW(); *c; ++c)
        line += *c < 0x80 ? static_cast<char>(*c) : '?';
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
    return 0;
}

int RunWindow(bool minimized)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, IdeRunningMutex);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"TovrinIdeStandIn";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Tovrin IDE stand-in", WS_OVERLAPPEDWINDOW, 60, 60, 400, 300,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    if (!window)
        return 3;
    ShowWindow(window, minimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
    SetTimer(window, kLifetimeTimer, kLifetimeMs, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CloseHandle(mutex);
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 3 && std::wstring(argv[1]) == L"--window")
        return RunWindow(std::wstring(argv[2]) == L"minimized");
    return RecordStart();
}
