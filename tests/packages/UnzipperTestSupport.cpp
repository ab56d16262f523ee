/*
 * Lists and repeats text for the extractor tests. Tree gathers every path below a folder,
 * recursing through CollectTree, and sorts the result so that tests can compare it whole. The two
 * Repeat overloads share one template that concatenates a piece a given number of times.
 */
#include "UnzipperTestSupport.h"

#include <windows.h>

#include <algorithm>

namespace unzippertest {

namespace {
// Each folder is pushed before its contents, with a trailing backslash, and the prefix grows by
// that folder's name on each level down. A folder that cannot be searched, missing ones included,
// adds nothing and reports no error.
void CollectTree(const std::wstring& folder, const std::wstring& prefix, Paths* out)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out->push_back(prefix + name + L"\\");
            CollectTree(folder + L"\\" + name, prefix + name + L"\\", out);
        } else {
            out->push_back(prefix + name);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}
} // namespace

Paths Tree(std::wstring folder)
{
    // One trailing backslash is dropped so that the search pattern built below never holds a
    // doubled separator.
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    Paths out;
    CollectTree(folder, L"", &out);
    // Sorting makes the order independent of the order in which the file system returns entries.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

template <typename Text>
Text RepeatText(const Text& piece, int times)
{
    Text out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

std::string Repeat(const std::string& piece, int times)
{
    return RepeatText(piece, times);
}

std::wstring Repeat(const std::wstring& piece, int times)
{
    return RepeatText(piece, times);
}

} // namespace unzippertest
