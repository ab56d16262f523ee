// Holds Wine's desktop open for a whole test run.
//
// The first process of a Wine session that uses a window starts the desktop
// process (explorer.exe), and that process inherits the starter's standard
// error. When the starter is a test run by ctest, ctest waits for the test's
// output pipe until the desktop ends, which is only when the last window of
// every other test has gone. The test script starts this program first, with
// its output on /dev/null: it makes the desktop and stays attached to it, so
// the desktop neither inherits a test's pipe nor ends and restarts between
// tests. Once the desktop is up it creates "<argument>.ready"; it ends once the
// file named by its argument is gone.
#include <windows.h>

#include <stdlib.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    if (__argc < 2 || __wargv[1][0] == 0)
        return 2;
    const wchar_t* path = __wargv[1];

    // Returns once the desktop process has made the desktop window.
    if (GetDesktopWindow() == nullptr)
        return 1;
    const std::wstring ready = std::wstring(path) + L".ready";
    HANDLE file = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    CloseHandle(file);
    while (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        Sleep(200);
    return 0;
}
