// The download job over real HTTP, in a program folder of its own: the status
// line, the progress, the end of a batch, and how each failing transfer ends,
// always with its install job run after it.
#include "EngineTestSupport.h"

#include "jobs/AsyncCall.h"
#include "packages/Folders.h"
#include "packages/TextConversion.h"

#include "ChildProcess.h"
#include "PathReadingFailures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>

using namespace testsupport;

namespace {

const std::wstring& M() { return GetModuleDir(); }

std::vector<ZipEntrySpec> PluginArchive(const std::string& name, const std::string& content)
{
    return {{name + "/"}, {name + "/info.xml", "<vaqplugins/>"}, {name + "/data.bin", content}};
}

CPackages* AddOffered(EngineUnderTest& e, const std::wstring& name, const ServedArchive& archive,
                      PackageCategory category = PackageCategory::AndroidPlugin)
{
    const std::wstring folder = category == PackageCategory::IosPlugin ? L"plugins\\ios\\" : L"plugins\\android\\";
    CPackages* record = e.AddRecord(name, category, PackageState::NotInstalled, L"1.0", M() + folder);
    record->m_url = archive.url;
    record->m_checksum = archive.md5;
    record->m_selected = true;
    return record;
}

// A reply at `path` that sends the first 100 bytes of the archive at `file`
// and then drops the connection ("Transferred a partial file").
void ScriptCutAfter100Bytes(const std::string& path, const std::wstring& file)
{
    ScriptedReply cut;
    cut.path = path;
    cut.body = ReadFileBytes(file);
    cut.mode = "drop";
    cut.dropAfter = 100;
    Script(cut);
}

// Position of the first log line that starts with `line`, or npos.
size_t LogPosition(const std::wstring& log, const std::wstring& line)
{
    return log.find(line);
}

PROGRAM_FOLDER_TEST(PackageDownload, BatchOfThreeDownloadsAndInstallsInListOrder)
{
    const std::string prefix = UniquePrefix();
    EngineUnderTest e;
    std::vector<CPackages*> batch;
    for (const char* name : {"alpha", "beta", "gamma"}) {
        ServedArchive archive = ServeArchive(prefix, std::string(name) + ".zip", PluginArchive(name, name));
        batch.push_back(AddOffered(e, Widen(name), archive));
    }
    // Listed, with an address, but not ticked: not downloaded.
    ServedArchive unticked = ServeArchive(prefix, "delta.zip", PluginArchive("delta", "delta"));
    AddOffered(e, L"delta", unticked)->m_selected = false;
    // Ticked but without a row (the filter hides it): downloaded like the others.
    batch[1]->m_hItem = nullptr;

    ASSERT_EQ(e.CountSelectedOnUiThread(), 3);
    e.InstallSelectedOnUiThread();
    e.WaitIdle();

    const std::vector<TestUpdateWindow::Operation> ops = e.Window().Operations();
    const DWORD downloadWorker = ThreadThatShowed(ops, L"正在更新");
    const std::vector<TestUpdateWindow::Operation> downloads = OperationsFrom(ops, downloadWorker);
    EXPECT_EQ(StatusTexts(downloads),
              (std::vector<std::wstring>{L"正在更新alpha...", L"正在更新beta...", L"正在更新gamma...", L"更新成功"}));
    // The end of the batch: both buttons enabled, then the install button
    // disabled again with its plain caption.
    ASSERT_GE(downloads.size(), 4u);
    const size_t n = downloads.size();
    EXPECT_EQ(downloads[n - 4].name, L"installAndCancel");
    EXPECT_EQ(downloads[n - 3].text, L"更新成功");
    EXPECT_EQ(downloads[n - 2].name, L"installEnabled");
    EXPECT_FALSE(downloads[n - 2].flag);
    EXPECT_EQ(downloads[n - 1].name, L"installCaption");
    EXPECT_EQ(downloads[n - 1].text, L"安装更新");
    TestUpdateWindow::Controls shown = e.Window().Shown();
    EXPECT_FALSE(shown.installEnabled);
    EXPECT_TRUE(shown.cancelEnabled);
    EXPECT_EQ(shown.installCaption, L"安装更新");
    EXPECT_EQ(shown.status, L"更新成功") << "no install job writes the status on success";

    // Each install after its download, the installs in list order.
    const std::wstring log = e.Log().Text();
    size_t lastInstall = 0;
    for (const wchar_t* name : {L"alpha", L"beta", L"gamma"}) {
        SCOPED_TRACE(Narrow(name));
        size_t download = LogPosition(log, L"DownLoadFileThread " + std::wstring(name) + L": ");
        size_t install = LogPosition(log, L"UnZipFileThread " + std::wstring(name) + L": ");
        ASSERT_NE(download, std::wstring::npos);
        ASSERT_NE(install, std::wstring::npos);
        EXPECT_LT(download, install);
        EXPECT_LT(lastInstall, install);
        lastInstall = install;
        EXPECT_EQ(ReadFileBytes(M() + L"plugins\\android\\" + name + L"\\data.bin"), Narrow(name));
    }
    std::vector<RecordedRequest> requests = Requests(prefix);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, prefix + "/alpha.zip");
    EXPECT_EQ(requests[1].target, prefix + "/beta.zip");
    EXPECT_EQ(requests[2].target, prefix + "/gamma.zip");
    for (const RecordCopy& r : e.Records())
        EXPECT_EQ(r.state, r.name == L"delta" ? PackageState::NotInstalled : PackageState::Installed);
    EXPECT_EQ(e.Window().OperationsNamed(L"refresh").size(), 3u);
}

