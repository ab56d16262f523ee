// Every transfer of the engine ends, over real HTTP in a program folder of its
// own: against a server that accepts and never answers, one that sends without
// end, one whose reply is not a 2xx, and a name lookup that hangs. Each such
// transfer fails, leaves no file, and the download worker goes on to the next
// job.
#include "EngineTestSupport.h"

#include "packages/Folders.h"
#include "packages/PackagePaths.h"

#include "ChildProcess.h"
#include "ImportPatch.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>

using namespace testsupport;

namespace {

const std::wstring& M() { return GetModuleDir(); }

std::wstring FailureLine(CURLcode code)
{
    return L"curl_easy_perform() failed: " + Widen(curl_easy_strerror(code)) + L"\n";
}

size_t Occurrences(const std::wstring& text, const std::wstring& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A plug-in archive served as prefix/name.zip.
ServedArchive ServePlugin(const std::string& prefix, const std::string& name)
{
    return ServeArchive(prefix, name + ".zip",
                        {{name + "/"}, {name + "/info.xml", "<vaqplugins/>"}, {name + "/data.bin", name}});
}

// A plug-in that is not installed, offered at `url` and ticked.
void Offer(EngineUnderTest& e, const std::wstring& name, const std::wstring& url, const std::wstring& md5)
{
    CPackages* record =
        e.AddRecord(name, PackageCategory::AndroidPlugin, PackageState::NotInstalled, L"1.0", M() + L"plugins\\android\\");
    record->m_url = url;
    record->m_checksum = md5;
    record->m_selected = true;
}

bool Installed(EngineUnderTest& e, const std::wstring& name)
{
    for (const RecordCopy& r : e.Records()) {
        if (r.name == name)
            return r.state == PackageState::Installed &&
                   ReadFileBytes(M() + L"plugins\\android\\" + name + L"\\data.bin") == Narrow(name);
    }
    return false;
}

// A newer Quorvane offered at `url`: the merge queues its download.
void OfferNewQuorvane(EngineUnderTest& e, const std::string& url)
{
    e.AddRecord(L"Quorvane", PackageCategory::Updater, PackageState::Installed, L"1.0.4", M());
    e.QueueMerge(CategoryXml("updaters", {{"Quorvane", "新版本", "9.0.0", std::string(32, 'A'), url}}));
}

enum class Transfer { Catalogue, Package, SelfUpdate };

// The waits cut down to 2 s, so that a silent server is cut off quickly; and a
// low-speed limit that a trickle of 100 bytes a second stays under. The floor
// and the catalogue's deadline stay the program's own.
constexpr TransferLimits kShortWaits = {2,
                                        1000,
                                        2,
                                        kTransferLimits.maxFileBytes,
                                        kTransferLimits.floorBytesPerSecond,
                                        kTransferLimits.floorGraceSeconds,
                                        kTransferLimits.floorWindowSeconds,
                                        kTransferLimits.catalogueSeconds};
// libcurl takes the speed over its last five one-second samples, so the bytes
// of an early reply keep it up for up to six seconds.
constexpr DWORD kSpeedWindowMs = 6000;
// A loaded machine, and the next package's download and install.
constexpr DWORD kSlackMs = 10000;

// One transfer of the engine from a server that answers as `reply` (its path
// is set here), bounded by `limits`, with the next package of the batch queued
// behind it: the transfer fails with libcurl's time-out and leaves nothing, and
// the next package, which waited for it, installs. *took: from the start of the
// transfer until both workers were idle.
void TimesOutAheadOfTheNextPackage(Transfer transfer, ScriptedReply reply, const TransferLimits& limits, DWORD* took)
{
    ResetProgramTree();
    const std::string prefix = UniquePrefix();
    reply.path = prefix + "/slow";
    Script(reply);
    const std::string slowUrl = ServerUrl() + reply.path;
    const ServedArchive next = ServePlugin(prefix, "next");

    EngineUnderTest e(transfer == Transfer::Catalogue ? Widen(slowUrl) : L"", limits);
    const DWORD start = GetTickCount();
    if (transfer == Transfer::Package) {
        Offer(e, L"slow", Widen(slowUrl), next.md5);
    } else {
        if (transfer == Transfer::Catalogue)
            e.QueueFetch();
        else
            OfferNewQuorvane(e, slowUrl);
        ASSERT_TRUE(WaitUntil([&] { return !Requests(reply.path).empty(); }, 30000));
    }
    Offer(e, L"next", next.url, next.md5);
    e.InstallSelectedOnUiThread();
    e.WaitIdle();
    *took = GetTickCount() - start;

    const std::wstring log = e.Log().Text();
    const std::wstring timedOut = FailureLine(CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(Occurrences(log, timedOut), 1u) << Narrow(log);
    EXPECT_LT(log.find(timedOut), log.find(L"DownLoadFileThread next: ")) << "the next job waited for it";
    EXPECT_EQ(Requests(reply.path).size(), 1u);

    EXPECT_TRUE(Installed(e, L"next")) << "the next package of the batch installs";
    EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::wstring>()) << "no archive, no Quorvane.exe left";
    const std::vector<std::wstring> statuses = StatusTexts(e.Window().Operations());
    if (transfer == Transfer::Package) {
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), L"更新成功"), 0) << "a package of the batch failed";
        EXPECT_EQ(e.Window().Shown().status, L"更新失败");
    } else {
        EXPECT_EQ(e.Window().Shown().status, L"更新成功") << "not a package of the batch";
    }
}

