#include "copier/PivotineApp.h"

#include "copier/CopyArguments.h"
#include "platform/mfc/AfxMessageBox.h"

CPivotineApp theApp;

// No name of its own: the message box is titled with the executable's name.
CPivotineApp::CPivotineApp()
    : CWinApp(nullptr)
{
}

BOOL CPivotineApp::InitInstance()
{
    // Quorvane's paths are ANSI text and stay so: the copy takes them as given.
    // A path with a character that the ANSI code page cannot hold has no ANSI
    // name, so it is no path to copy to or from (the text is then null).
    CopyArguments arguments;
    const bool split = m_lpCmdLineA != nullptr && SplitCopyArguments(m_lpCmdLineA, &arguments);

    // Quorvane ends right after starting us; this wait is all that lets its
    // executable go out of use before it is overwritten.
    Sleep(3000);

    if (!split || !CopyFileA(arguments.source.c_str(), arguments.target.c_str(), /*failIfExists*/ FALSE))
        AfxMessageBox(L"An error occurred when updating Updater!", MB_OK);

    // No message loop; the framework ends the program with code 0.
    return FALSE;
}
