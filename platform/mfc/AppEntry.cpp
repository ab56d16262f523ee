// The program entry of every application built on the layer: the C runtime calls
// wWinMain, which hands over to the framework.
#include "platform/mfc/WinApp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, wchar_t* commandLine, int showCommand)
{
    return AfxWinMain(instance, previous, commandLine, showCommand);
}
