#pragma once
// Resource identifiers of Quorvane.exe.
#define IDR_MAINFRAME 128
// Pivotine.exe, the copy helper of the self-update (type "BIN").
#define IDR_COPY_HELPER 135