const struct {
    const char* what;
    Transfer transfer;
} kTransfers[] = {
    {"the catalogue", Transfer::Catalogue},
    {"a package", Transfer::Package},
    {"Quorvane's own download", Transfer::SelfUpdate},
};

// A server that accepts and never answers, and one that never stops sending
// but sends too slowly: the transfer ends within its bound, as a failed one,
// and the next package of the batch, queued behind it, installs.
PROGRAM_FOLDER_TEST(TransferBounds, ServerThatNeverAnswersEndsEachTransferWithinItsBound)
{
    const struct {
        const char* what;
        Transfer transfer;
        bool trickles;   // sends 10 bytes every 0.1 s, without end
    } cases[] = {
        {"the catalogue", Transfer::Catalogue, false},
        {"a package", Transfer::Package, false},
        {"Quorvane's own download", Transfer::SelfUpdate, false},
        {"a package that trickles without end", Transfer::Package, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedReply slow;
        if (c.trickles) {
            slow.mode = "endless";
            slow.body = std::string(10, 't');
            slow.delay = 0.1;
        } else {
            slow.wait = 600;
        }
        DWORD took = 0;
        ASSERT_NO_FATAL_FAILURE(TimesOutAheadOfTheNextPackage(c.transfer, slow, kShortWaits, &took));
        const DWORD bound = kShortWaits.lowSpeedSeconds * 1000;
        EXPECT_GE(took, bound);
        EXPECT_LT(took, bound + kSpeedWindowMs + kSlackMs);
    }
}

// The floor's grace period and its window cut down to 3 s, so that a trickle
// is ended within seconds, even after a burst; the floor itself, the low-speed
// limit and the catalogue's deadline stay the program's own.
constexpr TransferLimits kShortGrace = {kShortWaits.connectSeconds,
                                        kTransferLimits.lowSpeedBytesPerSecond,
                                        kTransferLimits.lowSpeedSeconds,
                                        kTransferLimits.maxFileBytes,
                                        kTransferLimits.floorBytesPerSecond,
                                        3,
                                        3,
                                        kTransferLimits.catalogueSeconds};
// libcurl reports progress at every piece and about once a second in between:
// the floor is looked at that often.
constexpr DWORD kReportMs = 1000;

// A server that sends 2 bytes a second without end stays above the low-speed
// limit, but far below the floor: the transfer ends once the grace period is
// over, as a time-out, and the next package of the batch installs. So it does
// when the drip follows a burst of 1 MiB, which on average would keep it above
// the floor for some 1,000 s (and the catalogue until its deadline): its most
// recent window falls below the floor one window after the burst, so it ends
// within about a window after the grace period.
PROGRAM_FOLDER_TEST(TransferBounds, DrippingServerEndsEachTransferAtTheFloorWhateverCameBefore)
{
    const struct {
        const char* what;
        size_t burst;        // bytes sent at once before the drip
        DWORD windowsLate;   // how many windows after the grace period it may end
    } drips[] = {
        {"a drip", 0, 0},
        {"a drip after a burst", 1024 * 1024, 1},
    };
    for (const auto& d : drips) {
        for (const auto& c : kTransfers) {
            SCOPED_TRACE(std::string(d.what) + ", " + c.what);
            ScriptedReply drip;
            drip.mode = "endless";
            drip.lead = std::string(d.burst, 'b');
            drip.body = "dd";
            drip.delay = 1;
            DWORD took = 0;
            ASSERT_NO_FATAL_FAILURE(TimesOutAheadOfTheNextPackage(c.transfer, drip, kShortGrace, &took));
            const DWORD grace = kShortGrace.floorGraceSeconds * 1000;
            EXPECT_GE(took, grace);
            EXPECT_LT(took, grace + d.windowsLate * kShortGrace.floorWindowSeconds * 1000 + kReportMs + kSlackMs);
        }
    }
}

// A catalogue that keeps well above the floor (8 KiB a second against 1 KiB)
// but never ends: its deadline, here 6 s, ends it long after the grace period
// of 3 s, as a time-out, and the next package of the batch installs.
PROGRAM_FOLDER_TEST(TransferBounds, CatalogueEndsAtItsDeadlineAboveTheFloor)
{
    TransferLimits limits = kShortGrace;
    limits.catalogueSeconds = 6;
    ScriptedReply endless;
    endless.mode = "endless";
    endless.body = std::string(2048, ' ');
    endless.delay = 0.25;
    DWORD took = 0;
    ASSERT_NO_FATAL_FAILURE(TimesOutAheadOfTheNextPackage(Transfer::Catalogue, endless, limits, &took));
    const DWORD bound = limits.catalogueSeconds * 1000;
    EXPECT_GE(took, bound);
    EXPECT_LT(took, bound + kSlackMs);
}

// --- how a download ends ----------------------------------------------------------

// What one download left behind.
struct DownloadEnd {
    std::wstring log;
    // The file the transfer wrote, as it was once the transfer had ended: a
    // package's archive before its install ran, or temp\Quorvane.exe.
    bool fileAfterTransfer = false;
    // A package: installed in the end, and the status texts shown.
    bool installed = false;
    std::vector<std::wstring> statuses;
};

// One download from `url` in a fresh program folder: a package whose archive
// has the MD5 `md5`, its install held back until the downloads have ended, or
// Quorvane's own.
DownloadEnd Download(Transfer target, const std::string& url, const std::wstring& md5, const TransferLimits& limits)
{
    ResetProgramTree();
    DownloadEnd end;
    EngineUnderTest e(L"", limits);
    if (target == Transfer::SelfUpdate) {
        OfferNewQuorvane(e, url);
        e.WaitIdle();
        end.fileAfterTransfer = FileExists(TempFolder() + L"Quorvane.exe");
    } else {
        Offer(e, L"pkg", Widen(url), md5);
        InstallQueueGate gate(e.Engine());
        e.InstallSelectedOnUiThread();
        WaitBounded([&] { e.Engine().DownloadQueue.WaitIdle(); }, 60000, "the download");
        end.fileAfterTransfer = FileExists(ArchivePath(L"pkg"));
        gate.Open();
        e.WaitIdle();
        end.installed = Installed(e, L"pkg");
        end.statuses = StatusTexts(e.Window().Operations());
    }
    end.log = e.Log().Text();
    return end;
}

// A failed transfer: logged, nothing of it kept, and for a package the window
// shows what any failed download shows.
void ExpectFailed(Transfer target, const DownloadEnd& end, CURLcode failure)
{
    EXPECT_EQ(Occurrences(end.log, FailureLine(failure)), 1u) << Narrow(end.log);
    EXPECT_FALSE(end.fileAfterTransfer) << "nothing of a failed transfer is kept";
    EXPECT_EQ(FolderEntries(TempFolder()), std::vector<std::wstring>());
    if (target == Transfer::Package) {
        EXPECT_NE(end.log.find(L"UnZipFileThread: Local MD5 \n"), std::wstring::npos) << "the install found no archive";
        EXPECT_FALSE(end.installed);
        EXPECT_EQ(std::count(end.statuses.begin(), end.statuses.end(), L"更新成功"), 0);
        ASSERT_FALSE(end.statuses.empty());
        EXPECT_EQ(end.statuses.back(), L"更新失败");
    }
}

void ExpectTransferred(Transfer target, const DownloadEnd& end, bool installs)
{
    EXPECT_EQ(end.log.find(L"curl_easy_perform() failed"), std::wstring::npos) << Narrow(end.log);
    EXPECT_TRUE(end.fileAfterTransfer);
    if (target == Transfer::Package) {
        EXPECT_EQ(end.installed, installs);
    }
}

const struct {
    const char* what;
    Transfer target;
} kDownloads[] = {{"a package", Transfer::Package}, {"Quorvane's own download", Transfer::SelfUpdate}};

// Only a 2xx reply is a download, even when its body is the very archive: an
// error page or the body of a redirect (not followed) is a failed transfer,
// and is not even received (an endless one ends at once).
PROGRAM_FOLDER_TEST(TransferBounds, DownloadsOfRepliesOtherThan2xxFail)
{
    const std::string prefix = UniquePrefix();
    const ServedArchive archive = ServePlugin(prefix, "pkg");
    const struct {
        const char* what;
        int status;
        const char* mode;
    } cases[] = {
        {"302 with the archive", 302, "normal"},
        {"404 with the archive", 404, "normal"},
        {"500 with the archive, without a length", 500, "no-length"},
        {"404 without end", 404, "endless"},
        {"203 with the archive", 203, "normal"},
    };
    int n = 0;
    for (const auto& d : kDownloads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(d.what) + ", " + c.what);
            ScriptedReply reply;
            reply.path = prefix + "/reply" + std::to_string(++n);
            reply.status = c.status;
            reply.body = ReadFileBytes(archive.path);
            reply.mode = c.mode;
            reply.headers = {{"Location", Narrow(archive.url)}};
            Script(reply);
            DownloadEnd end = Download(d.target, ServerUrl() + reply.path, archive.md5, kTransferLimits);
            if (c.status / 100 == 2)
                ExpectTransferred(d.target, end, true);
            else
                ExpectFailed(d.target, end, CURLE_HTTP_RETURNED_ERROR);
        }
    }
}

