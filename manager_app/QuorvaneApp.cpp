#include "manager_app/QuorvaneApp.h"

#include "manager_app/CmdLineParser.h"
#include "manager_app/QuorvaneDlg.h"
#include "packages/DebugLog.h"

#include <commctrl.h>
#include <curl/curl.h>

CQuorvaneApp theApp;

CQuorvaneApp::CQuorvaneApp()
    : CWinApp(nullptr), m_catalogueUrl(kDefaultCatalogueUrl), m_hConsole(nullptr)
{
}

CQuorvaneApp::~CQuorvaneApp() = default;

BOOL CQuorvaneApp::OnCmdMsg(UINT id)
{
    if (id == ID_HELP) {
        OnHelp();
        return TRUE;
    }
    return CWinApp::OnCmdMsg(id);
}

BOOL CQuorvaneApp::InitInstance()
{
    // One Quorvane at a time: a second one ends silently. The handle is kept for
    // the life of the process so the name stays taken.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kQuorvaneMutexName);
    if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS)
        return FALSE;

    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = 8;
    controls.dwICC = 0xFF; // ICC_WIN95_CLASSES
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    curl_global_init(CURL_GLOBAL_ALL);
    ApplyCommandLine();

    // The main dialog is the program from here on. Its close path ends the
    // process; DoModal returns only when the dialog could not be made.
    CQuorvaneDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

void CQuorvaneApp::ApplyCommandLine()
{
    CCmdLineParser parser(GetCommandLineW());

    if (parser.FindKey(L"debug") != parser.end()) {
        if (m_hConsole == nullptr && AllocConsole()) {
            HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
            // A console whose output cannot be opened leaves the log silent.
            m_hConsole = out == INVALID_HANDLE_VALUE ? nullptr : out;
            if (m_hConsole != nullptr && SetConsoleMode(m_hConsole, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT))
                SetConsoleTitleW(L"Debug output console");
        }
        if (m_hConsole != nullptr)
            SetConsoleTextAttribute(m_hConsole, FOREGROUND_GREEN | FOREGROUND_INTENSITY);
        DebugLog(m_hConsole, L"Console created!\n");
    }

    auto url = parser.FindKey(L"url");
    if (url != parser.end())
        m_catalogueUrl = url->second;
}
