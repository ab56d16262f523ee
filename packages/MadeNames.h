#pragma once
// Whether a file or folder that was just made, or opened to be written, carries
// the name it was asked for. A file system may make a name other than the one
// it was asked for and still report success: Wine on Linux cuts a component to
// the 255 bytes of UTF-8 that Linux keeps, and every system that ignores letter
// case opens an existing "A.txt" when asked for "a.txt". The path of the open
// handle tells what was really made or opened.
#include <windows.h>

#include <string>

enum class LetterCase { Exact, Any };

// Whether the file or folder open as `handle` stands at a path that ends in
// "\" and `tail`, exactly, letter case included unless `letterCase` is Any.
// Only the tail is compared: the part before it may be reached through other
// letter case, a short name or a mapped drive. The path is read with its drive
// letter where it can be, else as the volume's device path, else below the
// volume; false when none of them can be read.
bool OpenPathEndsWith(HANDLE handle, const std::wstring& tail, LetterCase letterCase = LetterCase::Exact);

// Has what is open as `handle` (with DELETE access) removed once the handle is
// closed, under whatever name it really has.
void RemoveWhenClosed(HANDLE handle);