// Bodies that go on and on, or are longer than the size limit (here a small
// one): the transfer stops past the limit and fails; a body of exactly the
// limit is taken whole.
PROGRAM_FOLDER_TEST(TransferBounds, DownloadsStopPastTheSizeLimit)
{
    const long long limit = 256 * 1024;
    const TransferLimits limits = {kTransferLimits.connectSeconds,
                                   kTransferLimits.lowSpeedBytesPerSecond,
                                   kTransferLimits.lowSpeedSeconds,
                                   limit,
                                   kTransferLimits.floorBytesPerSecond,
                                   kTransferLimits.floorGraceSeconds,
                                   kTransferLimits.floorWindowSeconds,
                                   kTransferLimits.catalogueSeconds};
    const std::string prefix = UniquePrefix();
    const struct {
        const char* what;
        const char* mode;
        long long bytes;   // endless: the bytes sent again and again
        HeaderList headers;
        bool fails;
    } cases[] = {
        {"without end", "endless", 64 * 1024, {}, true},
        {"without end, announcing a length past the limit", "endless", 64 * 1024,
         {{"Content-Length", std::to_string(limit + 1)}}, true},
        {"one byte past the limit, without a length", "no-length", limit + 1, {}, true},
        {"one byte past the limit, with its length", "normal", limit + 1, {}, true},
        {"the limit, without a length", "no-length", limit, {}, false},
        {"the limit, with its length", "normal", limit, {}, false},
    };
    int n = 0;
    for (const auto& d : kDownloads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(d.what) + ", " + c.what);
            ScriptedReply reply;
            reply.path = prefix + "/body" + std::to_string(++n);
            reply.body = std::string(static_cast<size_t>(c.bytes), 'z');
            reply.mode = c.mode;
            reply.headers = c.headers;
            Script(reply);
            DownloadEnd end = Download(d.target, ServerUrl() + reply.path, L"", limits);
            if (c.fails)
                ExpectFailed(d.target, end, CURLE_FILESIZE_EXCEEDED);
            else
                ExpectTransferred(d.target, end, false);
        }
    }
}