PROGRAM_FOLDER_TEST(PackageDownload, AnInstallThatFailsAtOnceIsShownAfterTheEndOfTheDownloads)
{
    // The last download's install fails its checksum at once; the download
    // worker is slow to show the end of the batch. The failure must be what
    // the status line keeps.
    const std::string prefix = UniquePrefix();
    EngineUnderTest e;
    ServedArchive archive = ServeArchive(prefix, "omega.zip", PluginArchive("omega", "omega"));
    CPackages* record = AddOffered(e, L"omega", archive);
    record->m_checksum = L"0123456789ABCDEF0123456789ABCDEF";
    e.Window().SetDelayBeforeInstallAndCancel(500);

    e.InstallSelectedOnUiThread();
    e.WaitIdle();

    EXPECT_EQ(StatusTexts(e.Window().Operations()),
              (std::vector<std::wstring>{L"正在更新omega...", L"更新成功", L"更新失败"}));
    EXPECT_EQ(e.Window().Shown().status, L"更新失败");
}

PROGRAM_FOLDER_TEST(PackageDownload, ProgressFollowsTheTransferAndStaysAtZeroWithoutALength)
{
    const std::string prefix = UniquePrefix();
    // A stored random file keeps the archive large.
    TempDir dir(L"random");
    WriteRandomFile(dir / L"random.bin", 400000, 7);
    ZipEntrySpec random = {"big/random.bin", ReadFileBytes(dir / L"random.bin")};
    random.method = "stored";
    ServedArchive archive = ServeArchive(prefix, "big.zip", {{"big/"}, random});
    const std::string bytes = ReadFileBytes(archive.path);

    struct Case {
        const char* mode;
        bool knownLength;
    } cases[] = {{"slow", true}, {"no-length", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ResetProgramTree();
        ScriptedReply reply;
        reply.path = prefix + "/" + c.mode + ".zip";
        reply.body = bytes;
        reply.mode = c.mode;
        reply.piece = 40000;
        reply.delay = 0.02;
        Script(reply);
        EngineUnderTest e;
        ServedArchive served = archive;
        served.url = Widen(ServerUrl() + reply.path);
        AddOffered(e, L"big", served);
        e.InstallSelectedOnUiThread();
        e.WaitIdle();

        std::vector<int> positions;
        for (const TestUpdateWindow::Operation& op : e.Window().OperationsNamed(L"progress"))
            positions.push_back(op.value);
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions.front(), 0);
        for (size_t i = 1; i < positions.size(); ++i) {
            EXPECT_NE(positions[i], positions[i - 1]) << "only changes reach the window";
            EXPECT_GT(positions[i], positions[i - 1]);
        }
        if (c.knownLength) {
            EXPECT_EQ(positions.back(), 100);
            EXPECT_GT(positions.size(), 3u) << "the bar moved along";
        } else {
            EXPECT_EQ(positions, std::vector<int>{0}) << "no length, no progress";
        }
        EXPECT_EQ(e.Records().at(0).state, PackageState::Installed) << "the transfer itself succeeded";
    }
}

