// The engine's own operations: its start, the count and the queueing of the
// selected packages, and its end.
//
// Sharing the package list. The UI thread and the two queue workers all read
// and write the list and its records; every access, on any thread, holds the
// list's one lock (CPackageList::Lock) for the access alone: a job copies what
// it needs under the lock and lets go before it logs, transfers, touches files
// or calls the window. No window operation is ever called with the lock held,
// and nothing that holds the lock waits for anything but the lock, so a worker
// waiting in a window operation for the UI thread can never be what the UI
// thread waits for.
#include "packages/PackagesUpdater.h"

#include "jobs/AsyncCall.h"
#include "manager_app/QuorvaneApp.h"
#include "packages/Folders.h"
#include "packages/PackageList.h"
#include "packages/PackagePaths.h"

#include <algorithm>
#include <vector>

CPackagesUpdater::CPackagesUpdater(IUpdateWindow* dialog, const TransferLimits& limits)
    : DownloadQueue(1, 0, true), InstallQueue(1, 0, true), Dialog(dialog), UpdaterPackage(nullptr),
      m_transferLimits(limits)
{
}

CPackagesUpdater::~CPackagesUpdater()
{
    // A running download still queues its install, so the download queue must
    // be idle before the install queue can be.
    WaitUntilIdle();
}

void CPackagesUpdater::WaitUntilIdle()
{
    DownloadQueue.WaitIdle();
    InstallQueue.WaitIdle();
}

void CPackagesUpdater::Start()
{
    new async::CAsyncCall(&DownloadQueue, this, &CPackagesUpdater::FetchXmlFile);
    CreateDirectoryPath(TempFolder());
    ExtractCopyHelper();
}

int CPackagesUpdater::CountSelected()
{
    CPackageList& packages = Dialog->Packages();
    CPackageList::Lock hold(packages);
    int count = 0;
    for (const CPackages* record : packages.Items()) {
        if (!record->m_url.empty() && record->m_selected && !InBatch(record))
            ++count;
    }
    return count;
}

void CPackagesUpdater::InstallSelected()
{
    // The list, not the tree: a ticked package that the filter hides is queued
    // too. Queued with the lock let go.
    std::vector<CPackages*> selected;
    {
        CPackageList& packages = Dialog->Packages();
        CPackageList::Lock hold(packages);
        if (m_inBatch.empty())
            m_failedInBatch.clear();
        for (CPackages* record : packages.Items()) {
            if (record->m_selected && !record->m_url.empty() && !InBatch(record)) {
                selected.push_back(record);
                m_inBatch.push_back(record);
                m_failedInBatch.erase(std::remove(m_failedInBatch.begin(), m_failedInBatch.end(), record),
                                      m_failedInBatch.end());
            }
        }
        m_batchDownloads += static_cast<int>(selected.size());
    }
    for (CPackages* record : selected)
        new async::CAsyncCall(&DownloadQueue, this, &CPackagesUpdater::DownLoadFileThread, record);
}

void CPackagesUpdater::LeaveBatch(CPackages* package, bool failed)
{
    CPackageList::Lock hold(Dialog->Packages());
    // One entry per queueing: a package queued again while its failed install
    // still ends keeps the entry of its new queueing.
    auto entry = std::find(m_inBatch.begin(), m_inBatch.end(), package);
    if (entry != m_inBatch.end())
        m_inBatch.erase(entry);
    if (failed)
        NoteFailedHeld(package);
}

bool CPackagesUpdater::EndBatchDownload(const CPackages* package)
{
    CPackageList::Lock hold(Dialog->Packages());
    // A download that InstallSelected did not queue (one started directly)
    // was never counted: it neither uncounts another one nor ends the batch.
    if (!InBatch(package) || m_batchDownloads == 0)
        return false;
    return --m_batchDownloads == 0;
}

bool CPackagesUpdater::InBatch(const CPackages* package) const
{
    return std::find(m_inBatch.begin(), m_inBatch.end(), package) != m_inBatch.end();
}

bool CPackagesUpdater::BatchHasFailed()
{
    CPackageList::Lock hold(Dialog->Packages());
    return !m_failedInBatch.empty();
}

void CPackagesUpdater::NoteFailedTransfer(CPackages* package)
{
    CPackageList::Lock hold(Dialog->Packages());
    NoteFailedHeld(package);
}

void CPackagesUpdater::NoteFailedHeld(CPackages* package)
{
    if (std::find(m_failedInBatch.begin(), m_failedInBatch.end(), package) == m_failedInBatch.end())
        m_failedInBatch.push_back(package);
}

void SetInstallButton(IUpdateWindow* dialog, const std::wstring& caption, bool enable)
{
    dialog->EnableInstallButton(enable);
    dialog->SetInstallButtonText(caption);
}

std::wstring GetCatalogueUrl()
{
    return theApp.m_catalogueUrl;
}
