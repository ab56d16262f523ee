#pragma once
// Owners of open files, so that every early return closes them: a Win32 file
// handle from CreateFile, and a C runtime FILE*.
#include <windows.h>

#include <cstdio>
#include <memory>

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    // False when CloseHandle reports a failure (a write that never reached the disk).
    bool Close()
    {
        if (!IsOpen())
            return true;
        BOOL closed = CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed != FALSE;
    }

private:
    HANDLE m_handle;
};

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using CFileOwner = std::unique_ptr<FILE, FileCloser>;
