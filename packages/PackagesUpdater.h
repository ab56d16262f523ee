#pragma once
// The update engine: the two job queues on which all network and disk work of
// Quorvane runs, the catalogue fetch and merge, the package downloads and
// installs, and the self-update. It lives inside the main window and reaches it
// only through IUpdateWindow (UpdateWindow.h); the package list it shares with
// the window is the window's CPackageList (PackageList.h).
#include "jobs/JobScheduler.h"
#include "packages/ArchiveClaims.h"
#include "packages/Packages.h"
#include "packages/TransferLimits.h"
#include "packages/UpdateWindow.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TiXmlDocument;

// What makes an existing folder at a package's path that package's own.
enum class OwnFolderRule {
    // Known to be the package's own: a template set's category folder, which
    // holds nothing but the set, or a template's folder whose template.xml
    // was read just before and names it.
    Any,
    // A plug-in's folder: stored under exactly the plug-in's name.
    StoredName,
    // A template's folder: no template.xml, or one that names the template.
    TemplateName,
};

class CPackagesUpdater {
public:
    // The window holds the engine and outlives it. Every transfer of the
    // engine is bounded by `limits`: the program's own, or shorter in tests.
    explicit CPackagesUpdater(IUpdateWindow* dialog, const TransferLimits& limits = kTransferLimits);
    // Waits until both queues are idle (downloads first, since they queue the
    // installs), then destroys the install queue and the download queue. The
    // jobs call the window while they run, so the UI thread must not get here
    // while a job may still be running: see WaitUntilIdle.
    ~CPackagesUpdater();
    CPackagesUpdater(const CPackagesUpdater&) = delete;
    CPackagesUpdater& operator=(const CPackagesUpdater&) = delete;

    // --- called by the window, on the UI thread ---------------------------
    // Queues the catalogue fetch, creates the temp folder, writes Pivotine there.
    void Start();
    // Selected packages that have something to download and are not on their
    // way already: what InstallSelected would queue (also called by the jobs
    // after a failed install and at the end of the downloads).
    int CountSelected();
    // Queues one download per selected package with a URL, in list order,
    // but for those whose download or install is still under way.
    void InstallSelected();
    // At close: starts Pivotine when a newer Quorvane was downloaded and its MD5
    // matches the catalogue.
    void LaunchSelfUpdate();
    // Blocks until no job is queued or running on either queue. Call it from a
    // thread other than the UI thread (the jobs' window operations wait for the
    // UI thread), or from the UI thread only once it is known that no job runs.
    void WaitUntilIdle();

    // --- the end of the program, on the UI thread --------------------------
    // From now on no transfer is made: a download that has not started yet
    // ends at once, a transfer under way is cut short at its next progress
    // report (libcurl reports at least once a second) and its partial file
    // removed, with no install queued. Every install of a complete download,
    // running or still queued, goes on to its end: that is bounded local work,
    // and the window has already reported the download. Nothing that is cut
    // short or left out changes an installed package.
    void Stop();
    bool IsStopping() const { return m_stopping.load(); }
    // Waits until both queues are idle while handling this thread's messages,
    // which the jobs' window operations wait for: the UI thread's wait at close,
    // after Stop.
    void WaitUntilIdleDispatching();

    // --- the jobs and their parts -----------------------------------------
    // Catalogue fetch and check (download worker).
    void FetchXmlFile();
    void ValidateXML(const char* text);
    // Catalogue merge (download worker, inside the fetch).
    void ParseXML(const char* text);
    void ParseTools(TiXmlDocument& document);
    void ParseProject(TiXmlDocument& document);
    void ParsePage(TiXmlDocument& document);
    void ParseContorl(TiXmlDocument& document);
    void ParseQel(TiXmlDocument& document);
    void ParseInterface(TiXmlDocument& document);
    void ParseAndroidPlugins(TiXmlDocument& document);
    void ParseIosPlugins(TiXmlDocument& document);
    void ParseUpdater(TiXmlDocument& document);
    void ParsePackages(TiXmlDocument& document, const char* name);
    // Package download (download worker) and install (install worker).
    void DownLoadFileThread(CPackages* package);
    void UnZipFileThread(CPackages* package);
    // Self-update: queue the new Quorvane's download (download worker), the
    // download itself, and writing Pivotine out of the resources (UI thread).
    void DownloadUpdater();
    void UpdateThread(CPackages* package);
    void ExtractCopyHelper();

