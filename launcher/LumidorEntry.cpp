// Lumidor's program entry: the wide-character Windows entry hands over to the
// launcher's start-up story (LauncherMain.cpp).
#include "launcher/LauncherMain.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand)
{
    return LauncherMain(instance, previousInstance, commandLine, showCommand);
}
