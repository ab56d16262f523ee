#pragma once
// Lumidor's resource identifiers (Lumidor.rc).
#define IDS_APP_TITLE 103   // the window title
#define IDC_LUMIDOR 109     // the window class name (string) and the accelerator table
#define IDI_LUMIDOR 107     // large icon
#define IDI_SMALL 108       // small icon
#define IDD_ABOUTBOX 103
#define IDM_ABOUT 104       // command: open the About box
#define IDM_EXIT 105        // command: close the main window
#ifndef IDC_STATIC
#define IDC_STATIC -1
#endif