struct FailedDownload {
    const char* what;
    std::wstring name;
    std::string url;
    CURLcode failure;        // CURLE_OK: no failure line
    bool requested;          // the server saw the request
};

// Every failed download leaves no archive and still queues its install, which
// finds no archive, shows "更新失败" and leaves nothing in the temp folder; the
// end of the batch still comes, and shows the failure.
PROGRAM_FOLDER_TEST(PackageDownload, FailedTransfersStillQueueTheirInstall)
{
    const std::string prefix = UniquePrefix();
    ServedArchive good = ServeArchive(prefix, "good.zip", PluginArchive("pkg", "content"));
    ScriptCutAfter100Bytes(prefix + "/cut.zip", good.path);

    const FailedDownload cases[] = {
        {"connection dropped half-way", L"pkg", ServerUrl() + prefix + "/cut.zip", CURLE_PARTIAL_FILE, true},
        {"404 page", L"pkg", ServerUrl() + prefix + "/missing.zip", CURLE_HTTP_RETURNED_ERROR, true},
        {"unreachable host", L"pkg", "http://127.0.0.1:1/pkg.zip", CURLE_COULDNT_CONNECT, false},
        {"name with a backslash", L"sub\\pkg", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"name with a slash", L"sub/pkg", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"name with a colon", L"c:pkg", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"name ..", L"..", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"empty name", L"", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"device name", L"CON", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"device name with an extension", L"nul.txt", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        // Windows drops a trailing dot or blank: "foo." would be "foo".
        {"name with a trailing dot", L"foo.", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"name with a trailing blank", L"foo ", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"wildcard *", L"*", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"wildcard ?", L"a?b", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"name with <", L"a<b", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"name with |", L"a|b", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"name with a control character", L"a\tb", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
        {"name with a quote", L"a\"b", ServerUrl() + prefix + "/good.zip", CURLE_OK, false},
    };
    for (const FailedDownload& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramTree();
        EngineUnderTest e;
        ServedArchive offered = good;
        offered.url = Widen(c.url);
        AddOffered(e, c.name, offered);
        const size_t requestsBefore = Requests(prefix).size();
        e.InstallSelectedOnUiThread();
        e.WaitIdle();

        const std::wstring log = e.Log().Text();
        const std::wstring failureLine = L"curl_easy_perform() failed: ";
        if (c.failure == CURLE_OK) {
            EXPECT_EQ(log.find(failureLine), std::wstring::npos) << Narrow(log);
        } else {
            EXPECT_NE(log.find(failureLine + Widen(curl_easy_strerror(c.failure)) + L"\n"), std::wstring::npos)
                << Narrow(log);
        }
        EXPECT_EQ(Requests(prefix).size() - requestsBefore, c.requested ? 1u : 0u);
        EXPECT_NE(log.find(L"UnZipFileThread " + c.name + L": "), std::wstring::npos) << "the install job ran";
        EXPECT_NE(log.find(L"UnZipFileThread: MD5 Authentication failed\n"), std::wstring::npos);
        EXPECT_NE(log.find(L"UnZipFileThread: Local MD5 \n"), std::wstring::npos) << "no archive was left";
        EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>()) << "nothing left in the temp folder";
        EXPECT_EQ(FolderEntries(M()), std::vector<std::wstring>({L"Quorvane.exe", L"temp"}));
        EXPECT_EQ(FolderEntries(GetParentDir()), std::vector<std::wstring>({L"Quorvane"}));
        const std::vector<std::wstring> statuses = StatusTexts(e.Window().Operations());
        EXPECT_EQ(statuses.front(), L"正在更新" + c.name + L"...");
        EXPECT_EQ(std::find(statuses.begin(), statuses.end(), L"更新成功"), statuses.end());
        EXPECT_EQ(statuses.back(), L"更新失败");
        RecordCopy r = e.Records().at(0);
        EXPECT_EQ(r.state, PackageState::NotInstalled);
        EXPECT_EQ(r.url, Widen(c.url));
    }
}

// A failed transfer is a failure of its batch, whichever download of the batch
// it is: the end of the downloads shows "更新失败" and never "更新成功", though
// the failed package's install, held back here, has not run yet.
PROGRAM_FOLDER_TEST(PackageDownload, AFailedTransferIsAFailureOfItsBatch)
{
    const std::string prefix = UniquePrefix();
    ServedArchive good = ServeArchive(prefix, "good.zip", PluginArchive("good", "good"));
    ServedArchive cut = ServeArchive(prefix, "cut.zip", PluginArchive("cut", "cut"));
    const std::string dropped = prefix + "/dropped.zip";
    ScriptCutAfter100Bytes(dropped, cut.path);
    cut.url = Widen(ServerUrl() + dropped);

    for (bool failedFirst : {true, false}) {
        SCOPED_TRACE(failedFirst ? "the failed transfer first" : "the failed transfer last");
        ResetProgramTree();
        EngineUnderTest e;
        if (failedFirst)
            AddOffered(e, L"cut", cut);
        AddOffered(e, L"good", good);
        if (!failedFirst)
            AddOffered(e, L"cut", cut);
        {
            InstallQueueGate gate(e.Engine());
            e.InstallSelectedOnUiThread();
            WaitBounded([&] { e.Engine().DownloadQueue.WaitIdle(); }, 60000, "the downloads");
            TestUpdateWindow::Controls shown = e.Window().Shown();
            EXPECT_EQ(shown.status, L"更新失败") << "before any install has run";
            EXPECT_EQ(shown.installCaption, L"安装更新") << "both are still on their way";
            EXPECT_TRUE(shown.cancelEnabled);
            gate.Open();
            e.WaitIdle();
        }
        const std::vector<std::wstring> statuses = StatusTexts(e.Window().Operations());
        EXPECT_EQ(std::find(statuses.begin(), statuses.end(), L"更新成功"), statuses.end());
        TestUpdateWindow::Controls shown = e.Window().Shown();
        EXPECT_EQ(shown.status, L"更新失败");
        EXPECT_EQ(shown.installCaption, L"安装1个更新") << "the failed package counts again";
        EXPECT_TRUE(shown.installEnabled);
        for (const RecordCopy& r : e.Records())
            EXPECT_EQ(r.state, r.name == L"good" ? PackageState::Installed : PackageState::NotInstalled) << Narrow(r.name);
        EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
    }
}

// The address goes to libcurl in the ANSI code page's bytes, as they are: a
// Chinese character as its two GBK bytes (which libcurl itself writes on the
// request line as %b0%fc), a character the code page lacks as its default
// character. Nothing of Quorvane's own encodes them.
PROGRAM_FOLDER_TEST(PackageDownload, UrlIsSentInTheAnsiCodePage)
{
    const std::string prefix = UniquePrefix();
    ServedArchive good = ServeArchive(prefix, "good.zip", PluginArchive("pkg", "content"));
    ScriptedReply reply;
    reply.path = prefix + "/%b0%fc.zip";
    reply.body = ReadFileBytes(good.path);
    Script(reply);

    EngineUnderTest e;
    ServedArchive offered = good;
    offered.url = Widen(ServerUrl() + prefix) + L"/\u5305.zip";  // 包, GBK B0 FC
    AddOffered(e, L"pkg", offered);
    e.InstallSelectedOnUiThread();
    e.WaitIdle();
    EXPECT_EQ(e.Records().at(0).state, PackageState::Installed) << "the GBK path was found";

    ResetProgramTree();
    EngineUnderTest lacking;
    offered.url = Widen(ServerUrl() + prefix) + L"/pkg\u0E01.zip";
    AddOffered(lacking, L"pkg", offered);
    lacking.InstallSelectedOnUiThread();
    lacking.WaitIdle();
    std::vector<RecordedRequest> requests = Requests(prefix);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, prefix + "/%b0%fc.zip") << "GBK, not UTF-8 (%e5%8c%85)";
    EXPECT_EQ(requests[1].target, prefix + "/pkg?.zip");
}

