#pragma once
// Runs one DISABLED_ test of this program in a fresh process started from a
// copy of the program at <ide>\Tovrin\Quorvane\Quorvane.exe, so that the code
// under test finds its own program folder and parent folder there (the local
// scan, the temp folder, the copy helper). The child's assertions decide.
#include "QuorvaneFixtures.h"

#include <string>

namespace quorvanetest {

void RunInProgramFolder(IdeFolder& ide, const std::string& test, const std::wstring& arguments = L"");

} // namespace quorvanetest

