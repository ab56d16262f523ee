#pragma once
// Resource identifiers of Quorvane.exe.
#define IDD_ABOUTBOX 103
#define IDR_MAINFRAME 128
// The package tree's expand buttons: plus and minus, 9 x 9 each, on magenta.
#define IDB_TREE_BUTTONS 132
// The package icon of the tree's roots and rows.
#define IDI_PACKAGE 133
// The About box picture.
#define IDB_ABOUT_PICTURE 134
// The About box's link to the maker's web site.
#define IDC_ABOUT_LINK 1013

// The main dialog and its menu bar.
#define IDD_QUORVANE_DIALOG 102
#define IDR_MAIN_MENU 130
#define IDC_PACKAGE_TREE 1002
#define IDC_SHOW_LABEL 1004
#define IDC_CHECK_SHOW_NEW 1005
#define IDC_CHECK_SHOW_INSTALLED 1006
#define IDC_STATUS_TEXT 1011
#define IDC_PROGRESS 1012
#define ID_MENU_ABOUT 32772
#define ID_MENU_SHOW_NEW 32773
#define ID_MENU_SHOW_INSTALLED 32774
// Pivotine.exe, the copy helper of the self-update (type "BIN").
#define IDR_COPY_HELPER 135
