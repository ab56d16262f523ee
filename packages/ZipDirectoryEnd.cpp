#include "packages/ZipDirectoryEnd.h"

#include <cstring>
#include <vector>

namespace {

// minizip looks back over at most this many bytes from the end of the file, the
// largest archive comment, and never at the first byte of that stretch.
const ULONGLONG kSearchBytes = 0xFFFF;
const unsigned char kEndSignature[4] = {'P', 'K', 5, 6};
const unsigned char kLocatorSignature[4] = {'P', 'K', 6, 7};
const unsigned char kZip64EndSignature[4] = {'P', 'K', 6, 6};
const DWORD kEndBytes = 22;         // the classic end record up to its comment
const DWORD kLocatorBytes = 20;
const DWORD kZip64EndBytes = 56;    // the zip64 end record up to its extensible data

bool ReadAt(HANDLE file, ULONGLONG offset, void* buffer, DWORD size)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ReadFile(file, buffer, size, &got, &at) && got == size;
}

ULONGLONG Little(const unsigned char* bytes, int count)
{
    ULONGLONG value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The file offset of the signature nearest to the end of the file, or 0 when
// there is none (minizip's answer for none as well).
ULONGLONG FindLast(const std::vector<unsigned char>& tail, ULONGLONG tailStart, const unsigned char* signature)
{
    for (size_t i = tail.size() < 4 ? 0 : tail.size() - 4; i >= 1; --i)
        if (std::memcmp(&tail[i], signature, 4) == 0)
            return tailStart + i;
    return 0;
}

// The zip64 end record that a locator names, by the checks minizip makes
// before it takes that record instead of the classic one.
bool ReadZip64End(HANDLE file, ULONGLONG locator, bool* found, ULONGLONG* directoryEnd)
{
    *found = false;
    unsigned char record[kZip64EndBytes];
    if (!ReadAt(file, locator, record, kLocatorBytes) || Little(record + 4, 4) != 0 || Little(record + 16, 4) != 1)
        return true;
    const ULONGLONG at = Little(record + 8, 8);
    if (!ReadAt(file, at, record, 4) || std::memcmp(record, kZip64EndSignature, 4) != 0)
        return true;
    *found = true;
    if (!ReadAt(file, at, record, kZip64EndBytes))
        return false;
    *directoryEnd = Little(record + 48, 8) + Little(record + 40, 8);
    return true;
}

} // namespace

bool ReadZipDirectoryEnd(HANDLE archive, ULONGLONG* directoryEnd)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(archive, &size) || size.QuadPart <= 0)
        return false;
    const ULONGLONG fileSize = static_cast<ULONGLONG>(size.QuadPart);
    const ULONGLONG tailStart = fileSize > kSearchBytes ? fileSize - kSearchBytes : 0;
    std::vector<unsigned char> tail(static_cast<size_t>(fileSize - tailStart));
    if (!ReadAt(archive, tailStart, tail.data(), static_cast<DWORD>(tail.size())))
        return false;

    ULONGLONG locator = FindLast(tail, tailStart, kLocatorSignature);
    if (locator != 0) {
        bool found = false;
        if (!ReadZip64End(archive, locator, &found, directoryEnd))
            return false;
        if (found)
            return true;
    }
    ULONGLONG end = FindLast(tail, tailStart, kEndSignature);
    unsigned char record[kEndBytes];
    if (end == 0 || !ReadAt(archive, end, record, kEndBytes))
        return false;
    *directoryEnd = Little(record + 16, 4) + Little(record + 12, 4);
    return true;
}
