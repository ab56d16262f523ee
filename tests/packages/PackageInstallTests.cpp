// The install job on real archives and real folders, each category branch in a
// program folder of its own: what it installs, and that after every failure the
// installed tree is byte for byte what it was and the temp folder holds nothing
// of the job.
#include "EngineTestSupport.h"

#include "packages/Folders.h"
#include "packages/LocalScan.h"
#include "packages/PackagePaths.h"
#include "packages/TextConversion.h"

#include "ChildProcess.h"
#include "ImportPatch.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace testsupport;

namespace {

// Each value is one way a case runs. Success installs. The two checksum kinds and BadCrc fail
// before the package folder is touched. NoTopFolder, FolderInUse and FileInUse fail after the
// archive has unpacked. RunCase turns a kind into a changed checksum, a changed archive or a
// handle held on a path, and ExpectedLog turns it into the log lines that must appear.
enum class Kind { Success, LowerCaseChecksum, OtherChecksum, BadCrc, NoTopFolder, FolderInUse, FileInUse };

// Gives SCOPED_TRACE a readable label, so a failed expectation names the kind. The final return is
// reached only for a value outside the enum.
const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Success: return "success";
    case Kind::LowerCaseChecksum: return "lower-case checksum";
    case Kind::OtherChecksum: return "checksum of another archive";
    case Kind::BadCrc: return "archive that does not unpack";
    case Kind::NoTopFolder: return "archive without its top folder";
    case Kind::FolderInUse: return "package folder in use";
    case Kind::FileInUse: return "file in use, copy fails half-way";
    }
    return "";
}

// One category's layout as a case sees it. installPath goes into the record. packageFolder is the
// folder a success must leave holding exactly the new content. backupFolder is where ExpectedLog
// expects the old folder to be renamed to. installedBefore decides whether PrepareTree writes old
// content there and whether a rename is logged.
struct Branch {
    const char* what;
    PackageCategory category;
    PackageState state;
    std::wstring name;
    std::wstring installPath;    // the record's m_installPath
    std::wstring packageFolder;  // what the new content replaces
    std::wstring backupFolder;   // empty: no backup
    bool installedBefore;
};

// Every path below is formed by appending to M() (GetModuleDir) or P() (GetParentDir) with no
// separator added in between.
const std::wstring& M() { return GetModuleDir(); }
std::wstring P() { return GetParentDir(); }

// Builds the parent folders first, so a case can write deep paths into a freshly reset tree. The
// parent is everything before the last backslash: "...\\sub\\deep.bin" gives "...\\sub". A failing
// ASSERT_TRUE here returns from Write only, so the calling case carries on.
void Write(const std::wstring& path, const std::string& bytes)
{
    MakeFolders(path.substr(0, path.rfind(L'\\')));
    ASSERT_TRUE(WriteFileBytes(path, bytes)) << Narrow(path);
}

// The tree every case starts from: neighbours of the package in every place a
// package can live, and the package's own installed content.
void PrepareTree(const Branch& b)
{
    // Every case starts from a reset tree, so the kinds of a branch run in any order without
    // seeing each other's leftovers.
    ResetProgramTree();
    // Neighbours sit in both the plug-in place and the template place. The success path checks the
    // Android neighbour afterwards, and the failure path compares the whole tree with its earlier
    // snapshot.
    Write(M() + L"plugins\\android\\neighbour\\info.xml", "<vaqplugins/>");
    Write(P() + L"templates\\projects\\neighbour\\template.xml", "<template/>");
    Write(M() + L"other.dll", "not the tool's");
    // A tool installs into the program folder itself, so its old content is written there beside
    // other.dll. other.dll is not part of the tool and must survive.
    if (b.category == PackageCategory::Tools) {
        Write(M() + L"utility_jq.exe", "old tool");
        Write(M() + L"sub\\deep.bin", "old deep");
    } else if (b.installedBefore) {
        Write(b.packageFolder + L"\\old.txt", "old only");
        Write(b.packageFolder + L"\\shared.txt", "old shared");
        Write(b.packageFolder + L"\\sub\\deep.bin", "old deep");
    }
}

// Names as a Windows zip tool stores them: the ANSI code page's bytes.
std::vector<ZipEntrySpec> AnsiNames(std::vector<ZipEntrySpec> entries)
{
    // Each name is widened and then turned into the ANSI code page's bytes, and every entry is
    // marked rawName. All archives of the branch tests pass through here.
    for (ZipEntrySpec& e : entries) {
        e.name = WideToAnsi(Widen(e.name));
        e.rawName = true;
    }
    return entries;
}

std::vector<ZipEntrySpec> ArchiveEntries(const Branch& b, Kind kind)
{
    // Every entry of a well-formed archive lies under the package's name and a slash, e.g.
    // "camera/shared.txt" for camera.
    const std::string top = Narrow(b.name) + "/";
    // Without the top folder the archive still unpacks, but nothing lies under the package's name.
    // ExpectedLog treats that as a failed copy.
    if (kind == Kind::NoTopFolder)
        return {{"elsewhere/shared.txt", "new shared"}, {"loose.txt", "loose"}};
    // Eleven entries: three named files plus lib0.dll to lib7.dll. Each must match
    // InstalledContent's Tools branch.
    if (b.category == PackageCategory::Tools) {
        std::vector<ZipEntrySpec> entries = {{top + "readme.txt", "new readme"}, {top + "sub/deep.bin", "new deep"},
                                             {top + "utility_jq.exe", "new tool"}};
        for (int i = 0; i < 8; ++i)
            entries.push_back({top + "lib" + std::to_string(i) + ".dll", "library " + std::to_string(i)});
        // entries[1] is sub/deep.bin. A bad CRC on it makes the unzip fail, which gives the BadCrc
        // log.
        if (kind == Kind::BadCrc)
            entries[1].badCrc = true;
        return entries;
    }
    // The first entry, just the top folder's name and slash, is the folder itself with no content.
    // info.xml keeps the unpacked folder a plug-in.
    std::vector<ZipEntrySpec> entries = {{top}, {top + "shared.txt", "new shared"}, {top + "new.txt", "new only"},
                                         {top + "sub/deep.bin", "new deep"}, {top + "info.xml", "<vaqplugins/>"}};
    // entries[3] is sub/deep.bin here, because the folder entry shifts the indices by one.
    if (kind == Kind::BadCrc)
        entries[3].badCrc = true;
    return entries;
}

// What the package folder holds after a successful install.
std::map<std::wstring, std::string> InstalledContent(const Branch& b)
{
    // The expected content is written to a scratch folder and snapshotted, so the comparison is
    // between two snapshots made the same way.
    TempDir dir(L"expected");
    // For a tool, other.dll stays: the tool is copied over the program folder, and only the files
    // it brings are overwritten.
    if (b.category == PackageCategory::Tools) {
        Write(dir / L"other.dll", "not the tool's");
        Write(dir / L"utility_jq.exe", "new tool");
        Write(dir / L"readme.txt", "new readme");
        Write(dir / L"sub\\deep.bin", "new deep");
        for (int i = 0; i < 8; ++i)
            Write(dir / (L"lib" + std::to_wstring(i) + L".dll"), "library " + std::to_string(i));
    } else {
        // No old.txt: the old package folder must be gone as a whole.
        Write(dir / L"shared.txt", "new shared");
        Write(dir / L"new.txt", "new only");
        Write(dir / L"sub\\deep.bin", "new deep");
        Write(dir / L"info.xml", "<vaqplugins/>");
    }
    return TreeSnapshot(dir.Path());
}

std::wstring Lower(std::wstring s)
{
    // Lowers each character with towlower, so "ABCDEF" becomes "abcdef". The branch tests expect
    // such a checksum, equal but for letter case, to fail authentication, so the comparison they
    // require is case-sensitive.
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    return s;
}

