#pragma once
#include <windows.h>

// Exit code when the browser runtime cannot be initialised: no window is shown.
constexpr int kRuntimeUnavailableExitCode = 1;

// Lumidor's entry: guards, browser runtime, window, message loop, shut-down.
int LauncherMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand);