// The program's own limit, 2 GiB, where the server announces the length: one
// byte more is refused before the body, 2 GiB itself is taken on until the
// server cuts it.
PROGRAM_FOLDER_TEST(TransferBounds, TheProgramsSizeLimitIsTwoGiB)
{
    const std::string prefix = UniquePrefix();
    const struct {
        const char* what;
        const char* length;
        CURLcode failure;
    } cases[] = {
        {"2 GiB and a byte", "2147483649", CURLE_FILESIZE_EXCEEDED},
        {"2 GiB, cut after 1000 bytes", "2147483648", CURLE_PARTIAL_FILE},
    };
    int n = 0;
    for (const auto& d : kDownloads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(d.what) + ", " + c.what);
            ScriptedReply reply;
            reply.path = prefix + "/announced" + std::to_string(++n);
            reply.mode = "raw";
            reply.raw = std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + c.length + "\r\n\r\n" +
                        std::string(1000, 'z');
            Script(reply);
            ExpectFailed(d.target, Download(d.target, ServerUrl() + reply.path, L"", kTransferLimits), c.failure);
        }
    }
}

// A slow server that keeps well above the floor (8 KiB a second against 1 KiB)
// for longer than the grace period and a whole window after it: the download
// completes, and the package installs.
PROGRAM_FOLDER_TEST(TransferBounds, SteadyDownloadAboveTheFloorCompletes)
{
    const std::string prefix = UniquePrefix();
    // 72 KiB stored as they are, so that the archive takes nine seconds.
    const ServedArchive archive =
        ServeArchive(prefix, "pkg.zip",
                     {{"pkg/"},
                      {"pkg/info.xml", "<vaqplugins/>"},
                      {"pkg/data.bin", "pkg"},
                      {"pkg/padding.bin", "0123456789abcdef", 4608, "stored"}});
    int n = 0;
    for (const auto& d : kDownloads) {
        SCOPED_TRACE(d.what);
        ScriptedReply steady;
        steady.path = prefix + "/steady" + std::to_string(++n);
        steady.body = ReadFileBytes(archive.path);
        ASSERT_GT(steady.body.size(), 72u * 1024);
        steady.mode = "slow";
        steady.piece = 2048;
        steady.delay = 0.25;
        Script(steady);
        const DWORD start = GetTickCount();
        const DownloadEnd end = Download(d.target, ServerUrl() + steady.path, archive.md5, kShortGrace);
        const DWORD took = GetTickCount() - start;
        ExpectTransferred(d.target, end, true);
        EXPECT_GT(took, (kShortGrace.floorGraceSeconds + kShortGrace.floorWindowSeconds) * 1000 + kReportMs)
            << "the floor and its window were looked at on the way";
    }
}

