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
// Pivotine.exe, the copy helper of the self-update (type "BIN").
#define IDR_COPY_HELPER 135
