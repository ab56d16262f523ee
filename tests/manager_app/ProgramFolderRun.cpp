/*
 * Copies this executable into the IDE folder, runs the copy filtered to the named test plus any
 * extra arguments, and waits at most 120000 ms for it.
 */
#include "ProgramFolderRun.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

namespace quorvanetest {

void RunInProgramFolder(IdeFolder& ide, const std::string& test, const std::wstring& arguments)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(ide.CopyProgram(self));
    const testsupport::ProcessResult r = testsupport::RunProcess(
        testsupport::Quote(ide.Program() + L"Quorvane.exe") + L" --gtest_also_run_disabled_tests --gtest_filter=" +
            Wide(test) + L" " + arguments,
        120000);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    // A filter matching nothing still exits 0, so only this line proves the test ran.
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

} // namespace quorvanetest