// --- a name lookup that hangs ----------------------------------------------------

// While it lives, every name lookup of this program hangs in the system's
// resolver, as with a name server that never answers: the program's import of
// getaddrinfo, which libcurl's lookup thread calls, points at a stand-in that
// waits until the end of the object (at most half a minute, so that a transfer
// that waits for its lookup still ends, late) and then fails.
class HungLookups {
public:
    HungLookups() : m_patch("ws2_32.dll", "getaddrinfo", reinterpret_cast<void*>(&Hang)) {}
    ~HungLookups()
    {
        SetEvent(s_release);
        EXPECT_TRUE(WaitUntil([] { return s_held.load() == 0; }, 10000)) << "a hung lookup ended once let go";
        CloseHandle(s_release);
    }
    HungLookups(const HungLookups&) = delete;
    HungLookups& operator=(const HungLookups&) = delete;

    bool Installed() const { return m_patch.Installed(); }
    // The lookups that began, and those still hung.
    int Called() const { return s_called.load(); }
    int Held() const { return s_held.load(); }

private:
    static int WSAAPI Hang(const char*, const char*, const ADDRINFOA*, ADDRINFOA** result)
    {
        ++s_called;
        ++s_held;
        WaitForSingleObject(s_release, 30000);
        *result = nullptr;
        --s_held;
        return WSAHOST_NOT_FOUND;
    }
    static HANDLE Reset()
    {
        s_called = 0;
        s_held = 0;
        s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return s_release;
    }

