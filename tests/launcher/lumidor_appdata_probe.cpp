// The launcher's whole start-up with CSIDL_APPDATA pointed at a test folder:
//   lumidor_appdata_probe <application-data folder> [launcher switches...]
// The same code as Lumidor.exe after one step: the user store it reads is the
// test's own.
#include "launcher/LauncherMain.h"

#include "AppDataRedirect.h"

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2)
        return 2;
    testsupport::AppDataRedirect appData(argv[1]);
    if (!appData.Active())
        return 3;
    return LauncherMain(instance, previous, commandLine, showCommand);
}
