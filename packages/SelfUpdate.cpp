// Quorvane's self-update: Pivotine written out of the resources at every start,
// the newer Quorvane that the catalogue offers downloaded into the temp folder,
// and at close Pivotine started to copy it over the installed Quorvane.exe,
// when the download's MD5 matches the catalogue's checksum.
#include "packages/PackagesUpdater.h"

#include "jobs/AsyncCall.h"
#include "manager_app/QuorvaneApp.h"
#include "packages/DebugLog.h"
#include "packages/FileMd5.h"
#include "packages/FileOwners.h"
#include "packages/Folders.h"
#include "packages/PackageList.h"
#include "packages/PackagePaths.h"
#include "packages/TextConversion.h"
#include "packages/TransferBounds.h"
#include "platform/mfc/CodePageText.h"

#include <windows.h>
#include <shellapi.h>

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

namespace {

// Pivotine.exe in Quorvane's resources: type "BIN" (names of resource types
// match without regard to case), id 135, Chinese (PRC).
const wchar_t kCopyHelperType[] = L"Bin";
const int kCopyHelperId = 135;

} // namespace

void CPackagesUpdater::DownloadUpdater()
{
    std::vector<CPackages*> updaters;
    {
        CPackageList& packages = Dialog->Packages();
        CPackageList::Lock hold(packages);
        for (CPackages* record : packages.Items()) {
            if (record->m_category == PackageCategory::Updater && !record->m_url.empty())
                updaters.push_back(record);
        }
    }
    for (CPackages* record : updaters)
        new async::CAsyncCall(&DownloadQueue, this, &CPackagesUpdater::UpdateThread, record);
}

void CPackagesUpdater::UpdateThread(CPackages* package)
{
    if (IsStopping())
        return;
    std::wstring name;
    std::wstring url;
    {
        CPackageList::Lock hold(Dialog->Packages());
        name = package->GetName();
        url = package->GetUrl();
    }
    DebugLog(theApp.m_hConsole, L"UpdateThread %s: %s\n", name.c_str(), url.c_str());

    // Written through the exact ANSI form of its path, the file that
    // LaunchSelfUpdate hashes at close: a best-fit look-alike ("a" for "ª" in
    // the program folder's path) would be another file, perhaps another
    // program's. A path that has no such form is not downloaded at all.
    const std::wstring path = TempFolder() + name + L".exe";
    std::string ansiPath;
    if (IsUsableFileName(name) && !ToCodePageExactly(CP_ACP, path, &ansiPath)) {
        DebugLog(theApp.m_hConsole, L"UpdateThread: Path %s does not fit the ANSI code page, not downloaded\n",
                 path.c_str());
        return;
    }

    curl_global_init(CURL_GLOBAL_ALL);
    CURL* curl = curl_easy_init();
    if (!curl) {
        curl_global_cleanup();
        return;
    }
    CreateDirectoryPath(TempFolder());
    // The body of a 2xx reply is stored, within the size limit; the MD5 at
    // close decides. A name that is no single file name has no path at all.
    FILE* file = ansiPath.empty() ? nullptr : std::fopen(ansiPath.c_str(), "wb");
    if (file) {
        CTransferBounds bounds(curl, m_transferLimits, m_transferLimits.maxFileBytes);
        BoundedFile sink = {file, &bounds};
        TransferWatch watch = {&m_stopping, &bounds};
        const std::string ansiUrl = WideToAnsi(url);
        curl_easy_setopt(curl, CURLOPT_URL, ansiUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBoundedFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        // So that the end of the program can cut the transfer short, and the
        // floor end one too slow.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenStopping);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
        CURLcode result = bounds.Perform();
        if (result != CURLE_OK) {
            const std::wstring error = AnsiToWide(std::string(curl_easy_strerror(result)));
            DebugLog(theApp.m_hConsole, L"curl_easy_perform() failed: %s\n", error.c_str());
        }
        // A failed transfer, cut short at close or not, leaves no file: what it
        // wrote is no program.
        const bool transferred = std::fclose(file) == 0 && result == CURLE_OK;
        if (!transferred)
            DeleteFileW(path.c_str());
    }
    curl_easy_cleanup(curl);
    curl_global_cleanup();
}

void CPackagesUpdater::ExtractCopyHelper()
{
    const std::wstring resourceName = L"#" + std::to_wstring(kCopyHelperId);
    const void* bytes = nullptr;
    DWORD size = 0;
    if (HRSRC resource = FindResourceW(GetModuleHandleW(nullptr), resourceName.c_str(), kCopyHelperType)) {
        if (HGLOBAL loaded = LoadResource(GetModuleHandleW(nullptr), resource)) {
            bytes = LockResource(loaded);
            size = bytes ? SizeofResource(GetModuleHandleW(nullptr), resource) : 0;
        }
    }

    const std::wstring path = GetModuleDir() + L"temp" + L"\\" + L"Pivotine.exe";
    // A file that cannot be written is passed over silently: the start goes on,
    // and at close there is simply no copy helper to start.
    FileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        return;
    Sleep(100);
    DWORD written = 0;
    if (size > 0)
        WriteFile(file.Get(), bytes, size, &written, nullptr);
}

void CPackagesUpdater::LaunchSelfUpdate()
{
    const std::wstring helper = GetModuleDir() + L"temp\\Pivotine.exe";
    const std::wstring downloaded = GetModuleDir() + L"temp\\Quorvane.exe";
    const std::wstring installed = GetModuleDir() + L"Quorvane.exe";

    if (GetFileAttributesW(helper.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    std::wstring checksum;
    {
        CPackageList::Lock hold(Dialog->Packages());
        if (UpdaterPackage == nullptr)
            return;
        checksum = UpdaterPackage->GetChecksum();
    }
    // The file hashed must be the very file Pivotine copies: a path that the
    // ANSI code page cannot hold exactly could name another one.
    std::string ansiDownloaded;
    if (!ToCodePageExactly(CP_ACP, downloaded, &ansiDownloaded)) {
        DebugLog(theApp.m_hConsole, L"LaunchSelfUpdate: Path %s does not fit the ANSI code page, not updated\n",
                 downloaded.c_str());
        return;
    }
    std::unique_ptr<char[]> md5 = GetFileMd5(ansiDownloaded.c_str());
    if (!md5)
        return;
    std::wstring local = AnsiToWide(md5.get(), std::strlen(md5.get()));
    _wcsupr(&local[0]);
    if (local != checksum) {
        DebugLog(theApp.m_hConsole, L"LaunchSelfUpdate: MD5 Authentication failed\n");
        DebugLog(theApp.m_hConsole, L"LaunchSelfUpdate: Local MD5 %s\n", local.c_str());
        DebugLog(theApp.m_hConsole, L"LaunchSelfUpdate: Server MD5 %s\n", checksum.c_str());
        // A download that fails its check is no program to keep.
        DeleteFileW(downloaded.c_str());
        return;
    }

    std::wstring parameters = L"\"" + downloaded + L"\" \"" + installed + L"\"";
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = nullptr;
    info.lpFile = helper.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOW;
    // The process ends right after; its handle goes with it.
    ShellExecuteExW(&info);
}
