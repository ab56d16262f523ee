#pragma once
// The program folder and its parent, on which every fixed path of Quorvane is
// built, plus folder creation and enumeration.
#include <windows.h>
#include <string>

// Folder of the running executable with a trailing backslash. The first call
// fills a process-wide cache (on the UI thread, before any worker exists);
// later calls only read it.
const std::wstring& GetModuleDir();

// Parent of the program folder with a trailing backslash; empty when the
// program folder is a drive's root.
std::wstring GetParentDir();

// Creates the folder and every missing folder above it. Only the outcome of the
// final CreateDirectoryW on the whole path is reported, so a path with a
// trailing backslash gives false even though the folders now exist.
bool CreateDirectoryPath(const std::wstring& path);

// Walks one folder's entries (files and folders, never "." or "..") in the order
// the file system delivers them. Lives on its caller's stack for one walk.
class CDirectoryEnumerator {
public:
    explicit CDirectoryEnumerator(const std::wstring& folder);
    ~CDirectoryEnumerator();
    CDirectoryEnumerator(const CDirectoryEnumerator&) = delete;
    CDirectoryEnumerator& operator=(const CDirectoryEnumerator&) = delete;

    bool Next();
    std::wstring GetFileName() const;
    std::wstring GetFilePath() const;
    const WIN32_FIND_DATAW& GetFindData() const { return m_findData; }
    bool IsDirectory() const { return (m_findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

private:
    HANDLE m_hFind;
    DWORD m_lastError;
    bool m_firstEntry;
    std::wstring m_folder;
    WIN32_FIND_DATAW m_findData;
};
