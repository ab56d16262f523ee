#pragma once
// For tests only: how a test program in another process acts as the page of a
// browser. The runtime listens only when its process was started with the
// switch "--test-page-channel".
//
// A command is WM_COPYDATA sent to the browser's window (class
// "CefBrowserWindow") with dwData kTestPageChannelId and UTF-16 text (no
// terminator needed), lines separated by "\n":
//   close                 the page calls window.close()
//   reload                the page is loaded again
//   call\n<name>\n<arg>…  the page calls window.<name>(args); each argument
//                         line is "s:<text>", "i:<integer>", "d:<number>",
//                         "b:0" / "b:1", "null" or "undefined"
// The message's result is 1 when the command ran, 0 otherwise. A call's
// outcome goes to the runtime's log as "page call <name>: <result>".
#include <windows.h>

constexpr ULONG_PTR kTestPageChannelId = 0x54455354;   // "TEST"
constexpr const wchar_t* kTestPageChannelSwitch = L"test-page-channel";
constexpr const wchar_t* kBrowserWindowClass = L"CefBrowserWindow";