    static HANDLE s_release;
    static std::atomic<int> s_called;
    static std::atomic<int> s_held;
    // Before the patch: no lookup may reach the stand-in before its event exists.
    HANDLE m_release = Reset();
    ImportPatch m_patch;
};
HANDLE HungLookups::s_release = nullptr;
std::atomic<int> HungLookups::s_called{0};
std::atomic<int> HungLookups::s_held{0};

// A catalogue on a host whose name never resolves: the fetch ends at its
// connect bound with the lookup still hung, and the next job runs; and the
// close cuts such a fetch short at once. Neither waits for the lookup.
PROGRAM_FOLDER_TEST(TransferBounds, HungNameLookupHoldsNeitherTheWorkerNorTheClose)
{
    const std::wstring catalogue = L"http://update.hung-lookup.example/updateinfo.xml";
    {
        SCOPED_TRACE("the connect bound");
        ResetProgramTree();
        const ServedArchive next = ServePlugin(UniquePrefix(), "next");
        HungLookups lookups;
        ASSERT_TRUE(lookups.Installed()) << "the program imports getaddrinfo from ws2_32.dll";
        EngineUnderTest e(catalogue, kShortWaits);
        const DWORD start = GetTickCount();
        e.QueueFetch();
        Offer(e, L"next", next.url, next.md5);
        e.InstallSelectedOnUiThread();
        e.WaitIdle();
        const DWORD took = GetTickCount() - start;

        EXPECT_EQ(lookups.Called(), 1);
        EXPECT_EQ(lookups.Held(), 1) << "the fetch did not wait for its lookup";
        const std::wstring log = e.Log().Text();
        const std::wstring timedOut = FailureLine(CURLE_OPERATION_TIMEDOUT);
        EXPECT_EQ(Occurrences(log, timedOut), 1u) << Narrow(log);
        EXPECT_LT(log.find(timedOut), log.find(L"DownLoadFileThread next: ")) << "the next job waited for it";
        const DWORD bound = kShortWaits.connectSeconds * 1000;
        EXPECT_GE(took, bound);
        EXPECT_LT(took, bound + kSlackMs);
        EXPECT_TRUE(Installed(e, L"next")) << "the next package of the batch installs";
    }
    {
        SCOPED_TRACE("the close");
        ResetProgramTree();
        HungLookups lookups;
        EngineUnderTest e(catalogue);
        e.QueueFetch();
        ASSERT_TRUE(WaitUntil([&] { return lookups.Called() == 1; }, 30000));
        // At the fetch's next progress report, about a second at most.
        EXPECT_LT(StopAndWait(e), 5000u);
        EXPECT_EQ(lookups.Held(), 1) << "the close did not wait for the lookup";
        EXPECT_TRUE(e.Window().OperationsNamed(L"populate").empty()) << "no merge";
    }
}

} // namespace
