// The engine at the end of the program, in a program folder of its own: Stop
// lets no transfer begin and cuts the transfers under way short, while every
// install of a complete download runs to its end; the UI thread's wait
// dispatches the jobs' window operations meanwhile. Whatever is cut short or
// left out leaves the packages as they were.
#include "EngineTestSupport.h"

#include "packages/Folders.h"
#include "packages/PackagePaths.h"

#include "ChildProcess.h"
#include "ImportPatch.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

namespace {

const std::wstring& M() { return GetModuleDir(); }

CPackages* AddOffered(EngineUnderTest& e, const std::wstring& name, const ServedArchive& archive)
{
    CPackages* record =
        e.AddRecord(name, PackageCategory::AndroidPlugin, PackageState::UpdateAvailable, L"2.0", M() + L"plugins\\android\\");
    record->m_url = archive.url;
    record->m_checksum = archive.md5;
    record->m_selected = true;
    return record;
}

// An archive of `parts` files of 1 MiB under the package's folder.
std::vector<ZipEntrySpec> BigArchive(const std::string& name, int parts)
{
    std::vector<ZipEntrySpec> entries = {{name + "/info.xml", "<vaqplugins/>"}};
    for (int i = 0; i < parts; ++i) {
        ZipEntrySpec part;
        part.name = name + "/data/part" + std::to_string(i) + ".bin";
        part.data = std::string(4096, static_cast<char>('a' + i % 26));
        part.repeat = 256;
        part.method = "stored";
        entries.push_back(part);
    }
    return entries;
}

// A big plug-in (24 MiB) and a small one offered for install, in that order.
struct TwoOffered {
    const std::vector<ZipEntrySpec> bigEntries = BigArchive("big", 24);
    const std::vector<ZipEntrySpec> smallEntries = BigArchive("small", 1);

