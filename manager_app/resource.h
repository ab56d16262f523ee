#pragma once
// Resource identifiers of Quorvane.exe.
#define IDR_MAINFRAME 128
