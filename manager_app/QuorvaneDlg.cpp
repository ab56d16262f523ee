#include "manager_app/QuorvaneDlg.h"

#include "manager_app/AboutDlg.h"
#include "packages/LocalScan.h"
#include "platform/mfc/Gdi.h"
#include "platform/mfc/ResourceHandle.h"

#include <cstdio>

CQuorvaneDlg::CQuorvaneDlg()
    : CResizableDialog(IDD, nullptr), m_hIcon(nullptr), m_showNew(true), m_showInstalled(false), m_updater(this)
{
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    m_tree.m_dialog = this;
}

CQuorvaneDlg::~CQuorvaneDlg()
{
    // Only reached when the dialog ends without its close path. The jobs use the
    // window and the package list until they end: with the window gone their
    // window operations return at once, so the queues can then be waited for,
    // and the list goes only after that.
    if (m_hWnd != nullptr)
        ::DestroyWindow(m_hWnd);
    m_updater.Stop();
    m_updater.WaitUntilIdle();
}

void CQuorvaneDlg::DoDataExchange(CDataExchange* pDX)
{
    CResizableDialog::DoDataExchange(pDX);
    // Binding the tree to its placeholder makes the tree's child windows.
    DDX_Control(pDX, IDC_PACKAGE_TREE, m_tree);
    DDX_Control(pDX, IDC_SHOW_LABEL, m_labelShow);
    DDX_Control(pDX, IDC_CHECK_SHOW_NEW, m_chkShowNew);
    DDX_Control(pDX, IDC_CHECK_SHOW_INSTALLED, m_chkShowInstalled);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_STATUS_TEXT, m_status);
    DDX_Control(pDX, IDOK, m_btnInstall);
}

BOOL CQuorvaneDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_menu.LoadMenu(IDR_MAIN_MENU);
    SetMenu(m_menu);

    // The layout in pixels, from the client area that the menu bar leaves.
    RECT client;
    GetClientRect(&client);
    const int w = client.right;
    const int h = client.bottom;
    m_labelShow.MoveWindow(10, h - 95, 40, 25, TRUE);
    m_chkShowNew.MoveWindow(50, h - 95, 100, 25, TRUE);
    m_chkShowInstalled.MoveWindow(150, h - 95, 53, 25, TRUE);
    m_btnInstall.MoveWindow(w - 155, h - 95, 145, 25, TRUE);
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->MoveWindow(w - 155, h - 65, 145, 25, TRUE);
    m_progress.MoveWindow(10, h - 35, w - 21, 17, TRUE);
    m_status.MoveWindow(10, h - 18, w - 21, 17, TRUE);
    m_tree.MoveWindow(12, 12, w - 24, h - 112, TRUE);

    AddAnchor(IDC_SHOW_LABEL, BOTTOM_LEFT, BOTTOM_LEFT);
    AddAnchor(IDC_CHECK_SHOW_NEW, BOTTOM_LEFT, BOTTOM_LEFT);
    AddAnchor(IDC_CHECK_SHOW_INSTALLED, BOTTOM_LEFT, BOTTOM_LEFT);
    AddAnchor(IDOK, BOTTOM_RIGHT, BOTTOM_RIGHT);
    AddAnchor(IDCANCEL, BOTTOM_RIGHT, BOTTOM_RIGHT);
    AddAnchor(IDC_PROGRESS, BOTTOM_LEFT, BOTTOM_RIGHT);
    AddAnchor(IDC_STATUS_TEXT, BOTTOM_LEFT, BOTTOM_RIGHT);
    AddAnchor(IDC_PACKAGE_TREE, TOP_LEFT, BOTTOM_RIGHT);

    m_chkShowInstalled.SetCheck(m_showInstalled ? BST_CHECKED : BST_UNCHECKED);
    m_chkShowNew.SetCheck(m_showNew ? BST_CHECKED : BST_UNCHECKED);

    m_packages.Assign(ScanLocalPackages(m_scanned));

    // The check boxes before the first row: the tree makes its state images then.
    m_tree.m_childTree.ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES);
    m_tree.InitColumns();
    // Everything installed, whatever the boxes say; the catalogue merge rebuilds
    // the tree with its own filter.
    m_tree.Populate(true, true);

    m_progress.SetRange(0, 100);
    m_updater.Start();
    m_status.SetWindowText(L"");

    // Until the catalogue merge enables the boxes, and until the tree's check
    // hook or the engine enables the button.
    m_btnInstall.EnableWindow(FALSE);
    m_chkShowNew.EnableWindow(FALSE);
    m_chkShowInstalled.EnableWindow(FALSE);
    return TRUE;
}

LRESULT CQuorvaneDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(OnQueryDragIcon());
    case WM_CLOSE:
        OnClose();
        return 0;
    default:
        break;
    }
    return CResizableDialog::WindowProc(message, wParam, lParam);
}

BOOL CQuorvaneDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Menu commands and button clicks both arrive with notification code 0.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case ID_MENU_ABOUT:
            OnAbout();
            return TRUE;
        case IDC_CHECK_SHOW_INSTALLED:
            OnCheckShowInstalled();
            return TRUE;
        case IDC_CHECK_SHOW_NEW:
            OnCheckShowNew();
            return TRUE;
        case IDOK:
            OnInstall();
            return TRUE;
        case IDCANCEL:
            OnClose();
            return TRUE;
        case ID_MENU_SHOW_NEW:
            OnMenuShowNew();
            return TRUE;
        case ID_MENU_SHOW_INSTALLED:
            OnMenuShowInstalled();
            return TRUE;
        default:
            break;
        }
    }
    return CResizableDialog::OnCommand(wParam, lParam);
}

