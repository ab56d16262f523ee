/*
 * Tests the folder helpers: the module folder and its parent, recursive folder creation, and
 * CDirectoryEnumerator's walk over one folder's entries. The parent-folder test copies a probe
 * program to a chosen folder, runs it as a child process and compares what it prints, because the
 * answer depends on where the running executable sits. Walk drains an enumerator into a multiset,
 * so entry order does not matter, and checks that an ended walk stays ended. Tests that use drive
 * T: or change the current folder put names made from the process id on the drive, and restore the
 * folder and remove their trees afterwards.
 */
#include "packages/Folders.h"

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace testsupport;

namespace {

std::wstring Probe()
{
    // The probe executable is expected next to the test program.
    return ProgramFolder() + L"folders_probe.exe";
}

// Copies the probe program to `folder` and returns what it printed: the program
// folder and its parent, one per line.
std::string RunProbeFrom(const std::wstring& folder, const std::wstring& name)
{
    // Makes the folder, runs the copy with a 30-second limit and deletes the copy before checking,
    // so no executable is left behind even when the run fails.
    MakeFolders(folder);
    std::wstring copy = folder + name;
    EXPECT_TRUE(CopyFileW(Probe().c_str(), copy.c_str(), FALSE)) << "copy to " << UnixPath(copy);
    ProcessResult r = RunProcess(Quote(copy), 30000);
    DeleteFileW(copy.c_str());
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u);
    return r.output;
}

TEST(GetModuleDir, IsTheProgramFolderAndCached)
{
    // Held as a reference, so the address check below can show that both calls return the same
    // string object.
    const std::wstring& first = GetModuleDir();
    EXPECT_EQ(first, ProgramFolder());
    EXPECT_EQ(first.back(), L'\\');
    EXPECT_EQ(&GetModuleDir(), &first) << "the second call returns the cached string";
}

TEST(GetParentDir, OfNestedFolderAndOfDriveRoot)
{
    // The process id makes the folder names unique, so runs at the same time do not collide on T:.
    std::wstring unique = std::to_wstring(GetCurrentProcessId());
    // For T:\Apps<pid>\Quorvane\Quorvane.exe the probe prints the program folder, then the parent
    // T:\Apps<pid>\, each on its own line; the pid digits are ASCII, so copying them wchar by
    // wchar into a std::string narrows them correctly.
    EXPECT_EQ(RunProbeFrom(L"T:\\Apps" + unique + L"\\Quorvane\\", L"Quorvane.exe"),
              "T:\\Apps" + std::string(unique.begin(), unique.end()) + "\\Quorvane\\\nT:\\Apps" +
                  std::string(unique.begin(), unique.end()) + "\\\n");
    RemoveTree(L"T:\\Apps" + unique);
    // In the drive's root the second line is empty, which gives "T:\\\n\n".
    EXPECT_EQ(RunProbeFrom(L"T:\\", L"probe-" + unique + L".exe"), "T:\\\n\n")
        << "a program in a drive's root has no parent folder";
}

TEST(CreateDirectoryPath, CreatesEveryMissingFolder)
{
    TempDir dir;
    // Forward slashes are accepted as separators.
    std::wstring slashed = dir.Path() + L"a/b/c";
    EXPECT_TRUE(CreateDirectoryPath(slashed));
    EXPECT_TRUE(FolderExists(dir / L"a\\b\\c"));

    EXPECT_FALSE(CreateDirectoryPath(dir / L"x\\y\\z\\")) << "a trailing backslash reports the last step";
    // Even though the call reports false, every folder was made.
    EXPECT_TRUE(FolderExists(dir / L"x\\y\\z"));

    // The result says whether the last step created a folder, not whether the folder now exists.
    EXPECT_FALSE(CreateDirectoryPath(dir / L"a\\b\\c")) << "an existing folder is not created";

    // The long-path prefix is accepted, and the folder shows up at the plain path.
    EXPECT_TRUE(CreateDirectoryPath(L"\\\\?\\" + dir.Path() + L"long\\prefixed"));
    EXPECT_TRUE(FolderExists(dir / L"long\\prefixed"));
}

TEST(CreateDirectoryPath, AtADriveRootAndWithoutAnySeparator)
{
    std::wstring name = L"cdp-" + std::to_wstring(GetCurrentProcessId());
    EXPECT_TRUE(CreateDirectoryPath(L"T:\\" + name + L"\\inner"));
    EXPECT_TRUE(FolderExists(L"T:\\" + name + L"\\inner"));
    RemoveTree(L"T:\\" + name);

    TempDir dir;
    // The current folder is saved and restored because "relative" is resolved against it.
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(dir.Path().c_str());
    // Without a separator the folder is made by the first call, so the final
    // call finds it there and reports false.
    EXPECT_FALSE(CreateDirectoryPath(L"relative"));
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(FolderExists(dir / L"relative"));
}

