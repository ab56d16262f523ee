/*
 * Test-side helpers that build an update engine inside a test window, drive it from the UI thread
 * and its job queues, and inspect what it did. EngineUnderTest owns the window and the engine and
 * waits for both queues to go idle before destroying them. Gates hold a queue so a test can act
 * between jobs. Catalogue XML and archive builders place content on the loopback server. Tree and
 * file helpers snapshot or reset folders, and RunInOwnProgramFolder re-runs one disabled test in a
 * copied executable so that the program folder and its parent belong to that test.
 */
#include "EngineTestSupport.h"

#include "jobs/AsyncCall.h"
#include "manager_app/QuorvaneApp.h"
#include "packages/FileMd5.h"
#include "packages/Folders.h"
#include "packages/TextConversion.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstring>

namespace testsupport {
namespace {

// Passing nullptr to GetModuleFileNameW gives the full path of the running executable, which is
// copied and then spared when a folder is cleared.
std::wstring Self()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

} // namespace

EngineUnderTest::EngineUnderTest(const std::wstring& catalogueUrl, const TransferLimits& limits)
{
    // Both theApp fields are set before the engine is made, so any read of theApp by the engine
    // sees this test's console and catalogue URL.
    theApp.m_hConsole = DebugLogCapture::Console();
    theApp.m_catalogueUrl = catalogueUrl;
    m_window.reset(new TestUpdateWindow());
    // The engine gets a raw pointer to the window, which is why the destructor resets the engine
    // before the window.
    m_engine.reset(new CPackagesUpdater(m_window.get(), limits));
}

EngineUnderTest::~EngineUnderTest()
{
    // Waiting first means no queued job is still running when its engine is destroyed.
    WaitIdle();
    m_engine.reset();
    m_window.reset();
}

void EngineUnderTest::QueueFetch()
{
    // Queues the fetch on the engine's download queue, bound to this engine, the same way the
    // engine's own start queues it.
    new async::CAsyncCall(&m_engine->DownloadQueue, m_engine.get(), &CPackagesUpdater::FetchXmlFile);
}

void EngineUnderTest::QueueMerge(const std::string& catalogue)
{
    // The job receives only a raw char pointer, so the text is kept in a member to stay alive
    // until the job reads it.
    m_mergeText = catalogue;
    const char* text = m_mergeText.c_str();
    new async::CAsyncCall(&m_engine->DownloadQueue, m_engine.get(), &CPackagesUpdater::ParseXML, text);
}

void EngineUnderTest::StartOnUiThread()
{
    m_window->OnUiThread([this] { m_engine->Start(); });
}

void EngineUnderTest::InstallSelectedOnUiThread()
{
    m_window->OnUiThread([this] { m_engine->InstallSelected(); });
}

int EngineUnderTest::CountSelectedOnUiThread()
{
    // The -1 survives only if the lambda did not run before OnUiThread returned, because the
    // result comes back through a reference capture.
    int count = -1;
    m_window->OnUiThread([&] { count = m_engine->CountSelected(); });
    return count;
}

void EngineUnderTest::WaitIdle(DWORD ms)
{
    CPackagesUpdater* engine = m_engine.get();
    // Captures the raw engine pointer, and does nothing when there is no engine; WaitBounded fails
    // once ms passes, naming the queues.
    if (engine)
        WaitBounded([engine] { engine->WaitUntilIdle(); }, ms, "the engine's job queues");
}

CPackages* EngineUnderTest::AddRecord(const std::wstring& name, PackageCategory category, PackageState state,
                                      const std::wstring& version, const std::wstring& installPath)
{
    CPackages* record = new CPackages();
    record->m_name = name;
    record->m_category = category;
    record->m_state = state;
    record->m_version = version;
    record->m_installPath = installPath;
    // The record is appended to the window's list, and the pointer is returned so the test can
    // change the record later.
    Packages().Append(record);
    return record;
}

std::vector<RecordCopy> EngineUnderTest::Records()
{
    std::vector<RecordCopy> out;
    // Holding the list's lock while copying gives a consistent snapshot even while worker jobs
    // change records.
    CPackageList::Lock hold(Packages());
    for (CPackages* record : Packages().Items())
        out.push_back(CopyRecord(record));
    return out;
}

DWORD StopAndWait(EngineUnderTest& e)
{
    DWORD took = 0;
    WaitBounded([&] {
        e.Window().OnUiThread([&] {
            // Stop and the dispatching wait both run on the UI thread, as a window close runs
            // them; GetTickCount wraps, but the unsigned subtraction still gives the elapsed
            // milliseconds.
            const DWORD start = GetTickCount();
            e.Engine().Stop();
            e.Engine().WaitUntilIdleDispatching();
            took = GetTickCount() - start;
        });
    }, 60000, "the wait at close");
    return took;
}

// The event is manual-reset and starts unsignaled, so once Open sets it the block stays open for
// good.
QueueGate::QueueGate(async::CJobScheduler& queue) : m_open(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    // The Block job is queued at construction, so every job queued on this queue after the gate
    // waits behind it.
    new async::CAsyncCall(&queue, this, &QueueGate::Block);
}

QueueGate::~QueueGate()
{
    Open();
    // The engine's queues are idle before the gate goes: the engine's owner waits.
}

void QueueGate::Open()
{
    // Setting the event releases Block, which lets the queue move on to the jobs behind the gate.
    SetEvent(m_open);
}

void QueueGate::Block()
{
    // The 60-second bound ends the block even without Open, so a gate that is never opened cannot
    // stall the queue forever.
    WaitForSingleObject(m_open, 60000);
}

std::vector<TestUpdateWindow::Operation> OperationsFrom(const std::vector<TestUpdateWindow::Operation>& ops,
                                                        DWORD thread)
{
    std::vector<TestUpdateWindow::Operation> out;
    for (const TestUpdateWindow::Operation& op : ops) {
        if (op.callerThread == thread)
            out.push_back(op);
    }
    return out;
}

std::vector<std::wstring> StatusTexts(const std::vector<TestUpdateWindow::Operation>& ops)
{
    std::vector<std::wstring> texts;
    for (const TestUpdateWindow::Operation& op : ops) {
        if (op.name == L"status")
            texts.push_back(op.text);
    }
    return texts;
}

DWORD ThreadThatShowed(const std::vector<TestUpdateWindow::Operation>& ops, const std::wstring& text)
{
    for (const TestUpdateWindow::Operation& op : ops) {
        // This is a prefix match: compare(0, text.size(), text) is 0 when the status starts with
        // text, and an empty text matches the first status. Zero is returned when nothing matches.
        if (op.name == L"status" && op.text.compare(0, text.size(), text) == 0)
            return op.callerThread;
    }
    return 0;
}

std::vector<std::wstring> LogLines(const std::wstring& log, const std::vector<std::wstring>& prefixes)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < log.size()) {
        // The final piece counts as a line even without a trailing line feed. For "a1\nb2\nx" with
        // prefixes {"b"}, the result is {"b2"}.
        size_t end = log.find(L'\n', start);
        if (end == std::wstring::npos)
            end = log.size();
        std::wstring line = log.substr(start, end - start);
        for (const std::wstring& prefix : prefixes) {
            // A line shorter than the prefix never compares equal, and an empty prefix matches
            // every line, including empty ones.
            if (line.compare(0, prefix.size(), prefix) == 0) {
                lines.push_back(line);
                break;
            }
        }
        start = end + 1;
    }
    return lines;
}

