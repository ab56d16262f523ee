// The install's folder operations on real folders.
#include "packages/FolderOperations.h"
#include "packages/PackagesUpdater.h"

#include "EngineTestSupport.h"
#include "ImportPatch.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <cstring>

using namespace testsupport;

namespace {

// What the folder operations ask of the shell: the program's own import of
// SHFileOperationW is pointed at a recorder that passes every call on. The
// shell of Wine shows no error box either way, so the flags are what shows that
// none can ever appear.
FILEOP_FLAGS g_lastFlags = 0;
// Reset to 0 before each case, so a call that never reaches the shell shows as a mismatch instead
// of keeping the previous case's value.
UINT g_lastOperation = 0;
// The real shell entry point, which RecordingShellOperation passes every call to; it must be set
// before any patched call, and the recorder's constructor sets it.
decltype(&SHFileOperationW) g_shellOperation = nullptr;

// Stores the flags and function of the latest request only, then forwards it, so the folder
// operation still gets the shell's own result and the test sees real success or failure.
int WINAPI RecordingShellOperation(LPSHFILEOPSTRUCTW op)
{
    g_lastFlags = op->fFlags;
    g_lastOperation = op->wFunc;
    return g_shellOperation(op);
}

class ShellOperationRecorder {
public:
    ShellOperationRecorder()
        : m_patch("shell32.dll", "SHFileOperationW", reinterpret_cast<void*>(&RecordingShellOperation))
    {
        // The real function is kept in a global because the plain WINAPI recorder has no way to
        // reach this object.
        g_shellOperation = reinterpret_cast<decltype(&SHFileOperationW)>(m_patch.Original());
    }
    bool Installed() const { return m_patch.Installed(); }

private:
    // While this object lives, the program's import of SHFileOperationW leads to
    // RecordingShellOperation; Installed() tells whether that redirect took hold, so the test
    // asserts it before trusting the recorded globals.
    ImportPatch m_patch;
};

// Makes every folder up to the last backslash first, so a file can be written at any depth; the
// ASSERT inside this void helper ends only the helper, not the calling test.
void Write(const std::wstring& path, const std::string& bytes)
{
    MakeFolders(path.substr(0, path.rfind(L'\\')));
    ASSERT_TRUE(WriteFileBytes(path, bytes));
}

// Each case fails on purpose on a missing path, which shows that even a failing call asks the
// shell for silence, no confirmation and no error box.
TEST(FolderOperations, TheShellAsksNothingAndShowsNoErrorBox)
{
    TempDir dir(L"flags");
    ShellOperationRecorder recorder;
    ASSERT_TRUE(recorder.Installed());
    struct Case {
        const char* what;
        bool (*operation)(const std::wstring&, const std::wstring&);
        UINT shellOperation;
    } cases[] = {
        {"rename", [](const std::wstring& a, const std::wstring& b) { return RenameDirectory(a, b); }, FO_RENAME},
        {"delete", [](const std::wstring& a, const std::wstring&) { return DeleteDirectory(a); }, FO_DELETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_lastFlags = 0;
        g_lastOperation = 0;
        // "missing" is never created, so the shell fails; the delete case ignores the second path.
        EXPECT_FALSE(c.operation(dir / L"missing", dir / L"other")) << "a failing operation";
        EXPECT_EQ(g_lastOperation, c.shellOperation);
        // Exact equality, not a mask test: any extra flag, FOF_ALLOWUNDO among them, fails the
        // check.
        EXPECT_EQ(g_lastFlags, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI) << "and no undo: gone for good";
    }
}

// Covers a plain move, then the refusals: a missing source, an existing target, and a folder
// another handle holds open.
TEST(RenameDirectory, MovesAFolderAndFailsWhereTheShellFails)
{
    TempDir dir(L"rename");
    Write(dir / L"x\\a.txt", "a");
    EXPECT_TRUE(RenameDirectory(dir / L"x", dir / L"x_bak"));
    EXPECT_EQ(ReadFileBytes(dir / L"x_bak\\a.txt"), "a");
    EXPECT_FALSE(FolderExists(dir / L"x"));

    EXPECT_FALSE(RenameDirectory(dir / L"missing", dir / L"elsewhere")) << "no source";
    // An empty folder now holds the target name, so the rename must be refused, not merged, and
    // the source's file must stay where it is.
    MakeFolders(dir / L"x");
    EXPECT_FALSE(RenameDirectory(dir / L"x_bak", dir / L"x")) << "the target exists";
    EXPECT_EQ(ReadFileBytes(dir / L"x_bak\\a.txt"), "a");

    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; the share mode leaves out
    // FILE_SHARE_DELETE, so a rename cannot go ahead while this handle is open.
    HANDLE folder = CreateFileW((dir / L"x_bak").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(RenameDirectory(dir / L"x_bak", dir / L"y")) << "the folder is in use";
    CloseHandle(folder);
    // The failed rename left the source folder in place.
    EXPECT_TRUE(FolderExists(dir / L"x_bak"));
}

// DeleteDirectory removes a whole tree, also removes a plain file given in place of a folder, and
// returns false when nothing is there.
TEST(DeleteDirectory, RemovesATreeOrAFile)
{
    TempDir dir(L"delete");
    Write(dir / L"tree\\sub\\deep.txt", "d");
    Write(dir / L"tree\\top.txt", "t");
    Write(dir / L"file.txt", "f");
    EXPECT_TRUE(DeleteDirectory(dir / L"tree"));
    EXPECT_FALSE(FolderExists(dir / L"tree"));
    EXPECT_TRUE(DeleteDirectory(dir / L"file.txt"));
    EXPECT_FALSE(FileExists(dir / L"file.txt"));
    EXPECT_FALSE(DeleteDirectory(dir / L"missing"));
}

// CopyDirectory merges the source into the target: same-named files are overwritten, files only
// the target has stay, and only the last missing folder of the target is made.
TEST(CopyDirectory, CopiesATreeOverAnother)
{
    TempDir dir(L"copy");
    Write(dir / L"src\\a.txt", "new a");
    Write(dir / L"src\\sub\\b.txt", "new b");
    Write(dir / L"src\\sub\\deeper\\c.txt", "new c");
    Write(dir / L"dst\\a.txt", "old a");
    Write(dir / L"dst\\keep.txt", "kept");
    EXPECT_TRUE(CPackagesUpdater::CopyDirectory(dir / L"src", dir / L"dst"));
    EXPECT_EQ(ReadFileBytes(dir / L"dst\\a.txt"), "new a");
    EXPECT_EQ(ReadFileBytes(dir / L"dst\\sub\\deeper\\c.txt"), "new c");
    EXPECT_EQ(ReadFileBytes(dir / L"dst\\keep.txt"), "kept") << "what the source lacks stays";

    EXPECT_TRUE(CPackagesUpdater::CopyDirectory(dir / L"src", dir / L"fresh")) << "the last folder is made";
    EXPECT_EQ(ReadFileBytes(dir / L"fresh\\sub\\b.txt"), "new b");
    // "no\\such" does not exist, and only the final folder would be created, so the copy fails.
    EXPECT_FALSE(CPackagesUpdater::CopyDirectory(dir / L"src", dir / L"no\\such\\parent")) << "only the last one";
    EXPECT_FALSE(CPackagesUpdater::CopyDirectory(dir / L"missing", dir / L"other")) << "no source";

    Write(dir / L"busy\\a.txt", "busy");
    // Keeping a.txt open stops the overwrite, and CopyDirectory reports the whole copy as failed.
    HeldFile busy(dir / L"busy\\a.txt");
    ASSERT_TRUE(busy.Held());
    EXPECT_FALSE(CPackagesUpdater::CopyDirectory(dir / L"src", dir / L"busy")) << "a file in use stops the copy";
}

TEST(RestorableCopy, PutsBackWhatAFailedCopyChanged)
{
    TempDir dir(L"restore");
    for (int i = 0; i < 10; ++i)
        Write(dir / (L"src\\file" + std::to_wstring(i) + L".txt"), "new " + std::to_string(i));
    Write(dir / L"src\\sub\\deep.txt", "new deep");
    Write(dir / L"src\\newsub\\n.txt", "new folder");
    Write(dir / L"src\\locked.dll", "new locked");
    for (int i = 0; i < 10; i += 2)
        Write(dir / (L"dst\\file" + std::to_wstring(i) + L".txt"), "old " + std::to_string(i));
    Write(dir / L"dst\\sub\\deep.txt", "old deep");
    Write(dir / L"dst\\locked.dll", "old locked");
    Write(dir / L"dst\\other.txt", "untouched");
    // Read-only is one of the attributes that Restore must bring back; it is cleared again at 165,
    // before the second copy, which is expected to overwrite file2.
    SetFileAttributesW((dir / L"dst\\file2.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // The snapshot covers the whole tree, so after Restore the odd-numbered files and newsub,
    // which only the source has, must be gone again and not just the overwritten files put back.
    const auto before = TreeSnapshot(dir / L"dst");
    {
        // The inner scope releases the held file and destroys the copy object before the tree is
        // compared.
        HeldFile locked(dir / L"dst\\locked.dll");
        ASSERT_TRUE(locked.Held());
        CRestorableCopy copy(dir / L"saved");
        EXPECT_FALSE(copy.Copy(dir / L"src", dir / L"dst"));
        EXPECT_TRUE(copy.Restore());
        copy.Discard();
    }
    EXPECT_EQ(TreeSnapshot(dir / L"dst"), before);
    EXPECT_EQ(GetFileAttributesW((dir / L"dst\\file2.txt").c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))
        << "attributes come back too";
    EXPECT_FALSE(FolderExists(dir / L"saved"));

    // A new object may reuse the path "saved" because Discard removed that folder (checked at
    // 162).
    CRestorableCopy copy(dir / L"saved");
    SetFileAttributesW((dir / L"dst\\file2.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(copy.Copy(dir / L"src", dir / L"dst"));
    copy.Discard();
    EXPECT_EQ(ReadFileBytes(dir / L"dst\\file2.txt"), "new 2");
    EXPECT_EQ(ReadFileBytes(dir / L"dst\\newsub\\n.txt"), "new folder");
    EXPECT_EQ(ReadFileBytes(dir / L"dst\\other.txt"), "untouched");
    EXPECT_FALSE(FolderExists(dir / L"saved"));
}

} // namespace

namespace {

// The description files go in last, so a copy that fails on any other file
// leaves none in the target; a successful copy has everything.
TEST(CopyPackageFolder, CopiesTheDescriptionLast)
{
    // "Info.XML" shows that the description is recognized whatever the case of its name.
    for (const wchar_t* description : {L"info.xml", L"template.xml", L"Info.XML"}) {
        SCOPED_TRACE(Narrow(description));
        TempDir dir(L"package");
        Write(dir / (std::wstring(L"src\\") + description), "<description/>");
        // Names on both sides of the description's, however the folder lists them.
        for (const wchar_t* name : {L"a.txt", L"h.txt", L"j.txt", L"u.txt", L"zz.txt"})
            Write(dir / (std::wstring(L"src\\") + name), "file");
        // An info.xml in a subfolder has the same name but is not the package's description; the
        // final snapshot shows it is copied like any other file.
        Write(dir / L"src\\sub\\info.xml", "not the package's description");
        {
            // Holding zz.txt makes the copy fail; because the description goes last, it must be
            // missing from dst at 195.
            HeldFile busy(dir / L"src\\zz.txt");
            ASSERT_TRUE(busy.Held());
            EXPECT_FALSE(CopyPackageFolder(dir / L"src", dir / L"dst"));
        }
        EXPECT_FALSE(FileExists(dir / (std::wstring(L"dst\\") + description)));
        // Once the file is released, a second copy onto the half-filled dst succeeds and dst ends
        // up equal to src.
        EXPECT_TRUE(CopyPackageFolder(dir / L"src", dir / L"dst"));
        EXPECT_EQ(TreeSnapshot(dir / L"dst"), TreeSnapshot(dir / L"src"));
    }
}

// UnusedPath tries the base name, then base2, base3 and so on; a file also takes a name. With the
// base and 2 to 99 all taken, it gives an empty string.
TEST(UnusedPath, GivesTheFirstFreeName)
{
    TempDir dir(L"unused");
    EXPECT_EQ(UnusedPath(dir / L"x_bak"), dir / L"x_bak");
    MakeFolders(dir / L"x_bak");
    EXPECT_EQ(UnusedPath(dir / L"x_bak"), dir / L"x_bak2");
    Write(dir / L"x_bak2", "a file takes the name too");
    EXPECT_EQ(UnusedPath(dir / L"x_bak"), dir / L"x_bak3");
    // Together with x_bak and x_bak2, this takes every name up to x_bak99, so the search has
    // nothing left.
    for (int n = 3; n <= 99; ++n)
        MakeFolders(dir / (L"x_bak" + std::to_wstring(n)));
    EXPECT_EQ(UnusedPath(dir / L"x_bak"), L"") << "none free";
}

// An original that cannot go back (its file is held by another program after
// the copy overwrote it) makes Restore fail; the saved copies stay, laid out as
// in the target, so that copying them over the target puts everything back.
TEST(RestorableCopy, KeepsTheSavedOriginalsWhenOneCannotGoBack)
{
    // Here Copy succeeds; holding b.txt afterwards stops Restore from putting the old b.txt back,
    // so Restore returns false and the saved originals must stay.
    TempDir dir(L"unrestorable");
    Write(dir / L"src\\a.txt", "new a");
    Write(dir / L"src\\sub\\b.txt", "new b");
    Write(dir / L"src\\z.txt", "new z");
    Write(dir / L"dst\\a.txt", "old a");
    Write(dir / L"dst\\sub\\b.txt", "old b");
    Write(dir / L"dst\\z.txt", "old z");
    const auto before = TreeSnapshot(dir / L"dst");

    CRestorableCopy copy(dir / L"saved");
    ASSERT_TRUE(copy.Copy(dir / L"src", dir / L"dst"));
    {
        HeldFile held(dir / L"dst\\sub\\b.txt");
        ASSERT_TRUE(held.Held());
        EXPECT_FALSE(copy.Restore());
    }
    EXPECT_EQ(ReadFileBytes(dir / L"dst\\sub\\b.txt"), "new b") << "it did not go back";
    EXPECT_EQ(ReadFileBytes(dir / L"saved\\a.txt"), "old a");
    EXPECT_EQ(ReadFileBytes(dir / L"saved\\sub\\b.txt"), "old b");
    EXPECT_EQ(ReadFileBytes(dir / L"saved\\z.txt"), "old z");
    // The saved tree uses the target's relative paths, so copying it over dst gives back exactly
    // the tree from before.
    EXPECT_TRUE(CPackagesUpdater::CopyDirectory(dir / L"saved", dir / L"dst"));
    EXPECT_EQ(TreeSnapshot(dir / L"dst"), before);
}

} // namespace