// Collects names into a multiset, so duplicates would still show, and when `paths` is given also
// collects the full paths in the order Next gave them.
std::multiset<std::wstring> Walk(CDirectoryEnumerator& e, std::vector<std::wstring>* paths = nullptr)
{
    std::multiset<std::wstring> names;
    while (e.Next()) {
        names.insert(e.GetFileName());
        if (paths)
            paths->push_back(e.GetFilePath());
    }
    EXPECT_FALSE(e.Next()) << "an ended walk stays ended";
    return names;
}

TEST(CDirectoryEnumerator, ReturnsFilesAndFoldersButNotDots)
{
    TempDir dir;
    WriteFileBytes(dir / L"one.txt", "1");
    WriteFileBytes(dir / L"two.xml", "2");
    MakeFolders(dir / L"sub");
    WriteFileBytes(dir / L"sub\\hidden-below.txt", "3");

    // The same folder with and without its trailing backslash must give the same entries and the
    // same path prefix.
    for (std::wstring folder : {dir.Path(), dir.Path().substr(0, dir.Path().size() - 1)}) {
        CDirectoryEnumerator e(folder);
        std::vector<std::wstring> paths;
        EXPECT_EQ(Walk(e, &paths), (std::multiset<std::wstring>{L"one.txt", L"two.xml", L"sub"}));
        for (const std::wstring& p : paths)
            EXPECT_EQ(p.substr(0, dir.Path().size()), dir.Path()) << "a backslash is added when missing";
    }
}

TEST(CDirectoryEnumerator, MissingFolderAndEmptyFolder)
{
    TempDir dir;
    // A folder that does not exist gives no entries, however often Next is called.
    CDirectoryEnumerator missing(dir / L"nothing-here");
    EXPECT_FALSE(missing.Next());
    EXPECT_FALSE(missing.Next());
    MakeFolders(dir / L"empty");
    CDirectoryEnumerator empty(dir / L"empty");
    EXPECT_TRUE(Walk(empty).empty());
}

TEST(CDirectoryEnumerator, LongFolderUsesThePrefixOnlyInTheSearch)
{
    TempDir dir;
    std::wstring folder = dir.Path();
    // Each step adds a 40-character folder and a backslash until the path is over 260 characters,
    // too long for the plain form.
    while (folder.size() < 260)
        folder += std::wstring(40, L'd') + L"\\";
    // Without the prefix, folders beyond MAX_PATH cannot be created.
    ASSERT_TRUE(CreateDirectoryPath(L"\\\\?\\" + folder + L"last"));
    folder += L"last";
    ASSERT_GE(folder.size(), 248u);
    ASSERT_TRUE(WriteFileBytes(L"\\\\?\\" + folder + L"\\deep.txt", "x"));

    CDirectoryEnumerator e(folder);
    std::vector<std::wstring> paths;
    EXPECT_EQ(Walk(e, &paths), (std::multiset<std::wstring>{L"deep.txt"}));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], folder + L"\\deep.txt") << "the stored folder never carries the prefix";

    // A folder given with the prefix already keeps it as given.
    CDirectoryEnumerator prefixed(L"\\\\?\\" + folder);
    EXPECT_EQ(Walk(prefixed), (std::multiset<std::wstring>{L"deep.txt"}));
    // Removing the first long folder takes the whole chain with it.
    RemoveTree(L"\\\\?\\" + dir.Path() + std::wstring(40, L'd'));
}

TEST(CDirectoryEnumerator, BareDriveSearchesThatDrivesCurrentFolder)
{
    std::wstring name = L"T:\\bare-" + std::to_wstring(GetCurrentProcessId());
    MakeFolders(name);
    WriteFileBytes(name + L"\\in-current.txt", "x");
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(name.c_str()));

    // A bare "T:" with no backslash refers to the drive's current folder, set just above.
    CDirectoryEnumerator e(L"T:");
    std::vector<std::wstring> paths;
    std::multiset<std::wstring> names = Walk(e, &paths);

    // Cleanup comes before the checks, so a failed EXPECT cannot leave the process in that folder
    // or leave the tree on T:.
    SetCurrentDirectoryW(previous);
    RemoveTree(name);
    EXPECT_EQ(names, (std::multiset<std::wstring>{L"in-current.txt"}));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], L"T:in-current.txt") << "no backslash is added after a bare drive";
}

} // namespace
