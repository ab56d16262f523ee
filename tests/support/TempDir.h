#pragma once
// A fresh folder for one test, removed with everything in it when the owner goes
// out of scope. Unless told otherwise it lies on drive Z: under the build's
// test-state folder, so the Linux side (the test server's fixture makers) can
// reach it too.
#include <string>

namespace testsupport {

class TempDir {
public:
    explicit TempDir(const std::wstring& tag = L"t");
    // The same inside `root` (ending in a backslash), for a test that needs
    // its folder at a given place, such as inside the test program's folder.
    TempDir(const std::wstring& tag, const std::wstring& root);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a trailing backslash.
    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& relative) const { return m_path + relative; }

private:
    std::wstring m_path;
};

// Test-file helpers on Windows paths.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool ReadFileBytes(const std::wstring& path, std::string* bytes);
std::string ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
// Removes a file or a whole folder tree (read-only files too).
void RemoveTree(const std::wstring& path);
// Creates a folder and its parents.
void MakeFolders(const std::wstring& path);
// The short (8.3) name that the file system gives a file of this long name
// (Wine's short names follow from the long name alone); empty when it cannot
// be read.
std::wstring ShortNameOf(const std::wstring& longName);
// The folder that holds the running test program, with a trailing backslash.
std::wstring ProgramFolder();
// The build's output folder of the programs (Quorvane.exe, Pivotine.exe, ...).
std::wstring BinFolder();

} // namespace testsupport