    explicit TwoOffered(EngineUnderTest& e)
    {
        const std::string prefix = UniquePrefix();
        AddOffered(e, L"big", ServeArchive(prefix, "big.zip", bigEntries));
        AddOffered(e, L"small", ServeArchive(prefix, "small.zip", smallEntries));
    }
    // Both installed, as their archives hold them.
    void ExpectInstalled() const
    {
        EXPECT_EQ(TreeSnapshot(M() + L"plugins\\android\\big"), InstalledSnapshot(bigEntries));
        EXPECT_EQ(TreeSnapshot(M() + L"plugins\\android\\small"), InstalledSnapshot(smallEntries));
    }
};

// Serves an archive slowly from now on: 64 KiB every 0.2 s.
void ServeSlowly(const ServedArchive& archive, const std::string& prefix, const std::string& file)
{
    ScriptedReply reply;
    reply.path = prefix + "/" + file;
    reply.body = ReadFileBytes(archive.path);
    reply.mode = "slow";
    reply.piece = 64 * 1024;
    reply.delay = 0.2;
    Script(reply);
}

PROGRAM_FOLDER_TEST(ProgramExit, StopCutsTheRunningDownloadShortAndStartsNoOtherJob)
{
    const std::string prefix = UniquePrefix();
    EngineUnderTest e;
    MakeFolders(M() + L"plugins\\android\\slow");
    WriteFileBytes(M() + L"plugins\\android\\slow\\info.xml", "<vaqplugins/>");
    const auto before = TreeSnapshot(M(), {L"temp"});

    ServedArchive slow = ServeArchive(prefix, "slow.zip", BigArchive("slow", 8));
    ServeSlowly(slow, prefix, "slow.zip");
    ServedArchive next = ServeArchive(prefix, "next.zip", BigArchive("next", 1));
    AddOffered(e, L"slow", slow);
    AddOffered(e, L"next", next);
    e.InstallSelectedOnUiThread();
    ASSERT_TRUE(WaitUntil([&] { return e.Window().Shown().progress > 0; }, 30000));

    const DWORD took = StopAndWait(e);
    EXPECT_LT(took, 5000u) << "cut short at its next progress report, not after 8 MiB at 320 KiB/s";
    EXPECT_EQ(TreeSnapshot(M(), {L"temp"}), before) << "no package changed";
    EXPECT_FALSE(FileExists(ArchivePath(L"slow"))) << "the partial archive is gone";
    const std::vector<RecordedRequest> requests = Requests(prefix);
    ASSERT_EQ(requests.size(), 1u) << "the queued download never started";
    EXPECT_EQ(requests[0].target, prefix + "/slow.zip");
    EXPECT_EQ(e.Log().Text().find(L"UnZipFileThread"), std::wstring::npos) << "no install was queued";
    EXPECT_NE(e.Window().Shown().status, L"更新成功");
    for (const RecordCopy& r : e.Records())
        EXPECT_EQ(r.state, PackageState::UpdateAvailable);
}

// The close comes once both downloads are done ("更新成功" is shown, the cancel
// button enabled): with both installs still queued, as when the cancel button
// is pressed right away, or with the first one under way. Either way every
// downloaded package ends installed: at close only transfers are cut.
PROGRAM_FOLDER_TEST(ProgramExit, EveryInstallOfACompleteDownloadRunsToItsEnd)
{
    for (bool firstRunning : {false, true}) {
        SCOPED_TRACE(firstRunning ? "the first install under way" : "both installs still queued");
        ResetProgramTree();
        EngineUnderTest e;
        const TwoOffered offered(e);
        {
            InstallQueueGate gate(e.Engine());
            e.InstallSelectedOnUiThread();
            ASSERT_TRUE(WaitUntil([&] { return e.Window().Shown().status == L"更新成功"; }, 30000));
            ASSERT_TRUE(WaitUntil([&] { return e.Window().Shown().cancelEnabled; }, 30000));
            ASSERT_TRUE(FileExists(ArchivePath(L"big")));
            ASSERT_TRUE(FileExists(ArchivePath(L"small")));
            if (firstRunning) {
                gate.Open();
                // The big install is under way once its unpack folder is there.
                ASSERT_TRUE(WaitUntil([&] { return FolderExists(UnzipFolder(L"big")); }, 30000, 1));
            }
            e.Window().OnUiThread([&] { e.Engine().Stop(); });
        }
        StopAndWait(e);

        offered.ExpectInstalled();
        for (const RecordCopy& r : e.Records())
            EXPECT_EQ(r.state, PackageState::Installed) << Narrow(r.name);
        EXPECT_EQ(FolderEntries(M() + L"plugins\\android"), (std::vector<std::wstring>{L"big", L"small"}));
        EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::wstring>()) << "archives and unpack folders gone";
        // The window shows the installs as they end, as while the program runs.
        const auto refreshed = e.Window().OperationsNamed(L"refresh");
        ASSERT_EQ(refreshed.size(), 2u);
        EXPECT_EQ(refreshed[0].text, L"big");
        EXPECT_EQ(refreshed[0].state, L"已安装");
        EXPECT_EQ(refreshed[1].text, L"small");
        EXPECT_EQ(refreshed[1].state, L"已安装");
    }
}

uintptr_t __cdecl RefusedThreadStart(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*)
{
    return 0;
}

decltype(&MsgWaitForMultipleObjects) g_msgWait = nullptr;

// The wait on one handle, as the close's wait makes it, fails; every other
// wait (the test window's own loop) works.
DWORD WINAPI FailingHandleWait(DWORD count, const HANDLE* handles, BOOL all, DWORD ms, DWORD wake)
{
    if (count == 1) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return g_msgWait(count, handles, all, ms, wake);
}

