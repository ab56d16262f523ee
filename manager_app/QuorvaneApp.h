#pragma once
// Quorvane's application object: the single-instance guard, the one-time
// initialisation, the "debug" and "url" switches and the debug console. It holds
// the two process-wide settings the rest of the program reads: the catalogue URL
// and the console handle given to every DebugLog call.
#include "platform/mfc/WinApp.h"

#include <string>

// The catalogue's address when no "url" switch replaces it: a setting of the build.
#ifndef QUORVANE_CATALOGUE_HOST
#define QUORVANE_CATALOGUE_HOST L"update.tovrin.example"
#endif
constexpr const wchar_t* kDefaultCatalogueUrl =
    L"http://" QUORVANE_CATALOGUE_HOST L"/update-zadudadu/3.1/wuj/updateinfo.xml";

constexpr const wchar_t* kQuorvaneMutexName = L"{E29F632C-93D3-463D-AA63-ECD8300BBCB7}";

class CQuorvaneApp : public CWinApp {
public:
    CQuorvaneApp();
    ~CQuorvaneApp() override;

    BOOL InitInstance() override;
    BOOL OnCmdMsg(UINT id) override;

    // Reads GetCommandLineW and applies "debug" (open the console) and "url".
    void ApplyCommandLine();

    std::wstring m_catalogueUrl;
    HANDLE m_hConsole;
};

extern CQuorvaneApp theApp;