void ResetProgramTree()
{
    const std::wstring m = GetModuleDir();
    const std::wstring p = GetParentDir();
    // Only ever in a program folder that RunInOwnProgramFolder made.
    const std::wstring own = L"\\Tovrin IDE\\Quorvane\\";
    // Deleting is refused unless M ends with the suffix that RunInOwnProgramFolder builds, so a
    // run from any other folder never clears a real tree.
    if (m.size() < own.size() || m.compare(m.size() - own.size(), own.size(), own) != 0) {
        ADD_FAILURE() << "not in a program folder of its own: " << Narrow(m);
        // TerminateProcess skips normal exit, so stdout is flushed first; this keeps the failure
        // text in the output the parent process reads.
        std::fflush(stdout);
        // Exit code 4 is not 0, so the parent's exit-code check fails too.
        TerminateProcess(GetCurrentProcess(), 4);
    }
    const std::wstring self = Self();
    const std::wstring selfName = self.substr(self.rfind(L'\\') + 1);
    for (const std::wstring& name : FolderEntries(m)) {
        if (name != selfName)
            RemoveTree(m + name);
    }
    // Takes M's own name by dropping P's length from the front and the trailing backslash: with P
    // "D:\P\" and M "D:\P\M\", substr(5, 1) gives "M".
    const std::wstring programFolderName = m.substr(p.size(), m.size() - p.size() - 1);
    for (const std::wstring& name : FolderEntries(p)) {
        if (name != programFolderName)
            RemoveTree(p + name);
    }
}

