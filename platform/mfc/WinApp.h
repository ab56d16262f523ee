#pragma once
// The application object in the manner of MFC's CWinApp: one global instance,
// built during static initialisation; the framework's entry point fills in the
// process facts and calls InitInstance on the UI thread.
#include <windows.h>

#include <string>

// The framework's standard help command.
constexpr UINT ID_HELP = 0xE146; // 57670

class CWnd;

class CWinApp {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Returning false ends the program without a message loop.
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();
    // Routes a command to the application; true when it was handled.
    virtual BOOL OnCmdMsg(UINT id);

    // The framework's help handler: the application has no help file.
    void OnHelp();

    HINSTANCE m_hInstance = nullptr;
    // The command line after the program's own name, as the entry point hands it.
    wchar_t* m_lpCmdLine = nullptr;
    // The same text in the ANSI code page, for programs that work in it; null
    // when it holds a character that the code page has no form of its own for.
    const char* m_lpCmdLineA = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    // The application's name: the one given to the constructor, or else the
    // executable's file name without its extension.
    const wchar_t* m_pszAppName = nullptr;
    // The executable's file name without its extension.
    const wchar_t* m_pszExeName = nullptr;
    // The window whose end ends the application (a dialog for dialog programs):
    // an object, which can be named before its window exists (a dialog about to
    // run modally), or a plain handle.
    CWnd* m_pMainWnd = nullptr;
    HWND m_hMainWnd = nullptr;
    // The main window's handle while it has one: m_pMainWnd's, else m_hMainWnd.
    HWND GetMainWindow() const;

private:
    friend int AfxWinMain(HINSTANCE, HINSTANCE, wchar_t*, int);
    wchar_t m_exeName[MAX_PATH] = {};
    std::string m_cmdLineA;
};

// The one application object of the process, or null before it is built.
CWinApp* AfxGetApp();

// The framework's entry: fills in the application object, runs InitInstance and,
// when that returns true, the message loop. Returns the process's exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, wchar_t* commandLine, int showCommand);
