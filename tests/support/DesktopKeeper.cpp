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

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int)
{
    // The argument is one Windows path, perhaps quoted.
    wchar_t path[MAX_PATH] = {};
    const wchar_t* text = commandLine;
    while (*text == L' ')
        ++text;
    const bool quoted = *text == L'"';
    if (quoted)
        ++text;
    size_t n = 0;
    while (text[n] != 0 && n + 1 < MAX_PATH && !(quoted && text[n] == L'"'))
        ++n;
    lstrcpynW(path, text, static_cast<int>(n + 1));
    if (path[0] == 0)
        return 2;

    // Returns once the desktop process has made the desktop window.
    if (GetDesktopWindow() == nullptr)
        return 1;
    wchar_t ready[MAX_PATH + 8];
    wsprintfW(ready, L"%s.ready", path);
    HANDLE file = CreateFileW(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    CloseHandle(file);
    while (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        Sleep(200);
    return 0;
}