std::string ItemXml(const CatalogueItem& item)
{
    // The size element is always 1, and each field is placed in the XML as given.
    return "<" + item.element + "><name>" + item.name + "</name><description>" + item.description +
           "</description><version>" + item.version + "</version><size>1</size><checksum>" + item.checksum +
           "</checksum><url>" + item.url + "</url></" + item.element + ">";
}

std::string CategoryXml(const std::string& element, const std::vector<CatalogueItem>& items)
{
    std::string out = "<" + element + ">";
    for (const CatalogueItem& item : items)
        out += ItemXml(item);
    // Each category ends with a line feed, so categories can be concatenated into one catalogue.
    return out + "</" + element + ">\n";
}

std::string ServeText(const std::string& prefix, const std::string& path, const std::string& body, int status)
{
    ScriptedReply reply;
    // The prefix and path are joined without a separator, so the path brings its own "/"; the
    // returned URL uses the same join.
    reply.path = prefix + path;
    reply.status = status;
    reply.body = body;
    reply.headers = {{"Content-Type", "text/xml"}};
    Script(reply);
    return ServerUrl() + prefix + path;
}

ServedArchive ServeArchive(const std::string& prefix, const std::string& fileName,
                           const std::vector<ZipEntrySpec>& entries)
{
    ServedArchive archive;
    // substr(1) drops the leading "/" of the prefix, and the loop turns the rest into a subfolder
    // of the server root. Prefix "/pkg/a" with "x.zip" lies at root\pkg\a\x.zip and is served at
    // ServerUrl() + "/pkg/a/x.zip".
    std::wstring folder = ServerRoot() + L"\\" + Widen(prefix.substr(1));
    for (wchar_t& c : folder) {
        if (c == L'/')
            c = L'\\';
    }
    MakeFolders(folder);
    archive.path = folder + L"\\" + Widen(fileName);
    MakeZip(archive.path, entries);
    std::string md5 = PythonMd5(archive.path);
    // The digest comes from Python's hashlib, not from GetFileMd5, so the engine's checksum is
    // checked against an independent one; it is upper-cased to match the form the catalogue
    // carries.
    std::transform(md5.begin(), md5.end(), md5.begin(), [](char c) { return static_cast<char>(toupper(c)); });
    archive.md5 = Widen(md5);
    archive.url = Widen(ServerUrl() + prefix + "/" + fileName);
    return archive;
}

namespace {

void Snapshot(const std::wstring& root, const std::wstring& relative, const std::vector<std::wstring>& excluded,
              std::map<std::wstring, std::string>* out)
{
    WIN32_FIND_DATAW data;
    // root always ends in a backslash (TreeSnapshot ensures it), so joining needs no extra
    // separator; relative paths use "\" with no leading one.
    std::wstring folder = relative.empty() ? root : root + relative + L"\\";
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        bool skip = false;
        for (const std::wstring& prefix : excluded) {
            // This is a prefix test on the relative path, so excluding "logs" also drops "logs2".
            // An excluded folder is not entered, so nothing below it is listed.
            if (path.compare(0, prefix.size(), prefix) == 0)
                skip = true;
        }
        if (skip)
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*out)[path] = "<folder>";
            Snapshot(root, path, excluded, out);
        } else {
            // GetFileMd5 takes an ANSI path, so a name the ANSI code page cannot express gives no
            // digest and is recorded as "<unreadable>".
            std::unique_ptr<char[]> md5 = GetFileMd5(WideToAnsi(root + path).c_str());
            (*out)[path] = (md5 ? std::string(md5.get()) : std::string("<unreadable>")) + " " +
                           std::to_string(data.nFileSizeLow);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

} // namespace