PROGRAM_FOLDER_TEST(PackageDownload, ArchiveLeftByAnEarlierRunIsReplaced)
{
    const std::string prefix = UniquePrefix();
    ServedArchive good = ServeArchive(prefix, "good.zip", PluginArchive("pkg", "content"));
    MakeFolders(M() + L"temp");
    ASSERT_TRUE(WriteFileBytes(M() + L"temp\\pkg.zip", std::string(100000, 'z')));
    EngineUnderTest e;
    AddOffered(e, L"pkg", good);
    e.InstallSelectedOnUiThread();
    e.WaitIdle();
    EXPECT_EQ(e.Records().at(0).state, PackageState::Installed);
    EXPECT_EQ(ReadFileBytes(M() + L"plugins\\android\\pkg\\data.bin"), "content");
    EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
}

// An Android and an iOS plug-in of one name share the archive path and the
// unpack folder. The second download waits until the first install is done:
// while the install queue is held, the second transfer does not start.
PROGRAM_FOLDER_TEST(PackageDownload, TwoPackagesOfOneNameNeverShareTheArchiveAtOnce)
{
    const std::string prefix = UniquePrefix();
    ServedArchive android = ServeArchive(prefix, "android.zip", PluginArchive("shared", "for android"));
    ServedArchive ios = ServeArchive(prefix, "ios.zip", PluginArchive("shared", "for ios"));
    EngineUnderTest e;
    AddOffered(e, L"shared", android, PackageCategory::AndroidPlugin);
    AddOffered(e, L"SHARED", ios, PackageCategory::IosPlugin);
    {
        InstallQueueGate gate(e.Engine());
        e.InstallSelectedOnUiThread();
        ASSERT_TRUE(WaitUntil([&] { return Requests(prefix).size() == 1; }, 30000));
        Sleep(500);
        EXPECT_EQ(Requests(prefix).size(), 1u) << "the second download waits for the first install";
        EXPECT_EQ(ReadFileBytes(M() + L"temp\\shared.zip"), ReadFileBytes(android.path));
        gate.Open();
        e.WaitIdle();
    }
    EXPECT_EQ(Requests(prefix).size(), 2u);
    EXPECT_EQ(ReadFileBytes(M() + L"plugins\\android\\shared\\data.bin"), "for android");
    EXPECT_EQ(ReadFileBytes(M() + L"plugins\\ios\\SHARED\\data.bin"), "for ios");
    for (const RecordCopy& r : e.Records())
        EXPECT_EQ(r.state, PackageState::Installed) << Narrow(r.name);
    EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
}

