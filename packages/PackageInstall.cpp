// The package install job: the archive's MD5 against the catalogue's checksum,
// the unzip into the temp folder, then per category the installed folder set
// aside, the new content copied in, and the old content dropped or put back.
#include "packages/PackagesUpdater.h"

#include "manager_app/QuorvaneApp.h"
#include "packages/DebugLog.h"
#include "packages/FileMd5.h"
#include "packages/FolderOperations.h"
#include "packages/Folders.h"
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

// The upper-case MD5 of a file, or empty when it cannot be read.
std::wstring UpperCaseMd5(const std::wstring& path)
{
    std::unique_ptr<char[]> md5 = GetFileMd5(WideToAnsi(path).c_str());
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

// The outermost of the folders above `path` (and `path` itself) that do not
// exist yet, or empty when they all exist.
std::wstring OutermostMissingFolder(const std::wstring& path)
{
    std::wstring missing;
    std::wstring folder = WithoutTrailingBackslash(path);
    while (!folder.empty() && GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        missing = folder;
        size_t slash = folder.rfind(L'\\');
        if (slash == std::wstring::npos)
            break;
        folder.resize(slash);
    }
    return missing;
}

struct InstallRecord {
    std::wstring name, url, checksum, installPath;
    PackageCategory category;
};

} // namespace

