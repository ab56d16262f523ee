#pragma once
// Lumidor's one window: fixed-size, centred, topmost, without a title bar or a
// taskbar button; the embedded browser fills its client area.
#include <windows.h>

#include <string>

constexpr int kMainWindowWidth = 508;
constexpr int kMainWindowHeight = 362;

// Loaded by LauncherMain from string resources 103 and 109.
extern wchar_t g_windowTitle[100];
extern wchar_t g_windowClassName[100];
// The start page handed to the browser: the executable's folder followed by
// "startup/loading.html" or "startup/login.html". Empty until InitMainWindow.
extern std::wstring g_startUrl;

void RegisterMainWindowClass(HINSTANCE instance);
// Chooses the start page from the user store, then creates and shows the
// window; false when the window cannot be created.
bool InitMainWindow(HINSTANCE instance, int showCommand);
// Places the window in the middle of the primary screen, topmost; false for
// a null window.
bool CenterMainWindow(HWND window);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