// The batch starts while the merge still runs, and the merge then queues the
// download of a newer Quorvane behind the batch's download. The end of the
// batch is shown when its last download ends: the buttons come back while
// Quorvane's own download still runs, and stay so.
PROGRAM_FOLDER_TEST(PackageDownload, TheEndOfABatchIsShownWhileOtherDownloadsWait)
{
    const std::string prefix = UniquePrefix();
    ServedArchive archive = ServeArchive(prefix, "pkg.zip", PluginArchive("pkg", "content"));
    ScriptedReply quorvane;
    quorvane.path = prefix + "/Quorvane.exe";
    quorvane.body = "new Quorvane";
    quorvane.wait = 3;
    Script(quorvane);

    EngineUnderTest e;
    AddOffered(e, L"pkg", archive);
    CPackages* own = e.AddRecord(L"Quorvane", PackageCategory::Updater, PackageState::Installed, L"1.0.4", M());
    {
        // Standing in for the merge, which holds the download worker.
        QueueGate merge(e.Engine().DownloadQueue);
        e.InstallSelectedOnUiThread();
        {
            CPackageList::Lock hold(e.Packages());
            own->m_url = Widen(ServerUrl() + quorvane.path);
            own->m_checksum = std::wstring(32, L'A');
            e.Engine().UpdaterPackage = own;
        }
        e.Engine().DownloadUpdater();
        merge.Open();
        ASSERT_TRUE(WaitUntil([&] { return !Requests(quorvane.path).empty(); }, 30000));
        EXPECT_TRUE(WaitUntil([&] { return !e.Window().OperationsNamed(L"installAndCancel").empty(); }, 2000))
            << "the batch's end is shown while Quorvane's own download runs";
        e.WaitIdle();
    }
    EXPECT_EQ(e.Window().OperationsNamed(L"installAndCancel").size(), 1u);
    const TestUpdateWindow::Controls shown = e.Window().Shown();
    EXPECT_EQ(shown.status, L"更新成功");
    EXPECT_EQ(shown.installCaption, L"安装更新");
    EXPECT_EQ(e.Records().at(0).state, PackageState::Installed);
    EXPECT_EQ(ReadFileBytes(M() + L"temp\\Quorvane.exe"), "new Quorvane");
}