// Where the close's wait cannot have its waiter thread, or its message wait
// fails, it still waits for the installs while it dispatches their window
// operations: an install under way and one queued both end installed.
PROGRAM_FOLDER_TEST(ProgramExit, TheCloseWaitsForTheInstallsWhereItsUsualWaitFails)
{
    struct Case {
        const char* what;
        const char* dll;
        const char* function;
        void* replacement;
    } cases[] = {
        {"no waiter thread", "msvcrt.dll", "_beginthreadex", reinterpret_cast<void*>(&RefusedThreadStart)},
        {"the message wait fails", "user32.dll", "MsgWaitForMultipleObjects",
         reinterpret_cast<void*>(&FailingHandleWait)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramTree();
        EngineUnderTest e;
        const TwoOffered offered(e);
        // The first install lingers between its unzip and its copy, so that the
        // close comes while it is under way.
        HANDLE unzipped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        e.Log().OnText([&](const std::wstring& text) {
            if (text == L"UnZipFileThread: Unzip success\n" && WaitForSingleObject(unzipped, 0) != WAIT_OBJECT_0) {
                SetEvent(unzipped);
                Sleep(1500);
            }
        });
        {
            InstallQueueGate gate(e.Engine());
            e.InstallSelectedOnUiThread();
            ASSERT_TRUE(WaitUntil([&] { return e.Window().Shown().status == L"更新成功"; }, 30000));
            gate.Open();
            ASSERT_EQ(WaitForSingleObject(unzipped, 30000), WAIT_OBJECT_0);
        }
        CloseHandle(unzipped);
        bool patched = false;
        std::vector<RecordCopy> atReturn;
        WaitBounded([&] {
            e.Window().OnUiThread([&] {
                // Only while the close waits: the test's own threads start before.
                ImportPatch failure(c.dll, c.function, c.replacement);
                patched = failure.Installed();
                g_msgWait = reinterpret_cast<decltype(&MsgWaitForMultipleObjects)>(failure.Original());
                e.Engine().Stop();
                e.Engine().WaitUntilIdleDispatching();
                atReturn = e.Records();
            });
        }, 60000, "the wait at close");
        ASSERT_TRUE(patched) << "the program imports " << c.function << " from " << c.dll;
        for (const RecordCopy& r : atReturn)
            EXPECT_EQ(r.state, PackageState::Installed) << Narrow(r.name) << " when the wait returned";

        offered.ExpectInstalled();
        EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::wstring>());
        EXPECT_EQ(e.Window().OperationsNamed(L"refresh").size(), 2u) << "both installs reported in the window";
    }
}

PROGRAM_FOLDER_TEST(ProgramExit, StopCutsTheCatalogueFetchAndQuorvanesOwnDownloadShort)
{
    const std::string prefix = UniquePrefix();
    {
        // A catalogue that takes minutes to arrive.
        ScriptedReply reply;
        reply.path = prefix + "/updateinfo.xml";
        reply.body = std::string(64 * 1024, ' ');
        reply.mode = "slow";
        reply.piece = 64;
        reply.delay = 1.0;
        Script(reply);
        EngineUnderTest e(Widen(ServerUrl() + reply.path));
        e.QueueFetch();
        ASSERT_TRUE(WaitUntil([&] { return !Requests(prefix).empty(); }, 30000));
        EXPECT_LT(StopAndWait(e), 5000u);
        EXPECT_TRUE(e.Window().OperationsNamed(L"populate").empty()) << "no merge";
    }
    {
        // The newer Quorvane that the merge queues for download, served slowly.
        ScriptedReply exe;
        exe.path = prefix + "/Quorvane.exe";
        exe.body = std::string(2 * 1024 * 1024, 'q');
        exe.mode = "slow";
        exe.piece = 64 * 1024;
        exe.delay = 0.2;
        Script(exe);
        EngineUnderTest e;
        e.AddRecord(L"Quorvane", PackageCategory::Updater, PackageState::Installed, L"1.0.4", M());
        e.QueueMerge(CategoryXml("updaters", {{"Quorvane", "新版本", "9.0.0", std::string(32, 'A'),
                                               ServerUrl() + exe.path}}));
        const std::wstring download = TempFolder() + L"Quorvane.exe";
        ASSERT_TRUE(WaitUntil([&] { return FileExists(download) && ReadFileBytes(download).size() > 0; }, 30000));
        EXPECT_LT(StopAndWait(e), 5000u);
        EXPECT_FALSE(FileExists(download)) << "the partial download is gone";
    }
}

} // namespace