std::map<std::wstring, std::string> TreeSnapshot(const std::wstring& folder, const std::vector<std::wstring>& excluded)
{
    std::map<std::wstring, std::string> out;
    std::wstring root = folder;
    // The trailing backslash lets Snapshot join root and relative paths by plain concatenation.
    if (!root.empty() && root.back() != L'\\')
        root += L'\\';
    Snapshot(root, L"", excluded, &out);
    return out;
}

std::map<std::wstring, std::string> InstalledSnapshot(const std::vector<ZipEntrySpec>& entries)
{
    TempDir dir(L"installed");
    for (const ZipEntrySpec& e : entries) {
        // Everything up to the first "/" (the archive's top folder) is cut off: "pkg/bin/a.txt"
        // becomes "bin\a.txt". A name without "/" gives npos + 1 == 0 and is kept whole.
        std::wstring name = Widen(e.name.substr(e.name.find('/') + 1));
        std::replace(name.begin(), name.end(), L'/', L'\\');
        while (!name.empty() && name.back() == L'\\')
            name.pop_back();
        // The top folder's own entry, such as "pkg/", reduces to an empty name and is skipped.
        if (name.empty())
            continue;
        const std::wstring path = dir / name;
        if (e.name.back() == '/') {
            MakeFolders(path);
            continue;
        }
        MakeFolders(path.substr(0, path.rfind(L'\\')));
        std::string data;
        // A repeat of 0 or less still writes the data once.
        for (long long i = 0; i < std::max(e.repeat, 1LL); ++i)
            data += e.data;
        WriteFileBytes(path, data);
    }
    // Taking the snapshot the same way as the installed tree makes the two maps directly
    // comparable.
    return TreeSnapshot(dir.Path());
}

bool HeldFile::Hold(const std::wstring& path)
{
    // Any earlier handle is closed first, so one HeldFile holds at most one file.
    Release();
    // A share mode of 0 denies every other open, and OPEN_EXISTING fails on a missing file,
    // leaving the handle invalid.
    m_handle = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return Held();
}

void HeldFile::Release()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

std::vector<std::wstring> FolderEntries(const std::wstring& folder)
{
    std::vector<std::wstring> names = ListedEntries(folder);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> ListedEntries(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    std::wstring root = folder;
    if (!root.empty() && root.back() != L'\\')
        root += L'\\';
    HANDLE find = FindFirstFileW((root + L"*").c_str(), &data);
    // A missing or unreadable folder yields an empty list rather than an error.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

std::wstring Widen(const std::string& utf8)
{
    // The first call only measures the UTF-16 length, and the second fills a string of exactly
    // that size; an empty input gives n == 0 and an empty result.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

std::string Narrow(const std::wstring& wide)
{
    // Uses the same two-call pattern as Widen: measure the UTF-8 length, then convert into a
    // string of that size.
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr, nullptr);
    return out;
}

void RunInOwnProgramFolder(const std::string& test, const std::wstring& programName, const std::wstring& holderName)
{
    TempDir dir(L"engine");
    // The folder always ends in the same suffix that ResetProgramTree checks for, with the holder
    // folder inserted in front when one is given.
    const std::wstring m = dir / ((holderName.empty() ? L"" : holderName + L"\\") + L"Tovrin IDE\\Quorvane\\");
    MakeFolders(m);
    const std::wstring program = m + programName;
    ASSERT_TRUE(CopyFileW(Self().c_str(), program.c_str(), FALSE));
    // The filter names the single disabled test, and the switch lets it run; the child's working
    // folder is M, and it is bounded at 120 seconds.
    ProcessResult r = RunProcess(Quote(program) + L" --gtest_also_run_disabled_tests --gtest_filter=" + Widen(test),
                                 120000, true, m);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    // Exit code 0 alone would also pass a filter that matched no test, so the output must report
    // exactly one passed test.
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

} // namespace testsupport