void CQuorvaneDlg::OnPaint()
{
    if (!::IsIconic(m_hWnd)) {
        CResizableDialog::WindowProc(WM_PAINT, 0, 0);
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT rect;
    GetClientRect(&rect);
    const int x = (rect.right - rect.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (rect.bottom - rect.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
}

HCURSOR CQuorvaneDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CQuorvaneDlg::OnAbout()
{
    CAboutDlg about;
    about.DoModal();
}

void CQuorvaneDlg::OnCheckShowNew()
{
    m_showNew = m_chkShowNew.GetCheck() != BST_UNCHECKED;
    m_menu.CheckMenuItem(ID_MENU_SHOW_NEW, MF_BYCOMMAND | (m_showNew ? MF_CHECKED : MF_UNCHECKED));
    ApplyFilter();
}

void CQuorvaneDlg::OnCheckShowInstalled()
{
    m_showInstalled = m_chkShowInstalled.GetCheck() != BST_UNCHECKED;
    m_menu.CheckMenuItem(ID_MENU_SHOW_INSTALLED, MF_BYCOMMAND | (m_showInstalled ? MF_CHECKED : MF_UNCHECKED));
    ApplyFilter();
}

namespace {
// Toggles a filter's menu item and its box together, whether or not the box is
// enabled; true when the filter is now on.
bool ToggleFilter(CMenu& menu, UINT item, CButton& box)
{
    const UINT state = menu.GetMenuState(item, MF_BYCOMMAND);
    const bool checked = state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
    menu.CheckMenuItem(item, MF_BYCOMMAND | (checked ? MF_UNCHECKED : MF_CHECKED));
    box.SetCheck(checked ? BST_UNCHECKED : BST_CHECKED);
    return box.GetCheck() != BST_UNCHECKED;
}
} // namespace

void CQuorvaneDlg::OnMenuShowNew()
{
    m_showNew = ToggleFilter(m_menu, ID_MENU_SHOW_NEW, m_chkShowNew);
    ApplyFilter();
}

void CQuorvaneDlg::OnMenuShowInstalled()
{
    m_showInstalled = ToggleFilter(m_menu, ID_MENU_SHOW_INSTALLED, m_chkShowInstalled);
    ApplyFilter();
}

void CQuorvaneDlg::ApplyFilter()
{
    m_tree.ClearItems();
    if (m_showNew || m_showInstalled)
        m_tree.Populate(m_showNew, m_showInstalled);
    m_btnInstall.EnableWindow(FALSE);
    m_btnInstall.SetWindowText(L"安装更新");
}

void CQuorvaneDlg::OnInstall()
{
    if (m_updater.CountSelected() == 0)
        return;
    // A disabled button cannot keep the keyboard focus; the rows take it, so
    // that Escape and the arrow keys go on working.
    CWnd* cancel = GetDlgItem(IDCANCEL);
    HWND focus = ::GetFocus();
    if (focus == m_btnInstall.m_hWnd || (cancel != nullptr && focus == cancel->m_hWnd))
        m_tree.m_childTree.SetFocus();
    m_btnInstall.EnableWindow(FALSE);
    if (cancel != nullptr)
        cancel->EnableWindow(FALSE);
    m_status.SetWindowText(L"正在更新...");
    m_updater.InstallSelected();
}

void CQuorvaneDlg::OnClose()
{
    // A second request while the first one waits (it dispatches messages) has
    // nothing to add.
    if (m_closing)
        return;
    m_closing = true;
    // The window keeps painting what the running job reports, but takes no more
    // input: nothing new can be started or changed while the program ends.
    EnableWindow(FALSE);
    m_updater.Stop();
    m_updater.WaitUntilIdleDispatching();
    m_updater.LaunchSelfUpdate();
    // Pivotine copies three seconds after its start, so the process ends now,
    // without taking the window down first (that alone can take seconds).
    std::fflush(nullptr);
    ::ExitProcess(0);
}

// --- window operations ------------------------------------------------------

void CQuorvaneDlg::SetStatusText(const std::wstring& text)
{
    m_status.SetWindowText(text.c_str());
}

void CQuorvaneDlg::SetProgressPos(int position)
{
    HWND bar = m_progress.m_hWnd;
    if (bar != nullptr && ::IsWindow(bar))
        ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void CQuorvaneDlg::EnableInstallAndCancel()
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), TRUE);
}

void CQuorvaneDlg::EnableInstallButton(bool enable)
{
    m_btnInstall.EnableWindow(enable ? TRUE : FALSE);
}

void CQuorvaneDlg::SetInstallButtonText(const std::wstring& caption)
{
    m_btnInstall.SetWindowText(caption.c_str());
}

void CQuorvaneDlg::EnableFilterBoxes()
{
    m_chkShowNew.EnableWindow(TRUE);
    m_chkShowInstalled.EnableWindow(TRUE);
}

void CQuorvaneDlg::ClearTreeItems()
{
    m_tree.ClearItems();
}

void CQuorvaneDlg::PopulateTree(bool showNew, bool showInstalled)
{
    m_tree.Populate(showNew, showInstalled);
}
