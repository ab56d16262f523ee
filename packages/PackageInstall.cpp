// The package install job: the archive's MD5 against the catalogue's checksum,
// the unzip into the temp folder, then per category the installed folder set
// aside, the new content copied in, and the old content dropped or put back.
#include "packages/PackagesUpdater.h"

#include "manager_app/QuorvaneApp.h"
#include "packages/DebugLog.h"
#include "packages/FileMd5.h"
#include "packages/FolderOperations.h"
#include "packages/Folders.h"
#include "packages/LocalScan.h"
#include "packages/PackageList.h"
#include "packages/PackagePaths.h"
#include "packages/TextConversion.h"
#include "packages/Unzipper.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

namespace {

void Log(const wchar_t* line)
{
    DebugLog(theApp.m_hConsole, line);
}

void LogPaths(const std::wstring& from, const std::wstring& to)
{
    DebugLog(theApp.m_hConsole, L"UnZipFileThread: PathFrom %s\n", from.c_str());
    DebugLog(theApp.m_hConsole, L"UnZipFileThread: PathTo %s\n", to.c_str());
}

// The upper-case MD5 of a package's archive, or empty when it cannot be read.
std::wstring UpperCaseMd5(const std::wstring& name)
{
    std::string path;
    if (!AnsiArchivePath(name, &path))
        return std::wstring();
    std::unique_ptr<char[]> md5 = GetFileMd5(path.c_str());
    if (!md5)
        return std::wstring();
    std::wstring wide = AnsiToWide(md5.get(), std::strlen(md5.get()));
    for (wchar_t& c : wide) {
        if (c >= L'a' && c <= L'f')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return wide;
}

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

// The outermost of the folders above `path` (and `path` itself) that are known
// not to exist yet, or empty when none is.
std::wstring OutermostMissingFolder(const std::wstring& path)
{
    std::wstring missing;
    std::wstring folder = WithoutTrailingBackslash(path);
    while (!folder.empty() && PathAbsent(folder)) {
        missing = folder;
        size_t slash = folder.rfind(L'\\');
        if (slash == std::wstring::npos)
            break;
        folder.resize(slash);
    }
    return missing;
}

const wchar_t kFolderNotLookedAt[] = L"UnZipFileThread: Folder %s cannot be looked at\n";

// Logs why the folder at a package's path is not replaced; always false.
bool Refuse(const wchar_t* format, const std::wstring& folder, const std::wstring& detail = std::wstring())
{
    DebugLog(theApp.m_hConsole, format, folder.c_str(), detail.c_str());
    return false;
}

// Whether `held`, the name of the package that `folder` holds, is `name`;
// when not, the log says which one it holds.
bool HoldsName(const std::wstring& folder, const std::wstring& held, const std::wstring& name,
               const wchar_t* otherFormat)
{
    return held == name || Refuse(otherFormat, folder, held);
}

// Whether the folder that exists at a package's path is that package's own,
// which its install may replace. A folder that is not is left alone, and the
// log says why.
bool IsOwnFolder(const std::wstring& folder, const std::wstring& name, OwnFolderRule rule)
{
    switch (rule) {
    case OwnFolderRule::Any:
        return true;
    case OwnFolderRule::StoredName: {
        // The file system finds a folder by other letter case and by its short
        // name too, so a plug-in's path may reach another plug-in's folder
        // ("CAMERA" reaches "camera", "CAME~IYE" reaches "camerapro"). Only a
        // folder stored under exactly the plug-in's name is its own.
        std::wstring stored;
        if (!StoredName(folder, &stored))
            return Refuse(kFolderNotLookedAt, folder);
        return HoldsName(folder, stored, name, L"UnZipFileThread: Folder %s is stored as %s\n");
    }
    case OwnFolderRule::TemplateName: {
        // A folder without a description holds no template. One whose
        // description names another template, or cannot be read, or cannot
        // even be looked at, may hold another package: it is not this one's.
        const std::wstring description = JoinPath(folder, L"template.xml");
        switch (QueryPath(description)) {
        case PathState::Absent:
            return true;
        case PathState::Present: {
            std::wstring named;
            if (!ReadTemplateName(description, &named))
                return Refuse(L"UnZipFileThread: Folder %s holds a template.xml that names no template\n", folder);
            return HoldsName(folder, named, name, L"UnZipFileThread: Folder %s holds the template %s\n");
        }
        case PathState::Unknown:
            break;
        }
        return Refuse(kFolderNotLookedAt, folder);
    }
    }
    return false;
}

struct InstallRecord {
    std::wstring name, url, checksum, installPath, templateFolder;
    PackageCategory category;
};

} // namespace

// One install job's hold on the engine's bookkeeping. At its end it lets the
// next download to this archive path go ahead (it is done with the archive and
// the unpack folder) and takes the package out of the work in progress, whichever
// way the job ends. A failed install leaves the work in progress early, so that
// the recount counts it again; the package may then be queued anew while this
// job still rolls back, and that new queueing must stay in the batch.
struct CPackagesUpdater::InstallJob {
    CPackagesUpdater& engine;
    CPackages* package;
    std::wstring name;
    // A template's folder, which its record keeps once it is installed there.
    std::wstring templateFolder;
    bool left = false;

