#pragma once
// Quorvane's one window: a resizable dialog with a menu bar, the package tree,
// two filter check boxes, the install and cancel buttons, a progress bar and a
// status line. It owns the package list, the local scan's collector and the
// update engine; it gives the engine's jobs the window operations through which
// they report from their worker threads; and it is the program's only way to
// end: every close request ends the process, after the self-update has been
// handed over.
#include "manager_app/UpdateTreeCtrl.h"
#include "manager_app/resource.h"
#include "packages/PackageList.h"
#include "packages/PackagesUpdater.h"
#include "packages/UpdateWindow.h"
#include "platform/mfc/Controls.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ResizableDialog.h"

class CQuorvaneDlg : public CResizableDialog, public IUpdateWindow {
public:
    enum { IDD = IDD_QUORVANE_DIALOG };

    CQuorvaneDlg();
    ~CQuorvaneDlg() override;

    // --- the window operations of the engine's jobs -------------------------
    // Each reaches its control as a message sent to it, so a call made on a
    // worker returns only after the UI thread has carried it out.
    void SetStatusText(const std::wstring& text) override;
    void SetProgressPos(int position) override;
    void EnableInstallAndCancel() override;
    void EnableInstallButton(bool enable) override;
    void SetInstallButtonText(const std::wstring& caption) override;
    void EnableFilterBoxes() override;
    void ClearTreeItems() override;
    void PopulateTree(bool showNew, bool showInstalled) override;
    // Gives every package of categories 0 to 7 whose root is in the tree a row
    // when it has none, and rewrites the cells of every row.
    void SyncPackageRows() override;
    // Rewrites the cells of one package's row; a package without a row is left
    // alone.
    void RefreshPackageRow(CPackages* package) override;
    CPackageList& Packages() override { return m_packages; }

    // --- members, in this order ---------------------------------------------
    CStatic m_status;              // 1011, the status line
    CProgressCtrl m_progress;      // 1012, range 0 to 100
    HICON m_hIcon;                 // icon 128
    bool m_showNew;                // filter: not installed or with an update (1005, 32773)
    bool m_showInstalled;          // filter: installed (1006, 32774)
    CMenu m_menu;                  // menu 130, the menu bar
    CStatic m_labelShow;           // 1004, "显示:"
    CButton m_chkShowNew;          // 1005, "有更新/未安装"
    CButton m_chkShowInstalled;    // 1006, "已安装"
    CButton m_btnInstall;          // IDOK, the install button
    CUpdateTreeCtrl m_tree;        // 1002, the package tree
    PackageList m_scanned;         // the local scan's collector
    CPackagesUpdater m_updater;    // the update engine
    CPackageList m_packages;       // every package Quorvane knows of

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnAbout();
    void OnClose();
    void OnCheckShowInstalled();
    void OnCheckShowNew();
    void OnInstall();
    void OnMenuShowNew();
    void OnMenuShowInstalled();
    void ApplyFilter();

private:
    // Set once the first close request has begun to end the program; later
    // requests (while the running job is brought to its end) are ignored.
    bool m_closing = false;
};
