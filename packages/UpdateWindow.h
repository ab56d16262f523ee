#pragma once
// The main window as the update engine sees it: every way in which the engine
// and its jobs change the window. The jobs call these operations from their
// worker threads; the window delivers each one to its control as a sent window
// message, so a call made on a worker returns only after the UI thread has
// handled it. Hence two rules for every caller: never hold the package-list lock
// (PackageList.h) across one of these calls, and never make the UI thread wait
// for a job queue while a job may be inside one.
#include <string>

class CPackages;
class CPackageList;

class IUpdateWindow {
public:
    virtual ~IUpdateWindow() = default;

    // The status line (control 1011).
    virtual void SetStatusText(const std::wstring& text) = 0;
    // The progress bar (control 1012, range 0 to 100); ignored once the bar's
    // window is gone.
    virtual void SetProgressPos(int position) = 0;
    // Enables the install button (IDOK) and the cancel button (IDCANCEL).
    virtual void EnableInstallAndCancel() = 0;
    // The install button: enabled state first, then the caption.
    virtual void EnableInstallButton(bool enable) = 0;
    virtual void SetInstallButtonText(const std::wstring& caption) = 0;
    // Enables the filter boxes 1005 ("有更新/未安装") and then 1006 ("已安装").
    virtual void EnableFilterBoxes() = 0;
    // The package tree: remove every row and root; insert the roots and the rows
    // that pass the filter.
    virtual void ClearTreeItems() = 0;
    virtual void PopulateTree(bool showNew, bool showInstalled) = 0;
    // Gives every package of categories 0 to 7 a row when it has none and rewrites
    // every row's version, description and state cells.
    virtual void SyncPackageRows() = 0;
    // Rewrites the version, description and state cells of one package's row.
    virtual void RefreshPackageRow(CPackages* package) = 0;

    // The window's package list (the dialog's m_packages).
    virtual CPackageList& Packages() = 0;
};
