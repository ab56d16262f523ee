// The self-update end to end, in a program folder of its own: Pivotine written
// out of the resources at the start, the newer Quorvane the catalogue offers
// downloaded into temp\Quorvane.exe, and at close the real Pivotine started with
// the two quoted paths, replacing a stand-in Quorvane.exe three seconds later.
// The program runs as "runner.exe" there, so that M\Quorvane.exe is the stand-in.
#include "EngineTestSupport.h"

#include "packages/Folders.h"
#include "packages/LocalScan.h"
#include "packages/TextConversion.h"
#include "platform/mfc/CodePageText.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;

namespace {

const std::wstring& M() { return GetModuleDir(); }
const std::string kStandIn = "the installed Quorvane.exe";

std::wstring CopyHelper() { return M() + L"temp\\Pivotine.exe"; }

// The run of Quorvane up to its close: the stand-in installed, the local scan
// on the UI thread, the engine's start, the catalogue fetched and merged.
struct SelfUpdateRun {
    explicit SelfUpdateRun(const std::string& catalogue)
        : prefix(UniquePrefix()), e(Widen(ServeText(prefix, "/updateinfo.xml", catalogue)))
    {
    }

    void Start()
    {
        ASSERT_TRUE(WriteFileBytes(M() + L"Quorvane.exe", kStandIn));
        e.Window().OnUiThread([&] {
            PackageList collector;
            e.Packages().Assign(ScanLocalPackages(collector));
        });
        e.StartOnUiThread();
        e.WaitIdle();
    }

    void Close()
    {
        e.Window().OnUiThread([&] { e.Engine().LaunchSelfUpdate(); });
    }

    CPackages* Quorvane()
    {
        for (const RecordCopy& r : e.Records()) {
            if (r.name == L"Quorvane" && r.category == PackageCategory::Updater)
                return r.record;
        }
        return nullptr;
    }

    std::string prefix;
    EngineUnderTest e;
};

std::string UpdatersCatalogue(const std::string& version, const std::string& checksum, const std::string& url)
{
    return CategoryXml("updaters", {{"Quorvane", "新版本", version, checksum, url}});
}

// The new Quorvane on the server, with its upper-case MD5.
struct NewQuorvane {
    std::string url;
    std::string bytes;
    std::string md5;
};
NewQuorvane ServeNewQuorvane(const std::string& prefix)
{
    NewQuorvane q;
    TempDir dir(L"newquorvane");
    WriteRandomFile(dir / L"Quorvane.exe", 300000, 11);
    q.bytes = ReadFileBytes(dir / L"Quorvane.exe");
    ScriptedReply reply;
    reply.path = prefix + "/Quorvane.exe";
    reply.body = q.bytes;
    Script(reply);
    q.url = ServerUrl() + reply.path;
    q.md5 = PythonMd5(dir / L"Quorvane.exe");
    std::transform(q.md5.begin(), q.md5.end(), q.md5.begin(), [](char c) { return static_cast<char>(toupper(c)); });
    return q;
}

PROGRAM_FOLDER_TEST_AS(L"runner.exe", SelfUpdate, CopyHelperIsWrittenOutAtEveryStart)
{
    const std::string pivotine = ReadFileBytes(BinFolder() + L"Pivotine.exe");
    ASSERT_GT(pivotine.size(), 10000u);
    MakeFolders(M() + L"temp");
    ASSERT_TRUE(WriteFileBytes(CopyHelper(), std::string(2000000, 'p'))) << "an older, longer one";
    SelfUpdateRun run(CategoryXml("tools", {}));
    run.Start();
    EXPECT_TRUE(ReadFileBytes(CopyHelper()) == pivotine) << "Pivotine.exe as built, byte for byte";
}

PROGRAM_FOLDER_TEST_AS(L"runner.exe", SelfUpdate, NewerQuorvaneReplacesTheInstalledOneThreeSecondsAfterClose)
{
    const std::string prefix = UniquePrefix();
    NewQuorvane q = ServeNewQuorvane(prefix);
    SelfUpdateRun run(UpdatersCatalogue("1.0.5", q.md5, q.url));
    run.Start();

    CPackages* quorvane = run.Quorvane();
    ASSERT_NE(quorvane, nullptr) << "the local scan's own record";
    EXPECT_EQ(run.e.Engine().UpdaterPackage, quorvane);
    RecordCopy r = CopyRecord(quorvane);
    EXPECT_EQ(r.version, L"1.0.5");
    EXPECT_EQ(r.checksum, Widen(q.md5));
    EXPECT_EQ(r.state, PackageState::UpdateAvailable);
    EXPECT_EQ(r.item, nullptr) << "no row for Quorvane itself";
    EXPECT_EQ(Requests(prefix).size(), 1u) << "one download";
    EXPECT_NE(run.e.Log().Text().find(L"UpdateThread Quorvane: " + Widen(q.url) + L"\n"), std::wstring::npos);
    // Queued by the merge, run after the fetch job.
    EXPECT_LT(run.e.Log().Text().find(L"ParseUpdater...\n"), run.e.Log().Text().find(L"UpdateThread Quorvane"));
    EXPECT_TRUE(ReadFileBytes(M() + L"temp\\Quorvane.exe") == q.bytes);

    const DWORD launched = GetTickCount();
    run.Close();
    std::vector<DWORD> started = ProcessesStartedFrom(CopyHelper());
    ASSERT_EQ(started.size(), 1u) << "Pivotine runs";
    HANDLE pivotine = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, started[0]);
    ASSERT_NE(pivotine, nullptr);