// A download job queued directly, not by InstallSelected (as a bench may): it
// is no download of a batch, so it shows no end of the downloads, and the
// batch after it ends as any batch does.
PROGRAM_FOLDER_TEST(PackageDownload, ADownloadOutsideABatchShowsNoEndOfTheDownloads)
{
    const std::string prefix = UniquePrefix();
    EngineUnderTest e;
    CPackages* loose = AddOffered(e, L"loose", ServeArchive(prefix, "loose.zip", PluginArchive("loose", "loose")));
    loose->m_selected = false;
    new async::CAsyncCall(&e.Engine().DownloadQueue, &e.Engine(), &CPackagesUpdater::DownLoadFileThread, loose);
    e.WaitIdle();
    EXPECT_EQ(StatusTexts(e.Window().Operations()), std::vector<std::wstring>{L"正在更新loose..."});
    EXPECT_TRUE(e.Window().OperationsNamed(L"installAndCancel").empty()) << "no end of the downloads";

    AddOffered(e, L"pkg", ServeArchive(prefix, "pkg.zip", PluginArchive("pkg", "content")));
    e.InstallSelectedOnUiThread();
    e.WaitIdle();
    EXPECT_EQ(e.Window().OperationsNamed(L"installAndCancel").size(), 1u) << "the batch's end";
    EXPECT_EQ(e.Window().Shown().status, L"更新成功");
    for (const RecordCopy& r : e.Records())
        EXPECT_EQ(r.state, PackageState::Installed) << Narrow(r.name);
}