// The "UnZipFileThread: ..." and "nCount" lines the case must log.
std::vector<std::wstring> ExpectedLog(const Branch& b, Kind kind, const std::wstring& localMd5,
                                      const std::wstring& serverMd5)
{
    // These are the paths the install logs. For camera they are temp\camera.zip, temp\camera.unzip
    // and temp\camera.unzip\camera, the unpacked top folder.
    const std::wstring archive = M() + L"temp\\" + b.name + L".zip";
    const std::wstring unzipFolder = M() + L"temp\\" + b.name + L".unzip";
    const std::wstring unpack = unzipFolder + L"\\" + b.name;
    std::vector<std::wstring> log;
    // A checksum failure stops the job before unzipping, so no delete line follows. localMd5 is
    // the archive's real digest and serverMd5 the record's, as RunCase passes them.
    if (kind == Kind::LowerCaseChecksum || kind == Kind::OtherChecksum) {
        return {L"UnZipFileThread: MD5 Authentication failed", L"UnZipFileThread: Local MD5 " + localMd5,
                L"UnZipFileThread: Server MD5 " + serverMd5, L"nCount : 1"};
    }
    log.push_back(L"UnZipFileThread: MD5 Authentication success");
    // BadCrc also ends after its nCount line, again with no delete line.
    if (kind == Kind::BadCrc) {
        log.insert(log.end(), {L"UnZipFileThread: Unzip failed", L"UnZipFileThread: PathFrom " + archive,
                               L"UnZipFileThread: PathTo " + unzipFolder, L"nCount : 1"});
        return log;
    }
    log.push_back(L"UnZipFileThread: Unzip success");
    // Both kinds fail at the copy. NoTopFolder has nothing under the package's name, and FileInUse
    // cannot overwrite the locked tool file.
    const bool copyFails = kind == Kind::NoTopFolder || kind == Kind::FileInUse;
    // A tool copies into its install path, the program folder. Every other category copies into
    // its package folder.
    const std::wstring target = b.category == PackageCategory::Tools ? b.installPath : b.packageFolder;
    // The rename to the backup is logged only when the branch has a backup folder and something to
    // rename. A tool, or a package installed for the first time, skips it.
    if (!b.backupFolder.empty() && b.installedBefore) {
        // FolderInUse fails at the rename, so no copy line follows. For the Android camera the log
        // reads: rename failed, PathFrom ...\camera, PathTo ...\camera_bak, nCount : 1, then the
        // delete.
        if (kind == Kind::FolderInUse) {
            log.insert(log.end(), {L"UnZipFileThread: RenameDirectory failed",
                                   L"UnZipFileThread: PathFrom " + b.packageFolder,
                                   L"UnZipFileThread: PathTo " + b.backupFolder, L"nCount : 1"});
        } else {
            log.push_back(L"UnZipFileThread: RenameDirectory success");
        }
    }
    if (kind != Kind::FolderInUse) {
        if (copyFails)
            log.insert(log.end(), {L"UnZipFileThread: CopyDirectory failed", L"UnZipFileThread: PathFrom " + unpack,
                                   L"UnZipFileThread: PathTo " + target, L"nCount : 1"});
        else
            log.push_back(L"UnZipFileThread: CopyDirectory success");
    }
    // Once the archive has unpacked, every kind ends by deleting its temp work, and that delete
    // must succeed.
    log.push_back(L"UnZipFileThread: DeleteDirectory success");
    return log;
}

