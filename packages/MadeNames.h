#pragma once
// Whether a file or folder that was just made, or opened to be written, carries
// the name it was asked for. A file system may make a name other than the one
// it was asked for and still report success: Wine on Linux cuts a component to
// the 255 bytes of UTF-8 that Linux keeps, and a file is also found by its
// short (8.3) name, so "CAME~XYZ.zip" opens "camerapro.zip". The path of the
// open handle tells what was really made or opened. Letter case is not a
// different name: the file system itself ignores it.
#include <windows.h>

#include <string>

// Whether the file or folder open as `handle` stands at a path that ends in
// "\" and `tail`, letter case aside, as the file system compares names. Only
// the tail is compared: the part before it may be reached through a short name
// or a mapped drive. The path is read with its drive letter where it can be,
// else as the volume's device path, else below the volume; false when none of
// them can be read.
bool OpenPathEndsWith(HANDLE handle, const std::wstring& tail);

// Has what is open as `handle` (with DELETE access) removed once the handle is
// closed, under whatever name it really has.
void RemoveWhenClosed(HANDLE handle);
