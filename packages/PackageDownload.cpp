// The package download job: one package's archive from its URL into the temp
// folder, the progress bar following the transfer, then its install job queued
// on the install queue, whether or not the transfer succeeded.

// Before any header that brings in curl.h: the progress callback is libcurl's
// older kind (CURLOPT_PROGRESSFUNCTION).
#define CURL_DISABLE_DEPRECATION
#include "packages/PackagesUpdater.h"

#include "jobs/AsyncCall.h"
#include "manager_app/QuorvaneApp.h"
#include "packages/DebugLog.h"
#include "packages/Folders.h"
#include "packages/MadeNames.h"
#include "packages/PackageList.h"
#include "packages/PackagePaths.h"
#include "packages/TextConversion.h"
#include "packages/TransferBounds.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

namespace {

// The package's archive at `path` (`ansiPath` is its exact ANSI form),
// opened for writing and emptied, as the C runtime's "wb" does, but only once
// the file opened is known to carry the archive's own name: where the file
// system cuts a long name short, or finds a file by its short name, the path
// may reach another package's archive, which must be neither emptied nor
// removed. Letter case does not matter: archives of names in other letter case
// are one archive, which the claims keep to one package at a time. A file this
// made under another name is removed again. Null when the archive cannot be
// had.
FILE* OpenArchiveForWriting(const std::wstring& path, const std::string& ansiPath)
{
    const std::wstring fileName = path.substr(path.rfind(L'\\') + 1);
    HANDLE file = CreateFileA(ansiPath.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    if (!OpenPathEndsWith(file, fileName)) {
        if (made)
            RemoveWhenClosed(file);
        CloseHandle(file);
        return nullptr;
    }
    if (!SetEndOfFile(file)) {
        CloseHandle(file);
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = _fdopen(descriptor, "wb");
    if (stream == nullptr)
        _close(descriptor);
    return stream;
}

// What a package download's progress callback reports to: the window, and the
// last position sent, so that a position goes to the window only when it changes.
struct DownloadProgress {
    IUpdateWindow* dialog;
    int lastPosition;
    TransferWatch watch;
};

// libcurl's progress callback of a package download; clientp is a
// DownloadProgress. 0, or 1 to abort when its watch ends the transfer.
int OnDownloadProgress(void* clientp, double dltotal, double dlnow, double ultotal, double ulnow)
{
    DownloadProgress* progress = static_cast<DownloadProgress*>(clientp);
    if (progress->watch.Ends(static_cast<long long>(dlnow)))
        return 1;
    // While the total is unknown (or the body has no length) the bar stays at 0.
    int position = dltotal > 0 ? static_cast<int>(dlnow * 100.0 / dltotal) : 0;
    // libcurl calls back many times a second; the window hears only of changes.
    if (position != progress->lastPosition) {
        progress->lastPosition = position;
        progress->dialog->SetProgressPos(position);
    }
    return 0;
}

} // namespace

void CPackagesUpdater::DownLoadFileThread(CPackages* package)
{
    if (IsStopping()) {
        EndBatchDownload(package);
        LeaveBatch(package, false);
        return;
    }
    std::wstring name;
    std::wstring url;
    {
        CPackageList::Lock hold(Dialog->Packages());
        name = package->GetName();
        url = package->GetUrl();
    }
    DebugLog(theApp.m_hConsole, L"DownLoadFileThread %s: %s\n", name.c_str(), url.c_str());

    // Released by this package's install job, once it is done with the archive
    // and the unpack folder.
    const std::wstring archivePath = ArchivePath(name);
    m_archiveClaims.Acquire(archivePath);

    bool cut = false;
    bool transferred = false;
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* curl = curl_easy_init();
    if (curl) {
        CreateDirectoryPath(TempFolder());
        FILE* archive = nullptr;
        std::string ansiArchive;
        if (IsUsableFileName(name) && AnsiArchivePath(name, &ansiArchive))
            archive = OpenArchiveForWriting(archivePath, ansiArchive);

        CTransferBounds bounds(curl, m_transferLimits, m_transferLimits.maxFileBytes);
        DownloadProgress progress = {Dialog, -1, {&m_stopping, &bounds}};
        BoundedFile sink = {archive, &bounds};
        const std::string ansiUrl = WideToAnsi(url);
        curl_easy_setopt(curl, CURLOPT_URL, ansiUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBoundedFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_PROGRESSFUNCTION, OnDownloadProgress);
        curl_easy_setopt(curl, CURLOPT_PROGRESSDATA, &progress);
        // Each socket read costs a fixed price on Windows (and far more under
        // Wine): libcurl's 16 KiB default caps a package download near 50 MB/s
        // on loopback, its largest buffer lets it run at what the disk takes.
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(CURL_MAX_READ_SIZE));

        Dialog->SetStatusText(L"正在更新" + name + L"...");

        if (archive) {
            CURLcode result = bounds.Perform();
            cut = result == CURLE_ABORTED_BY_CALLBACK && IsStopping();
            if (result != CURLE_OK) {
                const std::wstring error = AnsiToWide(std::string(curl_easy_strerror(result)));
                DebugLog(theApp.m_hConsole, L"curl_easy_perform() failed: %s\n", error.c_str());
            }
            transferred = std::fclose(archive) == 0 && result == CURLE_OK;
            // Nothing of a failed transfer is kept: its install finds no archive.
            if (!transferred)
                DeleteFileW(archivePath.c_str());
        }
        curl_easy_cleanup(curl);
    }
    curl_global_cleanup();

    // Cut short at close: no install. A transfer that ended by itself, even
    // while the program ends, goes on to its install.
    if (cut) {
        m_archiveClaims.Release(archivePath);
        EndBatchDownload(package);
        LeaveBatch(package, false);
        return;
    }
    // A download that brought no archive has failed, whether its transfer
    // failed or never began: the end of the downloads must know it before the
    // install shows it.
    if (!transferred)
        NoteFailedTransfer(package);

    // The window shows the end of the downloads when the batch's last one
    // has ended, even while other jobs of the download queue (a newer
    // Quorvane's download, say) wait or run, and before the last install is
    // queued, so that an install that fails at once always shows its
    // "更新失败" after it and is never overwritten by it.
    if (EndBatchDownload(package))
        ShowEndOfDownloads();

    new async::CAsyncCall(&InstallQueue, this, &CPackagesUpdater::UnZipFileThread, package);
}

void CPackagesUpdater::ShowEndOfDownloads()
{
    Dialog->EnableInstallAndCancel();
    // "更新成功" only when no package of the batch failed. An install may fail
    // on the other worker while this runs: its failure is noted before it is
    // shown, so a failure noted after the first look is seen by the second,
    // and one noted after that is shown by its own job after this.
    if (!BatchHasFailed()) {
        Dialog->SetStatusText(L"更新成功");
        ShowInstallCount(CountSelected());
        if (!BatchHasFailed())
            return;
    }
    Dialog->SetStatusText(L"更新失败");
    // The failed packages keep their ticks and URLs and count again; those
    // still on their way do not.
    ShowInstallCount(CountSelected());
}