    InstallJob(CPackagesUpdater& owner, CPackages* record, std::wstring packageName)
        : engine(owner), package(record), name(std::move(packageName))
    {
    }
    InstallJob(const InstallJob&) = delete;
    InstallJob& operator=(const InstallJob&) = delete;
    ~InstallJob()
    {
        engine.m_archiveClaims.Release(ArchivePath(name));
        LeaveBatch(false);
    }
    void LeaveBatch(bool failed)
    {
        if (left)
            return;
        left = true;
        engine.LeaveBatch(package, failed);
    }
};

void CPackagesUpdater::UnZipFileThread(CPackages* package)
{
    InstallRecord record;
    {
        CPackageList::Lock hold(Dialog->Packages());
        record.name = package->GetName();
        record.url = package->GetUrl();
        record.checksum = package->GetChecksum();
        record.installPath = package->GetInstallPath();
        record.templateFolder = package->m_templateFolder;
        record.category = package->m_category;
    }
    DebugLog(theApp.m_hConsole, L"UnZipFileThread %s: %s\n", record.name.c_str(), record.url.c_str());
    InstallJob job(*this, package, record.name);

    // Even while the program ends, an install runs to its end: its archive is
    // complete (a transfer cut short queues no install), and the work is local
    // and bounded. Dropping it would lose a download the window reported.

    // A name that is no single file name is never used for a path: it fails as
    // an archive that is not there, and no file is touched.
    const bool usableName = IsUsableFileName(record.name);
    const std::wstring archive = ArchivePath(record.name);
    const std::wstring local = usableName ? UpperCaseMd5(record.name) : std::wstring();
    // An archive that cannot be read never matches, not even an empty checksum.
    if (local.empty() || local != record.checksum) {
        Log(L"UnZipFileThread: MD5 Authentication failed\n");
        DebugLog(theApp.m_hConsole, L"UnZipFileThread: Local MD5 %s\n", local.c_str());
        DebugLog(theApp.m_hConsole, L"UnZipFileThread: Server MD5 %s\n", record.checksum.c_str());
        FailInstall(job);
        if (usableName)
            DeleteFileW(archive.c_str());
        return;
    }
    Log(L"UnZipFileThread: MD5 Authentication success\n");

    // Unpacked into a folder of its own, emptied first, so that neither files of
    // an earlier failed unzip nor anything outside the package's top folder can
    // reach the install, and all of it can be removed afterwards.
    const std::wstring unzipFolder = UnzipFolder(record.name);
    bool clean = PathAbsent(unzipFolder) || DeleteDirectory(unzipFolder);
    if (!clean || !CUnzipper::Unzip(archive, unzipFolder, false)) {
        Log(L"UnZipFileThread: Unzip failed\n");
        LogPaths(archive, unzipFolder);
        FailInstall(job);
        if (!PathAbsent(unzipFolder))
            DeleteDirectory(unzipFolder);
        DeleteFileW(archive.c_str());
        return;
    }
    Log(L"UnZipFileThread: Unzip success\n");

    const std::wstring unpackFolder = JoinPath(unzipFolder, record.name);
    switch (record.category) {
    case PackageCategory::Tools:
        InstallTool(job, unpackFolder, record.installPath, ReplacedFilesFolder(record.name));
        break;
    case PackageCategory::PageTemplates:
    case PackageCategory::ControlTemplates:
    case PackageCategory::QelTemplates: {
        // The archive carries the whole category folder.
        const std::wstring folder = WithoutTrailingBackslash(record.installPath);
        InstallFolder(job, unpackFolder, folder, folder + L"_bak", OwnFolderRule::Any);
        break;
    }
    case PackageCategory::ProjectTemplate:
    case PackageCategory::InterfaceTemplate: {
        // A template is known by the name in its template.xml, not by its
        // folder's: an installed one is updated in the folder its record
        // keeps, whatever that folder is called, as long as it still holds
        // that template. One the scan did not find may have been put in place
        // since: the first folder that holds it, whose template.xml the lookup
        // has just read; else it is new, and goes into a folder named after it.
        std::wstring folder = record.templateFolder;
        OwnFolderRule rule = OwnFolderRule::TemplateName;
        if (folder.empty()) {
            folder = FindTemplateFolder(record.installPath, record.name);
            if (!folder.empty())
                rule = OwnFolderRule::Any;
            else
                folder = record.installPath + record.name;
        }
        job.templateFolder = folder;
        InstallFolder(job, unpackFolder, folder, folder + L"_bak", rule);
        break;
    }
    default: {
        const std::wstring folder = record.installPath + record.name;
        InstallFolder(job, unpackFolder, folder, folder + L"_bak", OwnFolderRule::StoredName);
        break;
    }
    }

    if (DeleteDirectory(unzipFolder)) {
        Log(L"UnZipFileThread: DeleteDirectory success\n");
    } else {
        Log(L"UnZipFileThread: DeleteDirectory failed\n");
        DebugLog(theApp.m_hConsole, L"UnZipFileThread: Path %s\n", unzipFolder.c_str());
    }
    Dialog->RefreshPackageRow(package);
    DeleteFileW(archive.c_str());
}

void CPackagesUpdater::InstallFolder(InstallJob& job, const std::wstring& unpackFolder,
                                     const std::wstring& packageFolder, const std::wstring& backupFolder,
                                     OwnFolderRule rule)
{
    // Whatever is at the package folder's place is set aside and put back on
    // failure. A package whose folder does not exist yet has nothing to set
    // aside: it is copied in, and what the failed copy made is removed again.
    // A folder that cannot be looked at may exist all the same: it is neither
    // set aside nor taken as absent, and nothing is touched. Nor is a folder
    // that holds another package.
    switch (QueryPath(packageFolder)) {
    case PathState::Absent:
        InstallWithoutBackup(job, unpackFolder, packageFolder);
        return;
    case PathState::Present:
        if (IsOwnFolder(packageFolder, job.name, rule)) {
            InstallWithBackup(job, unpackFolder, packageFolder, backupFolder);
            return;
        }
        break;
    case PathState::Unknown:
        Refuse(kFolderNotLookedAt, packageFolder);
        break;
    }
    FailCopy(job, unpackFolder, packageFolder);
}

void CPackagesUpdater::InstallWithBackup(InstallJob& job, const std::wstring& unpackFolder,
                                         const std::wstring& packageFolder, const std::wstring& backupName)
{
    // A folder that already has the backup's name is never touched: it may be
    // the only good copy of the package, left by an install whose rollback
    // failed, or another package of that name. The content is set aside under
    // the next free name instead, so that nothing left over blocks the install.
    const std::wstring backupFolder = UnusedPath(backupName);
    if (backupFolder.empty() || !RenameDirectory(packageFolder, backupFolder)) {
        Log(L"UnZipFileThread: RenameDirectory failed\n");
        LogPaths(packageFolder, backupFolder.empty() ? backupName : backupFolder);
        FailInstall(job);
        return;
    }
    Log(L"UnZipFileThread: RenameDirectory success\n");
    if (CopyPackageFolder(unpackFolder, packageFolder)) {
        Log(L"UnZipFileThread: CopyDirectory success\n");
        // Not looked at: a backup that stays beside the whole new folder
        // stands in no later install's way.
        DeleteDirectory(backupFolder);
        MarkInstalled(job);
        return;
    }
    FailCopy(job, unpackFolder, packageFolder);
    RollBack(packageFolder, backupFolder);
}

void CPackagesUpdater::RollBack(const std::wstring& packageFolder, const std::wstring& backupFolder)
{
    // Until it is back in place the backup is the only good copy of the
    // package: it is renamed back only once the package folder is gone (a
    // rename onto a folder may merge into it), and is never deleted. What the
    // failed copy left has no description file (CopyPackageFolder), so the
    // next start does not take it for the new version either way.
    if (!DeleteDirectory(packageFolder) && !PathAbsent(packageFolder)) {
        Log(L"UnZipFileThread: DeleteDirectory failed\n");
        DebugLog(theApp.m_hConsole, L"UnZipFileThread: Path %s\n", packageFolder.c_str());
    }
    if (!PathAbsent(packageFolder) || !RenameDirectory(backupFolder, packageFolder)) {
        Log(L"UnZipFileThread: RenameDirectory failed\n");
        LogPaths(backupFolder, packageFolder);
    }
}

void CPackagesUpdater::InstallWithoutBackup(InstallJob& job, const std::wstring& unpackFolder,
                                            const std::wstring& packageFolder)
{
    // The folders above the package folder may be missing too (no plug-in of
    // that kind installed yet); they are made, and removed again on failure.
    // Nothing else is ever removed: only what this install made.
    const std::wstring made = OutermostMissingFolder(packageFolder);
    size_t slash = packageFolder.rfind(L'\\');
    if (slash != std::wstring::npos)
        CreateDirectoryPath(packageFolder.substr(0, slash));
    if (CopyPackageFolder(unpackFolder, packageFolder)) {
        Log(L"UnZipFileThread: CopyDirectory success\n");
        MarkInstalled(job);
        return;
    }
    FailCopy(job, unpackFolder, packageFolder);
    if (!made.empty() && !DeleteDirectory(made) && !PathAbsent(made)) {
        Log(L"UnZipFileThread: DeleteDirectory failed\n");
        DebugLog(theApp.m_hConsole, L"UnZipFileThread: Path %s\n", made.c_str());
    }
}

void CPackagesUpdater::InstallTool(InstallJob& job, const std::wstring& unpackFolder, const std::wstring& toolFolder,
                                   const std::wstring& replacedName)
{
    // The tool is copied over the program folder, which has no backup folder of
    // its own: the files the copy overwrites are saved first and put back when
    // the copy fails, so the folder never holds a mix of old and new files. A
    // saved folder left by an earlier run may hold the only originals of its
    // files: it is kept as it is, and this install saves under the next free name.
    const std::wstring replacedFolder = UnusedPath(replacedName);
    CRestorableCopy copy(replacedFolder);
    if (!replacedFolder.empty() && copy.Copy(unpackFolder, toolFolder)) {
        Log(L"UnZipFileThread: CopyDirectory success\n");
        copy.Discard();
        MarkInstalled(job);
        return;
    }
    FailCopy(job, unpackFolder, toolFolder);
    if (copy.Restore()) {
        copy.Discard();
        return;
    }
    // The saved originals stay until someone puts them back: the saved folder
    // copied over the program folder does.
    Log(L"UnZipFileThread: Restore failed\n");
    LogPaths(replacedFolder, toolFolder);
}

void CPackagesUpdater::MarkInstalled(InstallJob& job)
{
    CPackageList::Lock hold(Dialog->Packages());
    job.package->SetUrl(std::wstring());
    job.package->m_state = PackageState::Installed;
    if (!job.templateFolder.empty())
        job.package->m_templateFolder = job.templateFolder;
}

void CPackagesUpdater::FailCopy(InstallJob& job, const std::wstring& from, const std::wstring& to)
{
    Log(L"UnZipFileThread: CopyDirectory failed\n");
    LogPaths(from, to);
    FailInstall(job);
}

void CPackagesUpdater::FailInstall(InstallJob& job)
{
    // Out of the work in progress first, so that the recount counts it: it
    // keeps its tick and its URL, and the install command would take it again.
    job.LeaveBatch(true);
    Dialog->SetStatusText(L"更新失败");
    RecountInstallButton();
}

void CPackagesUpdater::RecountInstallButton()
{
    int count = CountSelected();
    DebugLog(theApp.m_hConsole, L"nCount : %d\n", count);
    ShowInstallCount(count);
}

void CPackagesUpdater::ShowInstallCount(int count)
{
    if (count > 0) {
        wchar_t caption[64];
        swprintf(caption, 64, L"安装%d个更新", count);
        SetInstallButton(Dialog, caption, true);
    } else {
        SetInstallButton(Dialog, L"安装更新", false);
    }
}