// A package whose archive path would open another package's archive of the
// batch: a name that the ANSI code page cannot hold exactly ("pkg\u00aa",
// whose look-alike is "pkga"), or one that the file system finds by its short
// (8.3) name ("camerapro.zip" as "CAME~XYZ.zip"; a name cut short could do the
// same). Such a download gets no archive and makes no transfer: the other
// package's archive, waiting for its install, is neither emptied nor removed,
// and installs.
PROGRAM_FOLDER_TEST(PackageDownload, AnArchivePathThatReachesAnothersGetsNoArchive)
{
    const std::wstring alias = ShortNameOf(L"camerapro.zip");
    ASSERT_GT(alias.size(), 4u);
    ASSERT_EQ(_wcsicmp(alias.substr(alias.size() - 4).c_str(), L".zip"), 0) << Narrow(alias);
    ASSERT_NE(_wcsicmp(alias.c_str(), L"camerapro.zip"), 0) << "the archive has a short name of its own";
    const struct {
        const char* what;
        std::wstring first, second;
    } cases[] = {
        {"a look-alike in the ANSI code page", L"pkga", L"pkg\u00aa"},
        {"the short name of another's archive", L"camerapro", alias.substr(0, alias.size() - 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramTree();
        const std::string prefix = UniquePrefix();
        ServedArchive own = ServeArchive(prefix, "first.zip", PluginArchive(Narrow(c.first), "the first's own"));
        ServedArchive other = ServeArchive(prefix, "second.zip", PluginArchive(Narrow(c.second), "the second's"));
        EngineUnderTest e;
        AddOffered(e, c.first, own);
        AddOffered(e, c.second, other);
        {
            InstallQueueGate gate(e.Engine());
            e.InstallSelectedOnUiThread();
            WaitBounded([&] { e.Engine().DownloadQueue.WaitIdle(); }, 60000, "the downloads");
            EXPECT_TRUE(ReadFileBytes(M() + L"temp\\" + c.first + L".zip") == ReadFileBytes(own.path))
                << "the first's archive is as it was downloaded";
            gate.Open();
            e.WaitIdle();
        }
        const std::vector<RecordedRequest> requests = Requests(prefix);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, prefix + "/first.zip");
        const std::vector<RecordCopy> records = e.Records();
        EXPECT_EQ(records.at(0).state, PackageState::Installed);
        EXPECT_EQ(ReadFileBytes(M() + L"plugins\\android\\" + c.first + L"\\data.bin"), "the first's own");
        EXPECT_EQ(records.at(1).state, PackageState::NotInstalled);
        EXPECT_EQ(FolderEntries(M() + L"plugins\\android"), std::vector<std::wstring>{c.first});
        EXPECT_EQ(e.Window().Shown().status, L"\u66f4\u65b0\u5931\u8d25");
        EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
    }
}

// Package alpha's install fails while beta still downloads. The end of the
// downloads then keeps the failure in the status line, and the install button
// counts alpha, which is still ticked and has its URL, but not beta, which is
// on its way (and installed afterwards).
PROGRAM_FOLDER_TEST(PackageDownload, AFailureBeforeTheEndOfTheDownloadsStaysShownAndCounted)
{
    const std::string prefix = UniquePrefix();
    ServedArchive alpha = ServeArchive(prefix, "alpha.zip", PluginArchive("alpha", "alpha"));
    ServedArchive beta = ServeArchive(prefix, "beta.zip", PluginArchive("beta", "beta"));
    // About a second and a half for beta's transfer.
    ScriptedReply slow;
    slow.path = prefix + "/beta.zip";
    slow.body = ReadFileBytes(beta.path);
    slow.mode = "slow";
    slow.piece = static_cast<int>(slow.body.size() / 10 + 1);
    slow.delay = 0.15;
    Script(slow);

    EngineUnderTest e;
    AddOffered(e, L"alpha", alpha)->m_checksum = L"0123456789ABCDEF0123456789ABCDEF";
    AddOffered(e, L"beta", beta);
    e.InstallSelectedOnUiThread();
    e.WaitIdle();

    const std::vector<TestUpdateWindow::Operation> ops = e.Window().Operations();
    const DWORD downloadWorker = ThreadThatShowed(ops, L"正在更新");
    size_t failed = ops.size();
    size_t end = ops.size();
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].name == L"status" && ops[i].text == L"更新失败" && ops[i].callerThread != downloadWorker &&
            failed == ops.size())
            failed = i;
        if (ops[i].name == L"installAndCancel")
            end = i;
    }
    ASSERT_LT(failed, end) << "alpha failed before the downloads ended";
    EXPECT_EQ(StatusTexts(OperationsFrom(ops, downloadWorker)),
              (std::vector<std::wstring>{L"正在更新alpha...", L"正在更新beta...", L"更新失败"}))
        << "no \"更新成功\" at the end of a batch with a failure";
    TestUpdateWindow::Controls shown = e.Window().Shown();
    EXPECT_EQ(shown.status, L"更新失败");
    EXPECT_EQ(shown.installCaption, L"安装1个更新");
    EXPECT_TRUE(shown.installEnabled);
    EXPECT_TRUE(shown.cancelEnabled);
    const std::vector<RecordCopy> records = e.Records();
    EXPECT_EQ(records.at(0).state, PackageState::NotInstalled);
    EXPECT_EQ(records.at(0).url, alpha.url);
    EXPECT_TRUE(records.at(0).selected);
    EXPECT_EQ(records.at(1).state, PackageState::Installed);
    EXPECT_EQ(e.CountSelectedOnUiThread(), 1) << "what the button shows is what the install command takes";
}

