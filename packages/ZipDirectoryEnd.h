#pragma once
// Where a zip archive's central directory ends by the word of its end record:
// the offset of the directory's first record plus the directory's size, both
// counted from the start of the archive proper, as minizip counts the offsets
// of directory records. minizip keeps these two fields to itself, and its walk
// through the directory stops at the entry count of the end record or at the
// first record it cannot read, so a walk that ends anywhere else has missed
// entries.
#include <windows.h>

// Reads the end record of the open archive file: the zip64 one when a zip64
// locator points to it, else the classic one. Each is looked for where minizip
// looks, nearest to the end of the file, so both read the same record.
bool ReadZipDirectoryEnd(HANDLE archive, ULONGLONG* directoryEnd);
