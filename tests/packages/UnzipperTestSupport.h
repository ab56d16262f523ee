#pragma once
// What the zip extractor's tests share: a workspace of archive and target, and
// the tree of files and folders an extraction left.
#include "TempDir.h"

#include <string>
#include <vector>

namespace unzippertest {

// One test's archive and target folder inside a fresh temporary folder.
struct Workspace {
    testsupport::TempDir dir;
    std::wstring archive = dir / L"a.zip";
    std::wstring target = dir / L"out";
    std::wstring Out(const std::wstring& relative) const { return target + L"\\" + relative; }
};

using Paths = std::vector<std::wstring>;

// Relative paths below `folder`, sorted, folders with a trailing backslash.
Paths Tree(std::wstring folder);

// `piece` `times` times over: long names made of one character.
std::string Repeat(const std::string& piece, int times);
std::wstring Repeat(const std::wstring& piece, int times);

} // namespace unzippertest