void RunCase(const Branch& b, Kind kind)
{
    // Nested under RunBranch's trace, so a failure names both the branch and the kind.
    SCOPED_TRACE(KindName(kind));
    PrepareTree(b);
    // A fresh prefix for each case keeps the served archives of different cases apart.
    const std::string prefix = UniquePrefix();
    ServedArchive archive = ServeArchive(prefix, "package.zip", AnsiNames(ArchiveEntries(b, kind)));
    std::wstring checksum = archive.md5;
    // Same archive and digest, only the letter case differs.
    if (kind == Kind::LowerCaseChecksum)
        checksum = Lower(archive.md5);
    // A well-formed checksum that matches no served archive.
    if (kind == Kind::OtherChecksum)
        checksum = L"0123456789ABCDEF0123456789ABCDEF";

    // Taken before the engine exists, so any change the job makes, including on failure, shows up
    // against it. The temp folder is left out because the job works there.
    const auto before = TreeSnapshot(P(), {L"Quorvane\\temp"});
    EngineUnderTest e;
    CPackages* record = e.AddRecord(b.name, b.category, b.state, L"1.0", b.installPath);
    record->m_url = archive.url;
    record->m_checksum = checksum;
    // A ticked record with a URL and checksum is what InstallSelected picks up.
    record->m_selected = true;

    // FolderInUse opens the package folder itself, which needs FILE_FLAG_BACKUP_SEMANTICS; sharing
    // read and write but not delete keeps the folder from being renamed. FileInUse opens the old
    // tool with no sharing, so copying over it fails. FolderInUse is listed only for branches with
    // installedBefore true, and FileInUse only for the tool, where these paths exist.
    HANDLE lock = INVALID_HANDLE_VALUE;
    if (kind == Kind::FolderInUse)
        lock = CreateFileW(b.packageFolder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (kind == Kind::FileInUse)
        lock = CreateFileW((M() + L"utility_jq.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (kind == Kind::FolderInUse || kind == Kind::FileInUse) {
        // Returns from RunCase at once if the handle could not be taken, since the kind would then
        // go untested.
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    }

    // The handle is held through the whole job and closed only after WaitIdle.
    e.InstallSelectedOnUiThread();
    e.WaitIdle();
    if (lock != INVALID_HANDLE_VALUE)
        CloseHandle(lock);

    // The log tells which steps ran.
    EXPECT_EQ(LogLines(e.Log().Text(), {L"UnZipFileThread: ", L"nCount"}),
              ExpectedLog(b, kind, archive.md5, checksum));
    // Every kind, success or failure, must leave the temp folder empty.
    EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>()) << "nothing of the job in the temp folder";

    // The operations the test window recorded, in order, each with the thread that made it.
    const std::vector<TestUpdateWindow::Operation> ops = e.Window().Operations();
    // The thread picked by that status text, and every operation it made, are set aside. What
    // remains in installOps is what the checks below hold against the job's outcome.
    const DWORD downloadWorker = ThreadThatShowed(ops, L"正在更新");
    std::vector<TestUpdateWindow::Operation> installOps;
    for (const TestUpdateWindow::Operation& op : ops) {
        if (op.callerThread != downloadWorker)
            installOps.push_back(op);
    }
    // A copy of the only record, taken once the engine is idle.
    RecordCopy after = e.Records().at(0);
    const auto tree = TreeSnapshot(P(), {L"Quorvane\\temp"});

    // A success clears the record's URL and makes exactly one operation: a refresh of the row with
    // the installed-state text.
    if (kind == Kind::Success) {
        EXPECT_EQ(after.state, PackageState::Installed);
        EXPECT_TRUE(after.url.empty());
        ASSERT_EQ(installOps.size(), 1u);
        EXPECT_EQ(installOps[0].name, L"refresh");
        EXPECT_EQ(installOps[0].state, L"已安装");
        // For a tool the program folder is compared, leaving out the program itself, temp and
        // plugins, so what remains is other.dll and the tool's files.
        const std::wstring folder = b.category == PackageCategory::Tools ? M() : b.packageFolder;
        auto installed = TreeSnapshot(folder, {L"Quorvane.exe", L"temp", L"plugins"});
        EXPECT_EQ(installed, InstalledContent(b)) << "the package folder is replaced as a whole";
        // Only branches with a backup check that it was removed after success.
        if (!b.backupFolder.empty()) {
            EXPECT_FALSE(FolderExists(b.backupFolder)) << "the backup is gone";
        }
        // The Android neighbour keeps its bytes, whichever category was installed.
        EXPECT_EQ(ReadFileBytes(M() + L"plugins\\android\\neighbour\\info.xml"), "<vaqplugins/>");
        return;
    }

    // Every failure, early or late, must leave the tree equal to the snapshot taken before the
    // engine existed. The record keeps its state and URL, so the package can be tried again.
    EXPECT_EQ(tree, before) << "the installed content is as it was";
    EXPECT_EQ(after.state, b.state) << "the record keeps its state";
    EXPECT_EQ(after.url, archive.url) << "and its URL";
    // The first operation shows the failure text as status, and the window still shows it when the
    // job has ended.
    ASSERT_FALSE(installOps.empty());
    EXPECT_EQ(installOps[0].name, L"status");
    EXPECT_EQ(installOps[0].text, L"更新失败");
    EXPECT_EQ(e.Window().Shown().status, L"更新失败");
    // Every failure recounts the button: the package keeps its tick and URL.
    ASSERT_GE(installOps.size(), 3u);
    // The recount enables the button and sets the caption expected for one ticked package, the
    // failed one.
    EXPECT_EQ(installOps[1].name, L"installEnabled");
    EXPECT_TRUE(installOps[1].flag);
    EXPECT_EQ(installOps[2].name, L"installCaption");
    EXPECT_EQ(installOps[2].text, L"安装1个更新");
    // These three kinds fail before anything on disk changed, so the row is not refreshed. Later
    // failures refresh it with the text for the record's unchanged state.
    if (kind == Kind::LowerCaseChecksum || kind == Kind::OtherChecksum || kind == Kind::BadCrc) {
        EXPECT_EQ(installOps.size(), 3u) << "the row is not refreshed";
    } else {
        ASSERT_EQ(installOps.size(), 4u) << "the row is refreshed";
        EXPECT_EQ(installOps[3].name, L"refresh");
        EXPECT_EQ(installOps[3].state, TestUpdateWindow::StateText(b.state));
    }
}

// Runs the kinds in the order listed. Each one begins with PrepareTree, so no result carries into
// the next.
void RunBranch(const Branch& b, std::initializer_list<Kind> kinds)
{
    SCOPED_TRACE(b.what);
    for (Kind kind : kinds)
        RunCase(b, kind);
}

// The package folder sits inside the category folder passed as installPath, and its backup sits
// beside it with _bak appended.
PROGRAM_FOLDER_TEST(PackageInstall, InstalledAndroidPluginWithBackup)
{
    const std::wstring t = M() + L"plugins\\android\\";
    RunBranch({"installed Android plug-in", PackageCategory::AndroidPlugin, PackageState::UpdateAvailable, L"camera",
               t, t + L"camera", t + L"camera_bak", true},
              {Kind::LowerCaseChecksum, Kind::OtherChecksum, Kind::BadCrc, Kind::NoTopFolder, Kind::FolderInUse,
               Kind::Success});
}

// Neither old content nor a rename is expected. FolderInUse is not listed: CreateFileW with
// OPEN_EXISTING needs the package folder to exist, and here it does not.
PROGRAM_FOLDER_TEST(PackageInstall, IosPluginNotInstalledYet)
{
    const std::wstring t = M() + L"plugins\\ios\\";
    RunBranch({"iOS plug-in, no plugins\\ios folder yet", PackageCategory::IosPlugin, PackageState::NotInstalled,
               L"scanner", t, t + L"scanner", t + L"scanner_bak", false},
              {Kind::LowerCaseChecksum, Kind::BadCrc, Kind::NoTopFolder, Kind::Success});
}

// The name is non-ASCII, so the folder paths, the archive's top folder and the logged lines all
// carry it through Narrow and WideToAnsi.
PROGRAM_FOLDER_TEST(PackageInstall, InstalledProjectTemplateWithBackup)
{
    const std::wstring t = P() + L"templates\\projects\\";
    RunBranch({"installed project template", PackageCategory::ProjectTemplate, PackageState::UpdateAvailable,
               L"网页项目", t, t + L"网页项目", t + L"网页项目_bak", true},
              {Kind::LowerCaseChecksum, Kind::BadCrc, Kind::NoTopFolder, Kind::FolderInUse, Kind::Success});
}

// The package folder is the category folder itself, written without its trailing backslash. The
// install replaces templates\pages as a whole, and PageSet appears only as the archive's top
// folder.
PROGRAM_FOLDER_TEST(PackageInstall, PageTemplatesReplaceTheWholeCategoryFolder)
{
    const std::wstring t = P() + L"templates\\pages\\";
    RunBranch({"page templates", PackageCategory::PageTemplates, PackageState::UpdateAvailable, L"PageSet", t,
               P() + L"templates\\pages", P() + L"templates\\pages_bak", true},
              {Kind::LowerCaseChecksum, Kind::BadCrc, Kind::NoTopFolder, Kind::FolderInUse, Kind::Success});
}

// Only kinds that need no old folder are listed: no FolderInUse, since there is nothing to lock,
// and no checksum kinds.
PROGRAM_FOLDER_TEST(PackageInstall, ControlTemplatesWithoutTheirFolderAreInstalledWithoutBackup)
{
    const std::wstring t = P() + L"templates\\controls\\";
    RunBranch({"control templates, no templates\\controls folder yet", PackageCategory::ControlTemplates,
               PackageState::NotInstalled, L"Controls", t, P() + L"templates\\controls",
               P() + L"templates\\controls_bak", false},
              {Kind::BadCrc, Kind::NoTopFolder, Kind::Success});
}

// Like the control templates, but the package has a folder of its own inside the category folder.
PROGRAM_FOLDER_TEST(PackageInstall, InterfaceTemplateWithoutItsFolderIsInstalledWithoutBackup)
{
    const std::wstring t = P() + L"templates\\interfaces\\";
    RunBranch({"interface template, no templates\\interfaces folder yet", PackageCategory::InterfaceTemplate,
               PackageState::NotInstalled, L"rest", t, t + L"rest", t + L"rest_bak", false},
              {Kind::LowerCaseChecksum, Kind::NoTopFolder, Kind::Success});
}

// With backupFolder empty, no rename line is expected and no backup is checked. installPath and
// packageFolder are both the program folder.
PROGRAM_FOLDER_TEST(PackageInstall, ToolCopiesOverTheProgramFolderAndPutsBackWhatItReplaced)
{
    RunBranch({"tool program", PackageCategory::Tools, PackageState::UpdateAvailable, L"Tools", M(), M(), L"", true},
              {Kind::LowerCaseChecksum, Kind::BadCrc, Kind::NoTopFolder, Kind::FileInUse, Kind::Success});
}

// After a failed checksum the button shows what is still selected with a URL:
// the failed package itself, and whatever was ticked meanwhile.
PROGRAM_FOLDER_TEST(PackageInstall, FailedChecksumRecountsTheInstallButton)
{
    // Each case changes the ticks between download and install. It gives the caption and enabled
    // state the button must show after the failed install recounts, and the count line the log
    // must hold.
    struct Case {
        const char* what;
        bool tickOther;
        bool untickFailed;
        const wchar_t* caption;
        bool enabled;
        const wchar_t* countLine;
    } cases[] = {
        {"another package ticked meanwhile", true, false, L"安装2个更新", true, L"nCount : 2"},
        {"the failed package unticked meanwhile", false, true, L"安装更新", false, L"nCount : 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramTree();
        const std::string prefix = UniquePrefix();
        ServedArchive archive = ServeArchive(prefix, "camera.zip", {{"camera/info.xml", "<vaqplugins/>"}});
        EngineUnderTest e;
        CPackages* failed = e.AddRecord(L"camera", PackageCategory::AndroidPlugin, PackageState::NotInstalled, L"1.0",
                                        M() + L"plugins\\android\\");
        failed->m_url = archive.url;
        // The lowered checksum makes camera's install fail authentication.
        failed->m_checksum = Lower(archive.md5);
        failed->m_selected = true;
        // maps is offered with a URL but not ticked; only the first case ticks it.
        CPackages* other = e.AddRecord(L"maps", PackageCategory::AndroidPlugin, PackageState::NotInstalled, L"1.0",
                                       M() + L"plugins\\android\\");
        other->m_url = archive.url;
        {
            // The gate holds the install step back, so the ticks change after the download and
            // before the failure recounts. Leaving the scope ends the gate before the checks.
            InstallQueueGate gate(e.Engine());
            e.InstallSelectedOnUiThread();
            CPackagesUpdater* engine = &e.Engine();
            // Bounded to 60 seconds, so a stuck download fails the test instead of hanging it.
            WaitBounded([engine] { engine->DownloadQueue.WaitIdle(); }, 60000, "the download");
            // Runs on the UI thread under the list's lock, as a user's click would.
            e.Window().OnUiThread([&] {
                CPackageList::Lock hold(e.Packages());
                other->m_selected = c.tickOther;
                failed->m_selected = !c.untickFailed;
            });
            // Only now does the install run, fail and recount, and it sees the changed ticks. In
            // the first case two packages are ticked with URLs. In the second none is, since the
            // failure does not tick again a package the user unticked.
            gate.Open();
            e.WaitIdle();
        }
        // Exactly one count line, and it carries the recount's number.
        EXPECT_EQ(LogLines(e.Log().Text(), {L"nCount"}), std::vector<std::wstring>{c.countLine});
        TestUpdateWindow::Controls shown = e.Window().Shown();
        EXPECT_EQ(shown.installCaption, c.caption);
        EXPECT_EQ(shown.installEnabled, c.enabled);
        EXPECT_EQ(shown.status, L"更新失败");
        EXPECT_TRUE(shown.cancelEnabled);
    }
}

} // namespace

namespace {

// What an earlier run left in the unpack folder (an unzip that failed half-way)
// never reaches an install: the folder is emptied before the archive is unpacked.
PROGRAM_FOLDER_TEST(PackageInstall, LeftoversOfAnEarlierUnzipNeverReachTheInstall)
{
    // The stale file sits exactly where this job unpacks camera.
    ResetProgramTree();
    Write(M() + L"temp\\camera.unzip\\camera\\stale.txt", "left by an earlier run");
    const std::string prefix = UniquePrefix();
    ServedArchive archive = ServeArchive(prefix, "camera.zip", {{"camera/info.xml", "<vaqplugins/>"}});
    EngineUnderTest e;
    CPackages* record = e.AddRecord(L"camera", PackageCategory::AndroidPlugin, PackageState::NotInstalled, L"1.0",
                                    M() + L"plugins\\android\\");
    record->m_url = archive.url;
    record->m_checksum = archive.md5;
    record->m_selected = true;
    e.InstallSelectedOnUiThread();
    e.WaitIdle();
    EXPECT_EQ(e.Records().at(0).state, PackageState::Installed);
    // Only info.xml. stale.txt would show here if the unpack folder were not emptied before
    // unzipping.
    EXPECT_EQ(FolderEntries(M() + L"plugins\\android\\camera"), std::vector<std::wstring>{L"info.xml"});
    EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
}

} // namespace

namespace {

// A plug-in info.xml whose version attribute is what the scans below report: PluginInfo("2.0.0")
// gives version "2.0.0".
std::string PluginInfo(const std::string& version)
{
    return "<vaqplugins><plugin version=\"" + version + "\" build=\"1\"><description>camera</description></plugin>"
           "</vaqplugins>";
}

// The record is offered at 2.0.0 with the archive's real checksum and ticked, so its install
// passes authentication unless the caller changes the checksum afterwards.
CPackages* AddOffered(EngineUnderTest& e, const std::wstring& name, PackageCategory category, PackageState state,
                      const std::wstring& installPath, const ServedArchive& archive)
{
    CPackages* record = e.AddRecord(name, category, state, L"2.0.0", installPath);
    record->m_url = archive.url;
    record->m_checksum = archive.md5;
    record->m_selected = true;
    return record;
}

// The records that a fresh local scan, as at the next start, makes of the
// package `name`.
std::vector<CPackages*> Scanned(const std::wstring& name)
{
    // Uses a list of its own, so the scan leaves every engine's list alone. Names are compared
    // exactly, letter case included.
    PackageList collector;
    std::vector<CPackages*> found;
    for (CPackages* record : ScanLocalPackages(collector)) {
        if (record->m_name == name)
            found.push_back(record);
    }
    return found;
}

// The versions at which a fresh local scan finds a package installed.
std::vector<std::wstring> ScannedVersions(const std::wstring& name)
{
    std::vector<std::wstring> versions;
    for (const CPackages* record : Scanned(name))
        versions.push_back(record->m_version);
    return versions;
}

// Names on both sides of "info.xml", however the folder lists them.
std::vector<ZipEntrySpec> CameraArchive()
{
    // Ten entries in all: info.xml, libs/x.jar and eight text files, with letters both before and
    // after "info" and "libs".
    std::vector<ZipEntrySpec> entries = {{"camera/info.xml", PluginInfo("2.0.0")}, {"camera/libs/x.jar", "new jar"}};
    for (const char* name : {"a", "b", "c", "d", "j", "k", "y", "z"})
        entries.push_back({std::string("camera/") + name + ".txt", std::string("new ") + name});
    return entries;
}

// Python's zipfile stores a Chinese name as UTF-8 and flags it so; the plug-in
// gets the name its maker wrote, not code page 936's reading of the bytes.
PROGRAM_FOLDER_TEST(PackageInstall, AFlaggedUtf8NameIsInstalledAsWritten)
{
    // The second entry's name is given as UTF-8 bytes and does not go through AnsiNames, unlike
    // the branch tests.
    ResetProgramTree();
    ServedArchive archive = ServeArchive(UniquePrefix(), "camera.zip",
                                         {{"camera/info.xml", PluginInfo("2.0.0")},
                                          {"camera/u/\xe8\xaf\xb4\xe6\x98\x8e.txt", "readme"}});   // u/说明.txt
    EngineUnderTest e;
    AddOffered(e, L"camera", PackageCategory::AndroidPlugin, PackageState::NotInstalled, M() + L"plugins\\android\\",
               archive);
    e.InstallSelectedOnUiThread();
    e.WaitIdle();
    EXPECT_EQ(e.Records().at(0).state, PackageState::Installed);
    const std::wstring folder = M() + L"plugins\\android\\camera\\u";
    // Exactly one entry, under the expected wide name, holding the archive's bytes.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::wstring>{L"\u8bf4\u660e.txt"});
    EXPECT_EQ(ReadFileBytes(folder + L"\\\u8bf4\u660e.txt"), "readme");
    EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
}

// The copy of an installed plug-in fails after files reached its package
// folder (a file of the unpacked archive is in use). The rollback then puts the
// old content back, or it fails too, because another program holds one of the
// files the copy put into the package folder: then the log names both folders,
// the old content stays whole in the backup, nothing claims the new version,
// and the next install of the package succeeds once the file is let go.
PROGRAM_FOLDER_TEST(PackageInstall, ACopyThatFailsHalfWayIsRolledBackOrItsBackupKept)
{
    // t is the category folder, p the package folder, b its backup and unpack the unpacked top
    // folder.
    const std::wstring t = M() + L"plugins\\android\\";
    const std::wstring p = t + L"camera";
    const std::wstring b = p + L"_bak";
    const std::wstring unpack = M() + L"temp\\camera.unzip\\camera";
    // Both runs share the setup and the first hold. Only the second hold, on a copied file,
    // differs.
    for (bool rollbackFails : {false, true}) {
        SCOPED_TRACE(rollbackFails ? "the rollback fails too" : "the rollback works");
        ResetProgramTree();
        Write(p + L"\\info.xml", PluginInfo("1.0.0"));
        Write(p + L"\\a.txt", "old a");
        Write(p + L"\\old.txt", "old only");
        // The old content has info.xml at 1.0.0, a.txt, which the archive also has, and old.txt,
        // which it lacks.
        const auto before = TreeSnapshot(p);
        const std::string prefix = UniquePrefix();
        const std::vector<ZipEntrySpec> entries = CameraArchive();
        ServedArchive archive = ServeArchive(prefix, "camera.zip", entries);

        // Kept in a unique_ptr so the engine can be destroyed before the temp folder and the scans
        // are checked.
        auto e = std::make_unique<EngineUnderTest>();
        AddOffered(*e, L"camera", PackageCategory::AndroidPlugin, PackageState::UpdateAvailable, t, archive);
        HeldFile source;
        HeldFile copied;
        std::vector<std::wstring> reached;
        // The callback sees each log text, which ends in a newline, so the test can act at exact
        // points of the job.
        e->Log().OnText([&](const std::wstring& text) {
            // After the rename the old folder is the backup and the copy has not begun. Holding
            // the last file the copy comes to makes it fail only after the others reached p.
            if (text == L"UnZipFileThread: RenameDirectory success\n") {
                // The last file the copy comes to: every other one is copied first.
                std::vector<std::wstring> order;
                for (const std::wstring& name : ListedEntries(unpack)) {
                    // Folders and info.xml are never chosen as the held file.
                    if (name != L"info.xml" && !FolderExists(unpack + L"\\" + name))
                        order.push_back(name);
                }
                source.Hold(unpack + L"\\" + order.back());
            } else if (text == L"UnZipFileThread: CopyDirectory failed\n") {
                source.Release();
                reached = ListedEntries(p);
                if (rollbackFails && !reached.empty())
                    copied.Hold(p + L"\\" + reached.front());
            }
        });
        e->InstallSelectedOnUiThread();
        e->WaitIdle();
        // Fewer than two files in p would mean the failure was not half-way.
        EXPECT_GE(reached.size(), 2u) << "files reached the package folder before the failure";

        std::vector<std::wstring> expected = {L"UnZipFileThread: MD5 Authentication success",
                                              L"UnZipFileThread: Unzip success",
                                              L"UnZipFileThread: RenameDirectory success",
                                              L"UnZipFileThread: CopyDirectory failed",
                                              L"UnZipFileThread: PathFrom " + unpack,
                                              L"UnZipFileThread: PathTo " + p,
                                              L"nCount : 1"};
        // The rollback's two steps fail in order: deleting p, then renaming b back to p.
        if (rollbackFails) {
            expected.insert(expected.end(), {L"UnZipFileThread: DeleteDirectory failed", L"UnZipFileThread: Path " + p,
                                             L"UnZipFileThread: RenameDirectory failed",
                                             L"UnZipFileThread: PathFrom " + b, L"UnZipFileThread: PathTo " + p});
        }
        expected.push_back(L"UnZipFileThread: DeleteDirectory success");
        EXPECT_EQ(LogLines(e->Log().Text(), {L"UnZipFileThread: ", L"nCount"}), expected);

        RecordCopy after = e->Records().at(0);
        // The record keeps its state and URL, and its single refresh must show the text for that
        // state.
        EXPECT_EQ(after.state, PackageState::UpdateAvailable);
        EXPECT_EQ(after.url, archive.url);
        const auto refreshed = e->Window().OperationsNamed(L"refresh");
        ASSERT_EQ(refreshed.size(), 1u);
        EXPECT_EQ(refreshed[0].state, L"有更新") << "the row does not show it installed";
        EXPECT_EQ(e->Window().Shown().status, L"更新失败");
        // The engine is destroyed first. The checks below look at the disk as the next start
        // would.
        e.reset();
        EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
        // Rollback worked: p is as before, b is gone, and the scan finds 1.0.0.
        if (!rollbackFails) {
            EXPECT_EQ(TreeSnapshot(p), before) << "the old content is back as it was";
            EXPECT_FALSE(FolderExists(b));
            EXPECT_EQ(ScannedVersions(L"camera"), std::vector<std::wstring>{L"1.0.0"});
            continue;
        }
        // Rollback failed: b holds the old content whole, and the scan finds no version of camera
        // in any folder, the partly copied p included.
        EXPECT_EQ(TreeSnapshot(b), before) << "the old content is whole in the backup";
        EXPECT_EQ(ScannedVersions(L"camera"), std::vector<std::wstring>()) << "no folder claims the new version";
        // Letting the file go is what lets the next install replace p.
        copied.Release();

        // The next install is not blocked by the backup left beside the package.
        EngineUnderTest again;
        AddOffered(again, L"camera", PackageCategory::AndroidPlugin, PackageState::NotInstalled, t, archive);
        again.InstallSelectedOnUiThread();
        again.WaitIdle();
        EXPECT_EQ(again.Records().at(0).state, PackageState::Installed);
        // p holds exactly the archive, b is untouched, and the category folder holds just these
        // two folders.
        EXPECT_EQ(TreeSnapshot(p), InstalledSnapshot(entries));
        EXPECT_EQ(TreeSnapshot(b), before) << "the kept backup is not touched";
        EXPECT_EQ(FolderEntries(t), (std::vector<std::wstring>{L"camera", L"camera_bak"}));
        EXPECT_EQ(ScannedVersions(L"camera"), std::vector<std::wstring>{L"2.0.0"});
    }
}

// A backup folder left beside a whole package (its deletion after an earlier
// install failed, or a run was killed) is kept, and the install sets the
// package aside under the next free name.
PROGRAM_FOLDER_TEST(PackageInstall, ALeftoverBackupBesideAWholePackageDoesNotBlockItsInstall)
{
    // Each case writes a whole package with its description file, and beside it a backup folder
    // from an earlier run whose content differs from both.
    struct Case {
        const char* what;
        PackageCategory category;
        std::wstring name, installPath, packageFolder, backupFolder;
        const char* description;
    } cases[] = {
        {"Android plug-in", PackageCategory::AndroidPlugin, L"camera", M() + L"plugins\\android\\",
         M() + L"plugins\\android\\camera", M() + L"plugins\\android\\camera_bak", "info.xml"},
        {"page templates", PackageCategory::PageTemplates, L"PageSet", P() + L"templates\\pages\\",
         P() + L"templates\\pages", P() + L"templates\\pages_bak", "template.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramTree();
        Write(c.packageFolder + L"\\" + Widen(c.description), "<old/>");
        Write(c.packageFolder + L"\\old.txt", "old");
        Write(c.backupFolder + L"\\" + Widen(c.description), "<older/>");
        Write(c.backupFolder + L"\\older.txt", "left by an earlier run");
        const auto leftover = TreeSnapshot(c.backupFolder);
        const std::string top = Narrow(c.name) + "/";
        // The description file is info.xml for the plug-in and template.xml for the page
        // templates, as in the package.
        const std::vector<ZipEntrySpec> entries = {{top + c.description, "<new/>"}, {top + "new.txt", "new"}};
        ServedArchive archive = ServeArchive(UniquePrefix(), "package.zip", entries);

        EngineUnderTest e;
        AddOffered(e, c.name, c.category, PackageState::UpdateAvailable, c.installPath, archive);
        e.InstallSelectedOnUiThread();
        e.WaitIdle();
        EXPECT_EQ(e.Records().at(0).state, PackageState::Installed);
        EXPECT_EQ(TreeSnapshot(c.packageFolder), InstalledSnapshot(entries));
        // The leftover keeps its bytes. The run's own backup, under the name with "2" appended, no
        // longer exists, and the status shows the success text.
        EXPECT_EQ(TreeSnapshot(c.backupFolder), leftover);
        EXPECT_FALSE(FolderExists(c.backupFolder + L"2")) << "this install's own backup is gone";
        EXPECT_EQ(e.Window().Shown().status, L"更新成功") << "no failure shown";
    }
}

// Installing a plug-in that is not installed yet removes nothing it did not
// make: a sibling plug-in whose name is the new one's followed by "_bak" stays.
PROGRAM_FOLDER_TEST(PackageInstall, ANewPluginLeavesASiblingNamedLikeItsBackupAlone)
{
    // x_bak is a plug-in of its own, with its own info.xml and jar.
    const std::wstring t = M() + L"plugins\\android\\";
    Write(t + L"x_bak\\info.xml", PluginInfo("3.1.0"));
    Write(t + L"x_bak\\libs\\x_bak.jar", "a plug-in of its own");
    const auto sibling = TreeSnapshot(t + L"x_bak");
    const std::vector<ZipEntrySpec> entries = {{"x/info.xml", PluginInfo("1.0.0")}, {"x/libs/x.jar", "x"}};
    ServedArchive archive = ServeArchive(UniquePrefix(), "x.zip", entries);
    EngineUnderTest e;
    AddOffered(e, L"x", PackageCategory::AndroidPlugin, PackageState::NotInstalled, t, archive);
    e.InstallSelectedOnUiThread();
    e.WaitIdle();
    EXPECT_EQ(e.Records().at(0).state, PackageState::Installed);
    EXPECT_EQ(TreeSnapshot(t + L"x"), InstalledSnapshot(entries));
    // The sibling is byte for byte as it was.
    EXPECT_EQ(TreeSnapshot(t + L"x_bak"), sibling);
}

// The tool program's archive, every file of which replaces one in the program
// folder, and what the folder holds before the install.
struct ToolFiles {
    // The archive's entries, all under Tools/.
    std::vector<ZipEntrySpec> entries;
    // The bytes each file held before the install, keyed by its wide name; readme.txt is not here
    // because it did not exist.
    std::map<std::wstring, std::string> old;
};

// Seven files get old content and are offered new in the archive. readme.txt is offered but absent
// before. other.dll is not in the archive.
ToolFiles PrepareToolFolder()
{
    ToolFiles files;
    ResetProgramTree();
    Write(M() + L"other.dll", "not the tool's");
    for (const char* name : {"a.dll", "b.dll", "c.dll", "d.dll", "e.dll", "f.dll", "utility_jq.exe"}) {
        files.entries.push_back({std::string("Tools/") + name, std::string("new ") + name});
        files.old[Widen(name)] = std::string("old ") + name;
        Write(M() + Widen(name), files.old[Widen(name)]);
    }
    files.entries.push_back({"Tools/readme.txt", "new readme"});
    return files;
}

// The tool's copy fails after it replaced some files of the program folder (a
// file it comes to last is in use). The originals go back, byte for byte; or,
// when one of them cannot go back (another program holds a replaced file), the
// folder of saved originals stays, whole, and the log names it.
PROGRAM_FOLDER_TEST(PackageInstall, AFailedToolCopyPutsTheOriginalsBackOrKeepsThemSaved)
{
    // unpack is the tool's unpacked folder, and saved is the temp folder where the job keeps the
    // originals it replaced.
    const std::wstring unpack = M() + L"temp\\Tools.unzip\\Tools";
    const std::wstring saved = M() + L"temp\\Tools.replaced";
    for (bool restoreFails : {false, true}) {
        SCOPED_TRACE(restoreFails ? "an original cannot go back" : "the originals go back");
        const ToolFiles files = PrepareToolFolder();
        const auto before = TreeSnapshot(M(), {L"Quorvane.exe", L"temp"});
        ServedArchive archive = ServeArchive(UniquePrefix(), "tools.zip", files.entries);

        EngineUnderTest e;
        AddOffered(e, L"Tools", PackageCategory::Tools, PackageState::UpdateAvailable, M(), archive);
        std::vector<std::wstring> order;
        HeldFile last;
        HeldFile replaced;
        e.Log().OnText([&](const std::wstring& text) {
            // The tool has no backup rename, so the hold is taken right after unzipping. order
            // keeps the unpacked names that replace an old file, in ListedEntries' order. Holding
            // the last of them makes the copy fail after the others were replaced.
            if (text == L"UnZipFileThread: Unzip success\n") {
                for (const std::wstring& name : ListedEntries(unpack)) {
                    if (files.old.count(name))
                        order.push_back(name);
                }
                last.Hold(M() + order.back());
            } else if (text == L"UnZipFileThread: CopyDirectory failed\n" && restoreFails) {
                replaced.Hold(M() + order.front());
            }
        });
        e.InstallSelectedOnUiThread();
        e.WaitIdle();
        // Both handles are released only after the job has ended.
        last.Release();
        replaced.Release();
        // At least one file before the held one, so something was replaced before the failure.
        ASSERT_GE(order.size(), 2u);

        std::vector<std::wstring> expected = {L"UnZipFileThread: MD5 Authentication success",
                                              L"UnZipFileThread: Unzip success",
                                              L"UnZipFileThread: CopyDirectory failed",
                                              L"UnZipFileThread: PathFrom " + unpack,
                                              L"UnZipFileThread: PathTo " + M(),
                                              L"nCount : 1"};
        // The restore failure names the saved folder and the program folder.
        if (restoreFails) {
            expected.insert(expected.end(), {L"UnZipFileThread: Restore failed", L"UnZipFileThread: PathFrom " + saved,
                                             L"UnZipFileThread: PathTo " + M()});
        }
        expected.push_back(L"UnZipFileThread: DeleteDirectory success");
        EXPECT_EQ(LogLines(e.Log().Text(), {L"UnZipFileThread: ", L"nCount"}), expected);
        EXPECT_EQ(e.Records().at(0).state, PackageState::UpdateAvailable);
        EXPECT_EQ(e.Window().Shown().status, L"更新失败");
        // First run: every original is back, and the temp folder, saved included, is empty.
        if (!restoreFails) {
            EXPECT_EQ(TreeSnapshot(M(), {L"Quorvane.exe", L"temp"}), before) << "every original is back";
            EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
            continue;
        }
        // The held file keeps the new bytes, "new " followed by its name.
        EXPECT_EQ(ReadFileBytes(M() + order.front()), "new " + Narrow(order.front())) << "this one did not go back";
        // Every file replaced before the failure is saved, as it was, at its
        // place in the program folder.
        std::map<std::wstring, std::string> kept;
        for (const std::wstring& name : ListedEntries(saved))
            kept[name] = ReadFileBytes(saved + L"\\" + name);
        std::map<std::wstring, std::string> replacedBeforeTheFailure;
        // Every name in order but the last is a file replaced before the copy met the held one.
        // With order {a.dll, b.dll, utility_jq.exe}, saved must hold a.dll and b.dll with "old
        // a.dll" and "old b.dll".
        for (size_t i = 0; i + 1 < order.size(); ++i)
            replacedBeforeTheFailure[order[i]] = files.old.at(order[i]);
        EXPECT_EQ(kept, replacedBeforeTheFailure);
        // Copying the saved folder over the program folder finishes the restore.
        EXPECT_TRUE(CPackagesUpdater::CopyDirectory(saved, M()));
        EXPECT_EQ(TreeSnapshot(M(), {L"Quorvane.exe", L"temp"}), before);
    }
}

// Saved originals that an earlier run left in the temp folder (it was killed,
// or its restore failed) may be the only copies of those files: a later tool
// install, successful or not, leaves them as they are.
PROGRAM_FOLDER_TEST(PackageInstall, SavedOriginalsLeftByAnEarlierRunAreKept)
{
    // The place where a tool install keeps its saved originals, filled here before the run with
    // content of its own.
    const std::wstring leftover = M() + L"temp\\Tools.replaced";
    for (bool copyFails : {false, true}) {
        SCOPED_TRACE(copyFails ? "the copy fails" : "the copy succeeds");
        const ToolFiles files = PrepareToolFolder();
        // This differs from the program folder's old utility_jq.exe, so any overwrite or merge
        // would show.
        Write(leftover + L"\\utility_jq.exe", "the only original");
        Write(leftover + L"\\sub\\deep.bin", "another original");
        const auto kept = TreeSnapshot(leftover);
        const auto before = TreeSnapshot(M(), {L"Quorvane.exe", L"temp"});
        ServedArchive archive = ServeArchive(UniquePrefix(), "tools.zip", files.entries);

        EngineUnderTest e;
        AddOffered(e, L"Tools", PackageCategory::Tools, PackageState::UpdateAvailable, M(), archive);
        HeldFile inUse;
        if (copyFails) {
            // Held for the whole job, f.dll cannot be overwritten. The ASSERT stops the case if it
            // cannot be held.
            ASSERT_TRUE(inUse.Hold(M() + L"f.dll"));
        }
        e.InstallSelectedOnUiThread();
        e.WaitIdle();
        inUse.Release();
        // The leftover keeps its bytes, and temp holds nothing else of this run, whether it
        // succeeded or restored.
        EXPECT_EQ(TreeSnapshot(leftover), kept);
        EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>{L"Tools.replaced"});
        if (copyFails) {
            EXPECT_EQ(e.Records().at(0).state, PackageState::UpdateAvailable);
            EXPECT_EQ(TreeSnapshot(M(), {L"Quorvane.exe", L"temp"}), before);
        } else {
            EXPECT_EQ(e.Records().at(0).state, PackageState::Installed);
            EXPECT_EQ(ReadFileBytes(M() + L"utility_jq.exe"), "new utility_jq.exe");
        }
    }
}

} // namespace

namespace {

// The file system finds a folder by a name in other letter case, and by its
// short name: a package whose path reaches a folder stored under another name
// is not that folder's package. The install fails as a failed copy does and
// leaves every installed package as it was.
PROGRAM_FOLDER_TEST(PackageInstall, APathThatReachesAnotherPackagesFolderTouchesNothing)
{
    // Each case writes a package folder under one name and offers a package whose name reaches
    // that folder only through the file system's lookup.
    const std::wstring android = M() + L"plugins\\android\\";
    const std::wstring projects = P() + L"templates\\projects\\";
    struct Case {
        const char* what;
        PackageCategory category;
        std::wstring installPath;
        std::wstring installed;  // the folder on disk
        std::wstring name;       // the new package's; empty: the installed folder's short name
        const char* description;
        std::wstring why;        // the log's reason, after the folder's path
    } cases[] = {
        {"a new plug-in in other letter case", PackageCategory::AndroidPlugin, android, L"camera", L"CAMERA",
         "info.xml", L" is stored as camera"},
        {"a new project template in other letter case", PackageCategory::ProjectTemplate, projects, L"demo", L"DEMO",
         "template.xml", L" holds a template.xml that names no template"},
        {"a new plug-in named by an installed folder's short name", PackageCategory::AndroidPlugin, android,
         L"camerapro", L"", "info.xml", L" is stored as camerapro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramTree();
        const std::wstring folder = c.installPath + c.installed;
        Write(folder + L"\\" + Widen(c.description), "<installed/>");
        Write(folder + L"\\libs\\own.jar", "the installed package's own");
        std::wstring name = c.name;
        // An empty name makes the case ask the file system for the folder's short name.
        if (name.empty()) {
            wchar_t shortPath[MAX_PATH];
            // GetShortPathNameW returns 0 on failure and, when the buffer is too small, the size
            // it needs. Both bounds are checked before the buffer is read.
            DWORD length = GetShortPathNameW(folder.c_str(), shortPath, MAX_PATH);
            ASSERT_GT(length, 0u);
            ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
            name = shortPath;
            // Keeps only the last component, the folder's own short name.
            name = name.substr(name.rfind(L'\\') + 1);
            // Stops the case when the volume gives the folder no separate short name, since the
            // case would then test nothing.
            ASSERT_NE(name, c.installed) << "the folder has a short name of its own";
            ASSERT_TRUE(IsUsableFileName(name)) << Narrow(name);
        }
        const std::string top = Narrow(name) + "/";
        ServedArchive archive = ServeArchive(UniquePrefix(), "package.zip",
                                             {{top + c.description, "<new/>"}, {top + "libs/own.jar", "new"}});
        const auto before = TreeSnapshot(P(), {L"Quorvane\\temp"});

        EngineUnderTest e;
        AddOffered(e, name, c.category, PackageState::NotInstalled, c.installPath, archive);
        e.InstallSelectedOnUiThread();
        e.WaitIdle();

        const std::wstring unpack = M() + L"temp\\" + name + L".unzip\\" + name;
        // The folder line follows the unzip directly. It carries the path as the offered name
        // spells it, plus the case's reason, and is followed by a copy failure aimed at that same
        // path. For the template case the reason comes from a template.xml of "<installed/>",
        // which has no name.
        EXPECT_EQ(LogLines(e.Log().Text(), {L"UnZipFileThread: ", L"nCount"}),
                  (std::vector<std::wstring>{L"UnZipFileThread: MD5 Authentication success",
                                             L"UnZipFileThread: Unzip success",
                                             L"UnZipFileThread: Folder " + c.installPath + name + c.why,
                                             L"UnZipFileThread: CopyDirectory failed",
                                             L"UnZipFileThread: PathFrom " + unpack,
                                             L"UnZipFileThread: PathTo " + c.installPath + name,
                                             L"nCount : 1", L"UnZipFileThread: DeleteDirectory success"}));
        // Both packages are untouched, the record stays not installed, and the button offers it
        // again.
        EXPECT_EQ(TreeSnapshot(P(), {L"Quorvane\\temp"}), before) << "every installed package as it was";
        EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
        EXPECT_EQ(e.Records().at(0).state, PackageState::NotInstalled);
        const TestUpdateWindow::Controls shown = e.Window().Shown();
        EXPECT_EQ(shown.status, L"更新失败");
        EXPECT_EQ(shown.installCaption, L"安装1个更新");
        EXPECT_TRUE(shown.installEnabled);
    }
}

// A minimal template.xml with name, version and a description. The scan reports the name and
// version.
std::string TemplateInfo(const std::wstring& name, const std::string& version)
{
    return "<template name=\"" + Narrow(name) + "\" version=\"" + version + "\" description=\"d\"/>";
}

// The record that a fresh local scan makes of the installed package `name`,
// offered in a newer version with `archive` and ticked, in the engine's list.
CPackages* AddScannedOffer(EngineUnderTest& e, const std::wstring& name, const ServedArchive& archive)
{
    // The first record the scan finds becomes an offer of 2.0.0 with the archive, ticked and
    // appended to the engine's list. After ADD_FAILURE, the null return lets the caller stop the
    // case with its ASSERT_NE.
    const std::vector<CPackages*> found = Scanned(name);
    if (found.empty()) {
        ADD_FAILURE() << "the scan finds no " << Narrow(name);
        return nullptr;
    }
    CPackages* record = found.front();
    record->m_state = PackageState::UpdateAvailable;
    record->m_version = L"2.0.0";
    record->m_url = archive.url;
    record->m_checksum = archive.md5;
    record->m_selected = true;
    e.Packages().Append(record);
    return record;
}

// Where a fresh local scan finds the template `name`: its folders and the
// versions in them.
std::map<std::wstring, std::wstring> ScannedTemplateFolders(const std::wstring& name)
{
    // Keyed by m_templateFolder. Two records for one folder would keep only the later one's
    // version.
    std::map<std::wstring, std::wstring> found;
    for (const CPackages* record : Scanned(name))
        found[record->m_templateFolder] = record->m_version;
    return found;
}

// A template is known by the name in its template.xml, wherever its folder is:
// an installed one is updated in the folder where the scan found it, whatever
// that folder's name or letter case, as long as the folder still holds it; a
// folder that holds another template is never replaced, and the log says why.
// A plug-in's folder is its own by its stored name.
PROGRAM_FOLDER_TEST(PackageInstall, ATemplateIsUpdatedInTheFolderThatHoldsIt)
{
    const std::wstring projects = P() + L"templates\\projects\\";
    const std::wstring interfaces = P() + L"templates\\interfaces\\";
    const std::wstring android = M() + L"plugins\\android\\";
    // Named constants make the table's bool columns read as words. !installs and !scanned mark the
    // other side.
    const bool installs = true;
    const bool scanned = true;
    struct Case {
        const char* what;
        PackageCategory category;
        std::wstring installPath;
        std::wstring folder;       // the installed folder
        std::string description;   // its template.xml or info.xml; empty: none
        std::wstring name;         // the offered package
        bool scanned;              // the record is the scan's (else it is new to this run)
        std::string rewritten;     // non-empty: the folder's template.xml after the scan
        bool installs;
        std::wstring why;          // when it does not: the log's reason, after the folder's path
    } cases[] = {
        {"an update of \"Basic\", installed in \"basic\"", PackageCategory::ProjectTemplate, projects, L"basic",
         TemplateInfo(L"Basic", "1.0.0"), L"Basic", scanned, "", installs, L""},
        {"an update of \"\u7a7a\u767d\u5e94\u7528\", installed in \"blank\"", PackageCategory::ProjectTemplate, projects,
         L"blank", TemplateInfo(L"\u7a7a\u767d\u5e94\u7528", "1.0.0"), L"\u7a7a\u767d\u5e94\u7528", scanned, "",
         installs, L""},
        {"an update of \"Basic\", whose folder holds \"Other\" since the scan", PackageCategory::InterfaceTemplate,
         interfaces, L"basic", TemplateInfo(L"Basic", "1.0.0"), L"Basic", scanned, TemplateInfo(L"Other", "1.0.0"),
         !installs, L" holds the template Other"},
        {"a new \"Basic\" over \"Basic\", which holds \"\u57fa\u7840\"", PackageCategory::InterfaceTemplate, interfaces,
         L"Basic", TemplateInfo(L"\u57fa\u7840", "1.0.0"), L"Basic", !scanned, "", !installs,
         L" holds the template \u57fa\u7840"},
        {"a new \"Basic\" over \"Basic\", which holds \"basic\"", PackageCategory::ProjectTemplate, projects, L"Basic",
         TemplateInfo(L"basic", "1.0.0"), L"Basic", !scanned, "", !installs, L" holds the template basic"},
        {"a \"Basic\" put into \"later\" after the scan", PackageCategory::ProjectTemplate, projects, L"later", "",
         L"Basic", !scanned, TemplateInfo(L"Basic", "1.0.0"), installs, L""},
        {"a new template over a folder of its name without a template.xml", PackageCategory::InterfaceTemplate,
         interfaces, L"rest", "", L"rest", !scanned, "", installs, L""},
        {"an update of a plug-in in its own folder", PackageCategory::AndroidPlugin, android, L"camera",
         PluginInfo("1.0.0"), L"camera", scanned, "", installs, L""},
        {"a new plug-in over a folder of its name in other letter case", PackageCategory::AndroidPlugin, android,
         L"camera", PluginInfo("1.0.0"), L"CAMERA", !scanned, "", !installs, L" is stored as camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramTree();
        // Plug-ins carry info.xml and templates carry template.xml. The same file name is used for
        // the old folder, the archive and the expected content.
        const bool plugin = c.category == PackageCategory::AndroidPlugin;
        const std::wstring descriptionName = plugin ? L"info.xml" : L"template.xml";
        const std::wstring folder = c.installPath + c.folder;
        if (!c.description.empty())
            Write(folder + L"\\" + descriptionName, c.description);
        // old.txt is the folder's own and must be gone after a success.
        Write(folder + L"\\old.txt", "the installed package's own");
        const std::string top = Narrow(c.name) + "/";
        // The new description is the plug-in at 2.0.0, or a template of the offered name at 2.0.0.
        const std::string newDescription = plugin ? PluginInfo("2.0.0") : TemplateInfo(c.name, "2.0.0");
        ServedArchive archive = ServeArchive(UniquePrefix(), "package.zip",
                                             {{top + Narrow(descriptionName), newDescription}, {top + "new.txt", "new"}});

        EngineUnderTest e;
        // A scanned record is offered as an update, and one new to the run as not installed. A
        // refused install must leave the record in that state.
        const PackageState offeredAs = c.scanned ? PackageState::UpdateAvailable : PackageState::NotInstalled;
        if (c.scanned) {
            ASSERT_NE(AddScannedOffer(e, c.name, archive), nullptr);
        } else {
            AddOffered(e, c.name, c.category, offeredAs, c.installPath, archive);
        }
        // Written after the record exists and before the install, so the folder holds something
        // the record never saw: another template, or, for "later", the very template the offer
        // names.
        if (!c.rewritten.empty())
            Write(folder + L"\\" + descriptionName, c.rewritten);
        const auto before = TreeSnapshot(P(), {L"Quorvane\\temp"});
        e.InstallSelectedOnUiThread();
        e.WaitIdle();

        EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
        const std::wstring status = e.Window().Shown().status;
        // Refused: failure status, the tree as before, and the record in its offered state.
        if (!c.installs) {
            EXPECT_EQ(status, L"\u66f4\u65b0\u5931\u8d25");
            EXPECT_EQ(TreeSnapshot(P(), {L"Quorvane\\temp"}), before) << "every installed package as it was";
            EXPECT_EQ(e.Records().at(0).state, offeredAs);
            // A scanned record is refused at the folder it was found in, and a new one at the
            // folder of its own name.
            const std::wstring refused = c.installPath + (c.scanned ? c.folder : c.name);
            // Only three kinds of line are compared, in order: the folder line with its reason,
            // the copy failure and the copy's target.
            const std::vector<std::wstring> log =
                LogLines(e.Log().Text(), {L"UnZipFileThread: Folder", L"UnZipFileThread: CopyDirectory",
                                          L"UnZipFileThread: PathTo"});
            EXPECT_EQ(log, (std::vector<std::wstring>{L"UnZipFileThread: Folder " + refused + c.why,
                                                      L"UnZipFileThread: CopyDirectory failed",
                                                      L"UnZipFileThread: PathTo " + refused}));
            continue;
        }
        EXPECT_EQ(status, L"\u66f4\u65b0\u6210\u529f");
        EXPECT_EQ(e.Records().at(0).state, PackageState::Installed);
        // The category folder lists only the case's folder, e.g. "basic" after "Basic" was
        // installed. So the install went into the folder that holds the template and made none
        // under the offered name.
        EXPECT_EQ(FolderEntries(c.installPath), std::vector<std::wstring>{c.folder}) << "no second folder";
        TempDir expected(L"expected");
        Write(expected / descriptionName, newDescription);
        Write(expected / L"new.txt", "new");
        EXPECT_EQ(TreeSnapshot(folder), TreeSnapshot(expected.Path())) << "the folder is replaced as a whole";
        // The scan finds the new version exactly once.
        EXPECT_EQ(ScannedVersions(c.name), std::vector<std::wstring>{L"2.0.0"}) << "the next start finds it";
        if (!plugin) {
            // Only templates record a folder.
            EXPECT_EQ(e.Records().at(0).templateFolder, folder) << "the record knows its folder";
        }
    }
}

// Two folders may hold templates of one name: the scan makes a record of each,
// and the merge offers the update on both. Each row updates its own folder.
PROGRAM_FOLDER_TEST(PackageInstall, TwoInstalledCopiesOfATemplateAreEachUpdatedInTheirOwnFolder)
{
    // Two folders, a and b, each hold Basic at 1.0.0 plus a file of their own.
    const std::wstring projects = P() + L"templates\\projects\\";
    ResetProgramTree();
    for (const wchar_t* folder : {L"a", L"b"}) {
        Write(projects + folder + L"\\template.xml", TemplateInfo(L"Basic", "1.0.0"));
        Write(projects + folder + L"\\old.txt", "the installed copy's own");
    }
    const std::string prefix = UniquePrefix();
    const std::string newDescription = TemplateInfo(L"Basic", "2.0.0");
    ServedArchive archive =
        ServeArchive(prefix, "Basic.zip", {{"Basic/template.xml", newDescription}, {"Basic/new.txt", "new"}});

    EngineUnderTest e;
    PackageList collector;
    // Every scanned record goes into the engine's list before the merge, as at a start.
    for (CPackages* record : ScanLocalPackages(collector))
        e.Packages().Append(record);
    // The category's offer lists Basic at 2.0.0 with the archive's checksum and URL. The merge
    // runs queued, hence WaitIdle.
    e.QueueMerge(CategoryXml("projects", {{"Basic", "d", "2.0.0", Narrow(archive.md5), Narrow(archive.url)}}));
    e.WaitIdle();
    int offered = 0;
    {
        // Each Basic row is checked and ticked under the list's lock.
        CPackageList::Lock hold(e.Packages());
        for (CPackages* record : e.Packages().Items()) {
            if (record->m_name != L"Basic")
                continue;
            ++offered;
            EXPECT_EQ(record->m_state, PackageState::UpdateAvailable);
            record->m_selected = true;
        }
    }
    ASSERT_EQ(offered, 2) << "one row for each installed copy";
    e.InstallSelectedOnUiThread();
    e.WaitIdle();

    EXPECT_EQ(e.Window().Shown().status, L"\u66f4\u65b0\u6210\u529f");
    // Two requests for the archive: each row downloads on its own.
    EXPECT_EQ(Requests(prefix).size(), 2u);
    for (const RecordCopy& r : e.Records()) {
        if (r.name == L"Basic") {
            EXPECT_EQ(r.state, PackageState::Installed);
        }
    }
    TempDir expected(L"expected");
    Write(expected / L"template.xml", newDescription);
    Write(expected / L"new.txt", "new");
    for (const wchar_t* folder : {L"a", L"b"}) {
        SCOPED_TRACE(Narrow(folder));
        EXPECT_EQ(TreeSnapshot(projects + folder), TreeSnapshot(expected.Path()));
    }
    // Both folders were replaced in place, and each holds the new version.
    EXPECT_EQ(FolderEntries(projects), (std::vector<std::wstring>{L"a", L"b"})) << "no third folder";
    EXPECT_EQ(ScannedTemplateFolders(L"Basic"),
              (std::map<std::wstring, std::wstring>{{projects + L"a", L"2.0.0"}, {projects + L"b", L"2.0.0"}}));
    EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
}

// A package that is ticked again while its failed install still ends (the
// recount offered it at once) is one queueing: it is not counted while its new
// download and install are on their way, and is downloaded once more, not twice.
PROGRAM_FOLDER_TEST(PackageInstall, APackageQueuedAgainWhileItsFailedInstallEndsIsCountedOnce)
{
    const std::string prefix = UniquePrefix();
    ServedArchive archive = ServeArchive(prefix, "camera.zip", {{"camera/info.xml", "<vaqplugins/>"}});
    EngineUnderTest e;
    CPackages* record = AddOffered(e, L"camera", PackageCategory::AndroidPlugin, PackageState::NotInstalled,
                                   M() + L"plugins\\android\\", archive);
    {
        CPackageList::Lock hold(e.Packages());
        // Changed under the lock because the record is already in the engine's list. With the
        // lowered checksum every install of it fails authentication.
        record->m_checksum = Lower(archive.md5);  // every install of it fails
    }
    bool queuedAgain = false;
    int installs = 0;
    int countDuringSecondInstall = -1;
    int countWhenQueuedAgain = -1;
    e.Log().OnText([&](const std::wstring& text) {
        // The test takes each line starting with "UnZipFileThread camera:" as the start of an
        // install. At the second one it reads the selected count straight from the engine, on the
        // thread that logs.
        if (text.rfind(L"UnZipFileThread camera:", 0) == 0 && ++installs == 2)
            countDuringSecondInstall = e.Engine().CountSelected();
        // The first failure has recounted the button: the user clicks at once,
        // before the failed job has ended.
        if (text == L"nCount : 1\n" && !queuedAgain) {
            queuedAgain = true;
            e.InstallSelectedOnUiThread();
            countWhenQueuedAgain = e.CountSelectedOnUiThread();
        }
    });
    e.InstallSelectedOnUiThread();
    // Waits up to 60 seconds for the second install to begin, so that the WaitIdle below covers
    // the second job too.
    ASSERT_TRUE(WaitUntil([&] { return installs == 2; }, 60000));
    e.WaitIdle();
    EXPECT_TRUE(queuedAgain);
    EXPECT_EQ(countWhenQueuedAgain, 0) << "on its way again";
    EXPECT_EQ(countDuringSecondInstall, 0) << "still on its way after the first job ended";
    // One request for each queueing, two in all. After the second failure the package is counted
    // and offered once more.
    EXPECT_EQ(Requests(prefix).size(), 2u);
    EXPECT_EQ(e.CountSelectedOnUiThread(), 1) << "failed again, offered again";
    EXPECT_EQ(e.Window().Shown().installCaption, L"安装1个更新");
}

// GetFileAttributesW as a folder that cannot be looked at answers it (access
// denied), for one path; every other path as usual.
std::wstring g_unreadable;
// The real GetFileAttributesW, taken from the patch once it is installed. Every path but the
// unreadable one is passed to it.
decltype(&GetFileAttributesW) g_getAttributes = nullptr;

// _wcsicmp ignores letter case, so the path is denied in any spelling. The answer is the failure
// value with ERROR_ACCESS_DENIED, which differs from a missing path only by its last error.
DWORD WINAPI AttributesDeniedFor(LPCWSTR path)
{
    if (_wcsicmp(path, g_unreadable.c_str()) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_FILE_ATTRIBUTES;
    }
    return g_getAttributes(path);
}

// The install's edges: a package folder the file system cannot tell about is
// not taken for absent, and a tool copy that fails where the archive has a
// folder and the program folder a file of that name restores cleanly, without
// counting files it never made as left behind.
PROGRAM_FOLDER_TEST(PackageInstall, EdgesOfTheInstallLeaveEverythingAsItWas)
{
    const std::wstring android = M() + L"plugins\\android\\";
    const std::wstring unpackCamera = M() + L"temp\\camera.unzip\\camera";
    const std::wstring unpackTools = M() + L"temp\\Tools.unzip\\Tools";
    struct Case {
        const char* what;
        bool unreadableFolder;
        std::wstring name;
        PackageCategory category;
        std::wstring installPath;
        std::vector<ZipEntrySpec> entries;
        std::vector<std::wstring> log;
    } cases[] = {
        {"the package folder cannot be looked at", true, L"camera", PackageCategory::AndroidPlugin, android,
         // Copied into the folder as if it were new, this would fail and remove it.
         {{"elsewhere/info.xml", "<vaqplugins/>"}},
         {L"UnZipFileThread: Folder " + android + L"camera cannot be looked at",
          L"UnZipFileThread: CopyDirectory failed", L"UnZipFileThread: PathFrom " + unpackCamera,
          L"UnZipFileThread: PathTo " + android + L"camera"}},
        {"a folder of the tool where the program folder has a file", false, L"Tools", PackageCategory::Tools, M(),
         {{"Tools/a.dll", "new a"}, {"Tools/sub/x.dll", "new x"}, {"Tools/z.dll", "new z"}},
         {L"UnZipFileThread: CopyDirectory failed", L"UnZipFileThread: PathFrom " + unpackTools,
          L"UnZipFileThread: PathTo " + M()}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramTree();
        // Every case writes both the installed camera plug-in and the program folder's files, so
        // each case also shows it left the other's untouched.
        Write(android + L"camera\\info.xml", "<vaqplugins/>");
        Write(android + L"camera\\libs\\camera.jar", "installed");
        Write(M() + L"a.dll", "old a");
        // sub is a file here, where the tool's archive has a folder of that name. a.dll and z.dll
        // sort before and after it.
        Write(M() + L"sub", "a file where the archive has a folder");
        Write(M() + L"z.dll", "old z");
        const auto before = TreeSnapshot(P(), {L"Quorvane\\temp"});
        ServedArchive archive = ServeArchive(UniquePrefix(), "package.zip", c.entries);

        EngineUnderTest e;
        AddOffered(e, c.name, c.category, PackageState::UpdateAvailable, c.installPath, archive);
        // The patch exists only for the first case. Resetting the pointer removes it right after
        // the job, before the snapshots.
        std::unique_ptr<ImportPatch> denied;
        if (c.unreadableFolder) {
            g_unreadable = android + L"camera";
            // Routes GetFileAttributesW from kernel32 through the hook. The ASSERT stops the case
            // if the patch did not take, and only then is the original stored for the hook.
            denied = std::make_unique<ImportPatch>("kernel32.dll", "GetFileAttributesW",
                                                   reinterpret_cast<void*>(&AttributesDeniedFor));
            ASSERT_TRUE(denied->Installed());
            g_getAttributes = reinterpret_cast<decltype(&GetFileAttributesW)>(denied->Original());
        }
        e.InstallSelectedOnUiThread();
        e.WaitIdle();
        denied.reset();

        // Both cases share the head and tail of the log, and only the middle comes from the case.
        // The camera's log has no rename although camera is installed: the folder check ends the
        // job first.
        std::vector<std::wstring> expected = {L"UnZipFileThread: MD5 Authentication success",
                                              L"UnZipFileThread: Unzip success"};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        expected.insert(expected.end(), {L"nCount : 1", L"UnZipFileThread: DeleteDirectory success"});
        EXPECT_EQ(LogLines(e.Log().Text(), {L"UnZipFileThread: ", L"nCount"}), expected);
        // Camera is intact, a.dll and z.dll keep their old bytes, and sub is still a file.
        EXPECT_EQ(TreeSnapshot(P(), {L"Quorvane\\temp"}), before);
        EXPECT_EQ(FolderEntries(M() + L"temp"), std::vector<std::wstring>());
        EXPECT_EQ(e.Records().at(0).state, PackageState::UpdateAvailable);
        EXPECT_EQ(e.Window().Shown().status, L"更新失败");
    }
}

} // namespace
