/*
 * Keeps the process's one application object in a file-level pointer that each constructor sets.
 * AfxWinMain fills that object with the instance, command lines, show command and executable name.
 * It then calls InitInstance and Run, or only ExitInstance when initialisation fails. Run pumps
 * messages until WM_QUIT or an error and returns ExitInstance's code.
 */
#include "platform/mfc/WinApp.h"

#include "platform/mfc/AnsiCommandLine.h"
#include "platform/mfc/CodePageText.h"
#include "platform/mfc/Wnd.h"

#include <cwchar>

namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp(const wchar_t* appName)
{
    m_pszAppName = appName;
    // An object built later replaces the earlier one as AfxGetApp's answer.
    g_app = this;
}

CWinApp::~CWinApp()
{
    // The pointer is cleared only if no other object has taken it over since.
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    MSG msg;
    // GetMessageW returns -1 on error, which also ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return 0;
}

BOOL CWinApp::OnCmdMsg(UINT id)
{
    return FALSE;
}

void CWinApp::OnHelp()
{
}

HWND CWinApp::GetMainWindow() const
{
    // The object's handle is preferred, but only once its window exists.
    if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr && ::IsWindow(m_pMainWnd->m_hWnd))
        return m_pMainWnd->m_hWnd;
    if (m_hMainWnd != nullptr && ::IsWindow(m_hMainWnd))
        return m_hMainWnd;
    return nullptr;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, wchar_t* commandLine, int showCommand)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandLine;
    // From the wide command line: the ANSI one puts look-alikes in place of the
    // characters that the code page lacks, and so names other files.
    if (ToCodePageExactly(CP_ACP, SkipProgramName(GetCommandLineW()), &app->m_cmdLineA))
        app->m_lpCmdLineA = app->m_cmdLineA.c_str();
    app->m_nCmdShow = showCommand;

    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    // At most MAX_PATH - 1 characters are copied, so the zeroed last element of m_exeName stays
    // the terminator.
    wcsncpy(app->m_exeName, name, MAX_PATH - 1);
    // The name is cut at the last dot: "tool.v2.exe" becomes "tool.v2".
    if (wchar_t* dot = wcsrchr(app->m_exeName, L'.'))
        *dot = L'\0';
    app->m_pszExeName = app->m_exeName;
    if (app->m_pszAppName == nullptr)
        app->m_pszAppName = app->m_exeName;

    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