    // The folder's path holds a blank: only the two quoted paths get through
    // Pivotine's splitting as the source and the target.
    ASSERT_NE(M().find(L' '), std::wstring::npos);
    ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(M() + L"Quorvane.exe") == q.bytes; }, 30000, 20))
        << "the stand-in was replaced";
    const DWORD replacedAfter = GetTickCount() - launched;
    EXPECT_GE(replacedAfter, 2500u) << "Pivotine waits three seconds first";
    EXPECT_LE(replacedAfter, 25000u);
    ASSERT_EQ(WaitForSingleObject(pivotine, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(pivotine, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(pivotine);
    EXPECT_TRUE(ReadFileBytes(M() + L"temp\\Quorvane.exe") == q.bytes) << "the download stays in the temp folder";
}

// Whatever goes wrong on Quorvane's side, nothing is started and the installed
// Quorvane.exe stays as it is.
PROGRAM_FOLDER_TEST_AS(L"runner.exe", SelfUpdate, NothingIsStartedWithoutAVerifiedDownload)
{
    struct Case {
        const char* what;
        int offer;  // 0 lower-case checksum, 1 error page, 2 cut transfer, 3 no newer offer, 4 no server
    } cases[] = {
        {"checksum in lower case", 0},
        {"download answered with an error page", 1},
        {"download cut off", 2},
        {"no newer Quorvane offered, an old download lying there", 3},
        {"no server at the download's address", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramTree();
        const std::string prefix = UniquePrefix();
        NewQuorvane q = ServeNewQuorvane(prefix);
        std::string checksum = q.md5;
        std::string url = q.url;
        std::string version = "1.0.5";
        std::string catalogue;
        if (c.offer == 0)
            std::transform(checksum.begin(), checksum.end(), checksum.begin(),
                           [](char ch) { return static_cast<char>(tolower(ch)); });
        if (c.offer == 1)
            url = ServerUrl() + prefix + "/missing.exe";
        if (c.offer == 2) {
            ScriptedReply cut;
            cut.path = prefix + "/cut.exe";
            cut.body = q.bytes;
            cut.mode = "drop";
            cut.dropAfter = 1000;
            Script(cut);
            url = ServerUrl() + cut.path;
        }
        if (c.offer == 4)
            url = "http://127.0.0.1:1/Quorvane.exe";
        if (c.offer == 3) {
            version = "1.0.4";
            MakeFolders(M() + L"temp");
            ASSERT_TRUE(WriteFileBytes(M() + L"temp\\Quorvane.exe", q.bytes));
            // Another name under "updaters" is no offer of Quorvane either.
            catalogue = CategoryXml("updaters", {{"Quorvane", "same", version, checksum, url},
                                                 {"Other", "x", "9.9", checksum, url}});
        } else {
            catalogue = UpdatersCatalogue(version, checksum, url);
        }
        SelfUpdateRun run(catalogue);
        run.Start();
        EXPECT_EQ(Requests(prefix).size(), c.offer >= 3 ? 0u : 1u);
        const bool failedTransfer = c.offer == 1 || c.offer == 2 || c.offer == 4;
        EXPECT_EQ(FileExists(M() + L"temp\\Quorvane.exe"), !failedTransfer) << "a failed download leaves no file";
        run.Close();
        EXPECT_EQ(ProcessesStartedFrom(CopyHelper()), std::vector<DWORD>()) << "no Pivotine";
        EXPECT_EQ(ReadFileBytes(M() + L"Quorvane.exe"), kStandIn);
        // A download judged at close and found wrong is logged and removed;
        // without an offer nothing is judged.
        const std::vector<std::wstring> judged = LogLines(run.e.Log().Text(), {L"LaunchSelfUpdate: "});
        if (c.offer == 0) {
            std::string lower = q.md5;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](char ch) { return static_cast<char>(tolower(ch)); });
            EXPECT_EQ(judged, (std::vector<std::wstring>{L"LaunchSelfUpdate: MD5 Authentication failed",
                                                         L"LaunchSelfUpdate: Local MD5 " + Widen(q.md5),
                                                         L"LaunchSelfUpdate: Server MD5 " + Widen(lower)}));
        } else {
            EXPECT_EQ(judged, std::vector<std::wstring>());
        }
        EXPECT_EQ(FileExists(M() + L"temp\\Quorvane.exe"), c.offer == 3);
    }
}

// A program folder whose path the ANSI code page (936) cannot hold: "ª" has
// only its best-fit look-alike "a" there, and the look-alike folder exists, as
// another installation's would. The newer Quorvane on offer is not downloaded
// at all rather than written there, and the close, which could not hash it
// either, starts nothing; both say why on the log.
PROGRAM_FOLDER_TEST_UNDER(L"\u00AA", L"runner.exe", SelfUpdate, ProgramFolderOutsideTheCodePageGetsNoDownload)
{
    std::wstring lookAlike = M();
    std::replace(lookAlike.begin(), lookAlike.end(), L'\u00AA', L'a');
    ASSERT_NE(lookAlike, M());
    std::string exact;
    ASSERT_FALSE(ToCodePageExactly(CP_ACP, M(), &exact)) << "no exact ANSI form";
    ASSERT_EQ(AnsiToWide(WideToAnsi(M())), lookAlike) << "the best fit names the look-alike";
    MakeFolders(lookAlike + L"temp");

    const std::string prefix = UniquePrefix();
    NewQuorvane q = ServeNewQuorvane(prefix);
    SelfUpdateRun run(UpdatersCatalogue("1.0.5", q.md5, q.url));
    run.Start();
    ASSERT_NE(run.Quorvane(), nullptr);
    EXPECT_EQ(run.e.Engine().UpdaterPackage, run.Quorvane()) << "the newer Quorvane is on offer";
    EXPECT_EQ(Requests(prefix).size(), 0u) << "no download";
    EXPECT_EQ(FolderEntries(lookAlike + L"temp"), std::vector<std::wstring>()) << "nothing at the look-alike path";
    EXPECT_FALSE(FileExists(M() + L"temp\\Quorvane.exe"));

    run.Close();
    EXPECT_EQ(ProcessesStartedFrom(CopyHelper()), std::vector<DWORD>()) << "no Pivotine";
    EXPECT_EQ(ReadFileBytes(M() + L"Quorvane.exe"), kStandIn);
    const std::wstring download = M() + L"temp\\Quorvane.exe";
    EXPECT_EQ(LogLines(run.e.Log().Text(), {L"UpdateThread: ", L"LaunchSelfUpdate: "}),
              (std::vector<std::wstring>{
                  L"UpdateThread: Path " + download + L" does not fit the ANSI code page, not downloaded",
                  L"LaunchSelfUpdate: Path " + download + L" does not fit the ANSI code page, not updated"}));
}

} // namespace