// An archive may name one folder in two letter cases ("res" and "Res", as
// archives made on a system that tells them apart can): the file system puts
// both into one folder, and the plug-in installs whole, as it always has on
// Windows.
PROGRAM_FOLDER_TEST(PackageDownload, APluginWhoseArchiveNamesAFolderInTwoCasesInstalls)
{
    const std::string prefix = UniquePrefix();
    ServedArchive archive = ServeArchive(prefix, "camera.zip",
                                         {{"camera/"},
                                          {"camera/info.xml", "<vaqplugins/>"},
                                          {"camera/res/a.png", "a"},
                                          {"camera/Res/b.png", "b"}});
    EngineUnderTest e;
    AddOffered(e, L"camera", archive);
    e.InstallSelectedOnUiThread();
    e.WaitIdle();

    EXPECT_EQ(e.Window().Shown().status, L"更新成功");
    EXPECT_EQ(e.Records().at(0).state, PackageState::Installed);
    const std::wstring installed = M() + L"plugins\\android\\camera\\";
    EXPECT_EQ(FolderEntries(installed), (std::vector<std::wstring>{L"info.xml", L"res"}));
    EXPECT_EQ(ReadFileBytes(installed + L"res\\a.png"), "a");
    EXPECT_EQ(ReadFileBytes(installed + L"res\\b.png"), "b");
    EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
}

// On a volume that the mount manager does not know, the final path of the
// archive and of what is unpacked cannot be read with a drive letter: another
// reading of the path checks the names, and the package downloads and
// installs. Only when no reading answers does the download get no archive: it
// makes no transfer, its install fails, and nothing is left behind.
PROGRAM_FOLDER_TEST(PackageDownload, WhereTheFinalPathCannotBeReadAnotherReadingOfThePathServes)
{
    const struct {
        const char* what;
        FailingReadings failing;
        bool installed;
    } cases[] = {
        {"the final path with a drive letter fails", FailingReadings::DosPath, true},
        {"every final path fails", FailingReadings::FinalPaths, true},
        {"every reading fails", FailingReadings::Every, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramTree();
        const std::string prefix = UniquePrefix();
        ServedArchive archive = ServeArchive(prefix, "camera.zip", PluginArchive("camera", "camera"));
        PathReadingFailures failures(c.failing);
        ASSERT_TRUE(failures.Installed()) << "the program imports both functions from kernel32.dll";
        EngineUnderTest e;
        AddOffered(e, L"camera", archive);
        e.InstallSelectedOnUiThread();
        e.WaitIdle();

        EXPECT_GT(failures.Refused(), 0);
        EXPECT_EQ(Requests(prefix).size(), c.installed ? 1u : 0u);
        EXPECT_EQ(e.Window().Shown().status, c.installed ? L"更新成功" : L"更新失败");
        EXPECT_EQ(e.Records().at(0).state, c.installed ? PackageState::Installed : PackageState::NotInstalled);
        if (c.installed) {
            EXPECT_EQ(ReadFileBytes(M() + L"plugins\\android\\camera\\data.bin"), "camera");
        } else {
            EXPECT_EQ(FolderEntries(M() + L"plugins\\android"), std::vector<std::wstring>());
        }
        EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
    }
}

} // namespace