void CPackagesUpdater::UnZipFileThread(CPackages* package)
{
    InstallRecord record;
    {
        CPackageList::Lock hold(Dialog->Packages());
        record.name = package->GetName();
        record.url = package->GetUrl();
        record.checksum = package->GetChecksum();
        record.installPath = package->GetInstallPath();
        record.category = package->m_category;
    }
    DebugLog(theApp.m_hConsole, L"UnZipFileThread %s: %s\n", record.name.c_str(), record.url.c_str());

    // Lets the next download of this name go ahead once this job is done with
    // the archive and the unpack folder, whichever way it ends.
    struct ClaimRelease {
        CArchiveClaims& claims;
        const std::wstring& name;
        ~ClaimRelease() { claims.Release(name); }
    } release{m_archiveClaims, record.name};

    // The program is ending: an install that has not begun leaves the package
    // as it is; its archive goes.
    if (IsStopping()) {
        if (IsUsableFileName(record.name))
            DeleteFileW(ArchivePath(record.name).c_str());
        return;
    }

    // A name that is no single file name is never used for a path: it fails as
    // an archive that is not there, and no file is touched.
    const bool usableName = IsUsableFileName(record.name);
    const std::wstring archive = ArchivePath(record.name);
    const std::wstring local = usableName ? UpperCaseMd5(archive) : std::wstring();
    // An archive that cannot be read never matches, not even an empty checksum.
    if (local.empty() || local != record.checksum) {
        Log(L"UnZipFileThread: MD5 Authentication failed\n");
        DebugLog(theApp.m_hConsole, L"UnZipFileThread: Local MD5 %s\n", local.c_str());
        DebugLog(theApp.m_hConsole, L"UnZipFileThread: Server MD5 %s\n", record.checksum.c_str());
        ShowInstallFailed();
        RecountInstallButton();
        if (usableName)
            DeleteFileW(archive.c_str());
        return;
    }
    Log(L"UnZipFileThread: MD5 Authentication success\n");

    // Unpacked into a folder of its own, emptied first, so that neither files of
    // an earlier failed unzip nor anything outside the package's top folder can
    // reach the install, and all of it can be removed afterwards.
    const std::wstring unzipFolder = UnzipFolder(record.name);
    bool clean = GetFileAttributesW(unzipFolder.c_str()) == INVALID_FILE_ATTRIBUTES || DeleteDirectory(unzipFolder);
    if (!clean || !CUnzipper::Unzip(archive, unzipFolder, false)) {
        Log(L"UnZipFileThread: Unzip failed\n");
        LogPaths(archive, unzipFolder);
        ShowInstallFailed();
        RecountInstallButton();
        if (GetFileAttributesW(unzipFolder.c_str()) != INVALID_FILE_ATTRIBUTES)
            DeleteDirectory(unzipFolder);
        DeleteFileW(archive.c_str());
        return;
    }
    Log(L"UnZipFileThread: Unzip success\n");

    const std::wstring unpackFolder = JoinPath(unzipFolder, record.name);
    switch (record.category) {
    case PackageCategory::Tools:
        InstallTool(package, unpackFolder, record.installPath, ReplacedFilesFolder(record.name));
        break;
    case PackageCategory::PageTemplates:
    case PackageCategory::ControlTemplates:
    case PackageCategory::QelTemplates: {
        // The archive carries the whole category folder.
        const std::wstring folder = WithoutTrailingBackslash(record.installPath);
        InstallFolder(package, unpackFolder, folder, folder + L"_bak");
        break;
    }
    default: {
        const std::wstring folder = record.installPath + record.name;
        InstallFolder(package, unpackFolder, folder, folder + L"_bak");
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

void CPackagesUpdater::InstallFolder(CPackages* package, const std::wstring& unpackFolder,
                                     const std::wstring& packageFolder, const std::wstring& backupFolder)
{
    // Whatever is in the package folder is set aside and put back on failure. A
    // package whose folder does not exist yet has nothing to set aside: it is
    // copied in, and what the failed copy made is removed again.
    if (IsFolder(packageFolder))
        InstallWithBackup(package, unpackFolder, packageFolder, backupFolder);
    else
        InstallWithoutBackup(package, unpackFolder, packageFolder, backupFolder);
}

void CPackagesUpdater::InstallWithBackup(CPackages* package, const std::wstring& unpackFolder,
                                         const std::wstring& packageFolder, const std::wstring& backupFolder)
{
    if (!RenameDirectory(packageFolder, backupFolder)) {
        Log(L"UnZipFileThread: RenameDirectory failed\n");
        LogPaths(packageFolder, backupFolder);
        ShowInstallFailed();
        return;
    }
    Log(L"UnZipFileThread: RenameDirectory success\n");
    if (CopyDirectory(unpackFolder, packageFolder)) {
        Log(L"UnZipFileThread: CopyDirectory success\n");
        DeleteDirectory(backupFolder);
        MarkInstalled(package);
        return;
    }
    Log(L"UnZipFileThread: CopyDirectory failed\n");
    LogPaths(unpackFolder, packageFolder);
    ShowInstallFailed();
    DeleteDirectory(packageFolder);
    RenameDirectory(backupFolder, packageFolder);
}

void CPackagesUpdater::InstallWithoutBackup(CPackages* package, const std::wstring& unpackFolder,
                                            const std::wstring& packageFolder, const std::wstring& backupFolder)
{
    // The folders above the package folder may be missing too (no plug-in of
    // that kind installed yet); they are made, and removed again on failure.
    const std::wstring missing = OutermostMissingFolder(packageFolder);
    size_t slash = packageFolder.rfind(L'\\');
    if (slash != std::wstring::npos)
        CreateDirectoryPath(packageFolder.substr(0, slash));
    if (CopyDirectory(unpackFolder, packageFolder)) {
        Log(L"UnZipFileThread: CopyDirectory success\n");
        DeleteDirectory(backupFolder);
        MarkInstalled(package);
        return;
    }
    Log(L"UnZipFileThread: CopyDirectory failed\n");
    LogPaths(unpackFolder, packageFolder);
    ShowInstallFailed();
    DeleteDirectory(missing.empty() ? packageFolder : missing);
}

void CPackagesUpdater::InstallTool(CPackages* package, const std::wstring& unpackFolder, const std::wstring& toolFolder,
                                   const std::wstring& replacedFolder)
{
    // The tool is copied over the program folder, which has no backup folder of
    // its own: the files the copy overwrites are saved first and put back when
    // the copy fails, so the folder never holds a mix of old and new files.
    if (GetFileAttributesW(replacedFolder.c_str()) != INVALID_FILE_ATTRIBUTES)
        DeleteDirectory(replacedFolder);
    CRestorableCopy copy(replacedFolder);
    if (copy.Copy(unpackFolder, toolFolder)) {
        Log(L"UnZipFileThread: CopyDirectory success\n");
        copy.Discard();
        MarkInstalled(package);
        return;
    }
    Log(L"UnZipFileThread: CopyDirectory failed\n");
    LogPaths(unpackFolder, toolFolder);
    ShowInstallFailed();
    copy.Restore();
    copy.Discard();
}

void CPackagesUpdater::MarkInstalled(CPackages* package)
{
    CPackageList::Lock hold(Dialog->Packages());
    package->SetUrl(std::wstring());
    package->m_state = PackageState::Installed;
}

void CPackagesUpdater::ShowInstallFailed()
{
    Dialog->SetStatusText(L"更新失败");
}

void CPackagesUpdater::RecountInstallButton()
{
    int count = CountSelected();
    DebugLog(theApp.m_hConsole, L"nCount : %d\n", count);
    if (count > 0) {
        wchar_t caption[64];
        swprintf(caption, 64, L"安装%d个更新", count);
        SetInstallButton(Dialog, caption, true);
    } else {
        SetInstallButton(Dialog, L"安装更新", false);
    }
}
