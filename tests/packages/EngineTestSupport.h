#pragma once
// What the engine's tests share: an engine inside the test window, catalogue and
// archive makers on the loopback server, package records, tree snapshots, and
// runs of a test in a program folder of its own.
#include "packages/PackagesUpdater.h"

#include "DebugLogCapture.h"
#include "TestServer.h"
#include "TestUpdateWindow.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The engine of a test: the log capture, the window with its UI thread, and the
// engine inside it (destroyed first, while the UI thread still answers).
class EngineUnderTest {
public:
    // The engine's transfers are bounded by `limits`.
    explicit EngineUnderTest(const std::wstring& catalogueUrl = L"", const TransferLimits& limits = kTransferLimits);
    ~EngineUnderTest();

    TestUpdateWindow& Window() { return *m_window; }
    CPackagesUpdater& Engine() { return *m_engine; }
    CPackageList& Packages() { return m_window->Packages(); }
    DebugLogCapture& Log() { return m_log; }

    // Queues the catalogue fetch as the engine's start does, without the rest of
    // the start (temp folder, copy helper).
    void QueueFetch();
    // Runs the merge on the download worker, as the fetch runs it.
    void QueueMerge(const std::string& catalogue);
    // Start, InstallSelected and CountSelected on the UI thread, as the window calls them.
    void StartOnUiThread();
    void InstallSelectedOnUiThread();
    int CountSelectedOnUiThread();
    // Waits until both queues are idle; a hang fails the test program.
    void WaitIdle(DWORD ms = 60000);

    // Adds a record as the local scan or a merge would have made it.
    CPackages* AddRecord(const std::wstring& name, PackageCategory category, PackageState state,
                         const std::wstring& version, const std::wstring& installPath);
    std::vector<RecordCopy> Records();

private:
    DebugLogCapture m_log;
    std::unique_ptr<TestUpdateWindow> m_window;
    std::unique_ptr<CPackagesUpdater> m_engine;
    std::string m_mergeText;
};

// Stop and the UI thread's wait, as the window's close does them; the time the
// wait took.
DWORD StopAndWait(EngineUnderTest& e);

// Holds one of the engine's queues: a job that waits until Open, queued ahead
// of what comes after it, so that a test can change the list or queue more
// work before the held jobs run.
class QueueGate {
public:
    explicit QueueGate(async::CJobScheduler& queue);
    ~QueueGate();
    void Open();

private:
    void Block();
    HANDLE m_open;
};

// Holds the install queue, so that a test can change the list between a
// download and its install.
class InstallQueueGate : public QueueGate {
public:
    explicit InstallQueueGate(CPackagesUpdater& engine) : QueueGate(engine.InstallQueue) {}
};

// Keeps a file in use as another program can: opened with no sharing, so that
// no one else may read, write or delete it, until Release or the end of scope.
class HeldFile {
public:
    HeldFile() = default;
    explicit HeldFile(const std::wstring& path) { Hold(path); }
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // False when the file cannot be opened.
    bool Hold(const std::wstring& path);
    void Release();
    bool Held() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// The entries of a folder in the order the file system lists them (the order
// in which the install's copies walk it), names only.
std::vector<std::wstring> ListedEntries(const std::wstring& folder);

// The operations called from one thread, in order.
std::vector<TestUpdateWindow::Operation> OperationsFrom(const std::vector<TestUpdateWindow::Operation>& ops,
                                                        DWORD thread);
// The status texts among the operations, in order.
std::vector<std::wstring> StatusTexts(const std::vector<TestUpdateWindow::Operation>& ops);
// The thread that showed a status text starting with `text`, or 0.
DWORD ThreadThatShowed(const std::vector<TestUpdateWindow::Operation>& ops, const std::wstring& text);
// The log's lines that start with one of the prefixes, without their line feed.
std::vector<std::wstring> LogLines(const std::wstring& log, const std::vector<std::wstring>& prefixes);

// Empties the program folder M (but for the running program) and its parent P
// (but for M), so that each case of a test starts from the same tree.
void ResetProgramTree();

// One item of a catalogue category element.
struct CatalogueItem {
    std::string name, description, version, checksum, url;
    std::string element = "package";
};
std::string ItemXml(const CatalogueItem& item);
// A category element holding the items.
std::string CategoryXml(const std::string& element, const std::vector<CatalogueItem>& items);
// Serves `body` (status 200) at prefix + path; returns the URL.
std::string ServeText(const std::string& prefix, const std::string& path, const std::string& body, int status = 200);

// An archive served at prefix + "/" + fileName, made from the entries.
struct ServedArchive {
    std::wstring url;
    std::wstring md5;     // upper case, as the catalogue gives it
    std::wstring path;    // where it lies in the server's folder
};
ServedArchive ServeArchive(const std::string& prefix, const std::string& fileName,
                           const std::vector<ZipEntrySpec>& entries);

// Every file and folder below `folder`, by relative path: a file's MD5 and
// size, "<folder>" for a folder. Paths that start with one of `excluded`
// (relative, "\" separated) are left out.
std::map<std::wstring, std::string> TreeSnapshot(const std::wstring& folder,
                                                 const std::vector<std::wstring>& excluded = {});
// What an archive with one top folder installs, as TreeSnapshot shows the
// package folder: the entries below the top folder.
std::map<std::wstring, std::string> InstalledSnapshot(const std::vector<ZipEntrySpec>& entries);
// The entries of a folder, "" for a missing one; names only, sorted.
std::vector<std::wstring> FolderEntries(const std::wstring& folder);

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// Runs the named test of this program (a DISABLED_ one) in a fresh process
// started from a copy of this program at <temp>\Tovrin IDE\Quorvane\Quorvane.exe,
// so that the engine's program folder M and its parent P are the test's own.
// The child's assertions decide.
// `programName` is the copy's file name. With a `holderName`, the tree lies one
// folder of that name deeper, at <temp>\<holderName>\Tovrin IDE\Quorvane\, so
// that the program folder's path can hold any character, and the child can
// make other folders beside the holder that go with the temporary folder.
void RunInOwnProgramFolder(const std::string& test, const std::wstring& programName = L"Quorvane.exe",
                           const std::wstring& holderName = L"");

} // namespace testsupport

// A test that runs in its own program folder: the parent test copies the
// program and runs the body in the copy.
#define PROGRAM_FOLDER_TEST(suite, name)                                               \
    TEST(suite, name) { testsupport::RunInOwnProgramFolder(#suite "InOwnFolder.DISABLED_" #name); } \
    TEST(suite##InOwnFolder, DISABLED_##name)
// The same, with the copy of the program under another name than Quorvane.exe.
#define PROGRAM_FOLDER_TEST_AS(program, suite, name)                                   \
    TEST(suite, name) { testsupport::RunInOwnProgramFolder(#suite "InOwnFolder.DISABLED_" #name, program); } \
    TEST(suite##InOwnFolder, DISABLED_##name)
// The same, with the tree inside a folder named `holder` of the temporary folder.
#define PROGRAM_FOLDER_TEST_UNDER(holder, program, suite, name)                        \
    TEST(suite, name) { testsupport::RunInOwnProgramFolder(#suite "InOwnFolder.DISABLED_" #name, program, holder); } \
    TEST(suite##InOwnFolder, DISABLED_##name)