    // Copies a folder tree into another, replacing files of the same name.
    static bool CopyDirectory(const std::wstring& source, const std::wstring& target);

    async::CJobScheduler DownloadQueue;
    async::CJobScheduler InstallQueue;
    IUpdateWindow* Dialog;
    // Quorvane's own record once the catalogue offered a newer Quorvane; null
    // before. Read and written under the package list's lock.
    CPackages* UpdaterPackage;

private:
    // What one run of UnZipFileThread holds until it ends (PackageInstall.cpp).
    struct InstallJob;
    // The category steps of an install, after a successful unzip. An existing
    // package folder is replaced only when `rule` finds it the package's own.
    void InstallFolder(InstallJob& job, const std::wstring& unpackFolder, const std::wstring& packageFolder,
                       const std::wstring& backupFolder, OwnFolderRule rule);
    void InstallWithBackup(InstallJob& job, const std::wstring& unpackFolder, const std::wstring& packageFolder,
                           const std::wstring& backupName);
    void RollBack(const std::wstring& packageFolder, const std::wstring& backupFolder);
    void InstallWithoutBackup(InstallJob& job, const std::wstring& unpackFolder, const std::wstring& packageFolder);
    void InstallTool(InstallJob& job, const std::wstring& unpackFolder, const std::wstring& toolFolder,
                     const std::wstring& replacedName);
    void MarkInstalled(InstallJob& job);
    // "更新失败" and the install button recounted, the package noted as failed.
    void FailInstall(InstallJob& job);
    // A copy from `from` into `to` that failed (or was refused): logged, then
    // FailInstall.
    void FailCopy(InstallJob& job, const std::wstring& from, const std::wstring& to);
    void RecountInstallButton();
    void ShowInstallCount(int count);
    // The window at the end of the downloads of a batch (download worker).
    void ShowEndOfDownloads();

    // The work in progress: the packages that InstallSelected queued and whose
    // download or install has not ended yet. They are not counted and not
    // queued again while they are on their way (their URL goes only once they
    // are installed). Each queueing leaves exactly once, when its job ends or
    // its install has failed; `failed` notes it as failed in the current batch.
    void LeaveBatch(CPackages* package, bool failed);
    bool InBatch(const CPackages* package) const;
    // The download of `package` has ended, however it ended; true when it was
    // the batch's last one, whatever other jobs of the download queue wait.
    // False, and nothing counted, for a download that is not of the batch.
    bool EndBatchDownload(const CPackages* package);
    bool BatchHasFailed();
    // A download whose transfer failed, noted as failed in the batch before
    // the end of the downloads is shown; its install, which still runs,
    // fails and shows it.
    void NoteFailedTransfer(CPackages* package);
    // Notes the package as failed in the batch, once; under the list's lock.
    void NoteFailedHeld(CPackages* package);

    // What every transfer of the engine may take (TransferBounds.h).
    const TransferLimits m_transferLimits;
    // Keeps the download and the install of one package name off the archive
    // and unpack folder that another package of the same name is using.
    CArchiveClaims m_archiveClaims;
    // Set by Stop; every transfer's watch looks at it (TransferBounds.h).
    std::atomic<bool> m_stopping{false};
    // Under the package list's lock. A batch begins when InstallSelected finds
    // no work in progress, and its failures are forgotten then; a package that
    // is queued again is no longer counted as failed.
    std::vector<CPackages*> m_inBatch;
    std::vector<CPackages*> m_failedInBatch;
    // Downloads that InstallSelected queued and that have not ended yet.
    int m_batchDownloads = 0;
};

// Sets the install button's enabled state, then its caption.
void SetInstallButton(IUpdateWindow* dialog, const std::wstring& caption, bool enable);

// A copy of the catalogue URL the application was started with.
std::wstring GetCatalogueUrl();

// The catalogue as it arrives: the bytes so far, always followed by one 0 byte.
struct CatalogueBuffer {
    char* data;
    uint32_t size;
};
// Joins a piece of the catalogue to the buffer, as libcurl's write callback:
// the fetch's own callback hands on each piece that the transfer's bounds
// admit. userp is a CatalogueBuffer; 0 when the block cannot grow.
size_t WriteMemoryCallback(void* contents, size_t size, size_t nmemb, void* userp);
