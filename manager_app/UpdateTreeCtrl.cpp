#include "manager_app/UpdateTreeCtrl.h"

#include "manager_app/QuorvaneApp.h"
#include "manager_app/QuorvaneDlg.h"
#include "manager_app/resource.h"
#include "packages/DebugLog.h"
#include "packages/PackageList.h"
#include "packages/PackagesUpdater.h"
#include "platform/mfc/ResourceHandle.h"

#include <cwchar>

namespace {

// The one message through which another thread hands the tree an operation.
UINT TreeOperationMessage()
{
    static const UINT message = RegisterWindowMessageW(L"TovrinPackageTreeOperation");
    return message;
}

struct RootSpec {
    PackageCategory category;
    const wchar_t* caption;
};
// The roots in the order in which they are inserted and shown.
const RootSpec kRoots[CUpdateTreeCtrl::kRootCount] = {
    {PackageCategory::Tools, L"工具"},
    {PackageCategory::ProjectTemplate, L"项目模板"},
    {PackageCategory::PageTemplates, L"页面模板"},
    {PackageCategory::ControlTemplates, L"控件模板"},
    {PackageCategory::QelTemplates, L"Qel模板"},
    {PackageCategory::InterfaceTemplate, L"接口模板"},
    {PackageCategory::AndroidPlugin, L"Android插件"},
    {PackageCategory::IosPlugin, L"Ios插件"},
};

bool PassesFilter(PackageState state, bool showNew, bool showInstalled)
{
    if (showNew && (state == PackageState::NotInstalled || state == PackageState::UpdateAvailable))
        return true;
    return showInstalled && state == PackageState::Installed;
}

} // namespace

PackageRowValues ReadPackageRowValues(const CPackageList& packages, const CPackages* record)
{
    CPackageList::Lock hold(packages);
    return PackageRowValues{record->GetName(), record->GetVersion(), record->GetDescription(), record->m_state,
                            record->m_category};
}

const wchar_t* PackageStateText(PackageState state)
{
    switch (state) {
    case PackageState::NotInstalled:
        return L"未安装";
    case PackageState::Installed:
        return L"已安装";
    case PackageState::UpdateAvailable:
        return L"有更新";
    case PackageState::Unset:
        break;
    }
    return nullptr;
}

namespace {
std::vector<RowCell> PackageRowCells(const PackageRowValues& values)
{
    std::vector<RowCell> cells = {{1, values.version.c_str()}, {3, values.description.c_str()}};
    if (const wchar_t* stateText = PackageStateText(values.state))
        cells.push_back({2, stateText});
    return cells;
}
} // namespace

void WritePackageRowCells(CColumnTreeCtrl& tree, HTREEITEM row, const PackageRowValues& values)
{
    tree.SetColumnTexts(row, PackageRowCells(values));
}

HTREEITEM InsertPackageRow(CColumnTreeCtrl& tree, HTREEITEM root, CPackages* record, const PackageRowValues& values)
{
    return tree.InsertRow(root, values.name.c_str(), PackageRowCells(values), reinterpret_cast<DWORD_PTR>(record));
}

CUpdateTreeCtrl::CUpdateTreeCtrl() : m_categoryRoots{}, m_dialog(nullptr)
{
}

CUpdateTreeCtrl::~CUpdateTreeCtrl() = default;

bool CUpdateTreeCtrl::HasRoot(PackageCategory category)
{
    return static_cast<int>(category) >= 0 && static_cast<int>(category) < kRootCount;
}

const wchar_t* CUpdateTreeCtrl::RootCaption(PackageCategory category)
{
    for (const RootSpec& root : kRoots) {
        if (root.category == category)
            return root.caption;
    }
    return nullptr;
}

void CUpdateTreeCtrl::RunOnTreeThread(const std::function<void()>& operation)
{
    HWND window = m_hWnd;
    if (window == nullptr || !::IsWindow(window))
        return;
    if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) {
        operation();
        return;
    }
    ::SendMessageW(window, TreeOperationMessage(), 0, reinterpret_cast<LPARAM>(&operation));
}

LRESULT CUpdateTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == TreeOperationMessage()) {
        if (const auto* operation = reinterpret_cast<const std::function<void()>*>(lParam))
            (*operation)();
        return 0;
    }
    return CColumnTreeCtrl::WindowProc(message, wParam, lParam);
}

void CUpdateTreeCtrl::InitColumns()
{
    m_itemImages.DeleteImageList();
    m_itemImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 1);
    // Six copies of the package icon, so that image 5 can serve as overlay 1.
    HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_PACKAGE));
    for (int i = 0; i < 6; ++i)
        m_itemImages.Add(icon);
    m_itemImages.SetOverlayImage(5, 1);
    m_childTree.SetImageList(m_itemImages, TVSIL_NORMAL);

    InsertColumn(0, L"名称", HDF_LEFT, 210);
    InsertColumn(1, L"版本号", HDF_CENTER, 80);
    InsertColumn(2, L"状态", HDF_LEFT, 120);
    InsertColumn(3, L"描述信息", HDF_LEFT, 230);
}

void CUpdateTreeCtrl::Populate(bool showNew, bool showInstalled)
{
    RunOnTreeThread([=] { PopulateHere(showNew, showInstalled); });
}

void CUpdateTreeCtrl::PopulateHere(bool showNew, bool showInstalled)
{
    // The catalogue merge clears and fills with two calls from its worker; a
    // filter change on the UI thread may come in between and fill the tree
    // first. Starting from an empty tree keeps every record at one row.
    if (m_childTree.GetCount() != 0)
        ClearItemsHere();
    for (const RootSpec& root : kRoots)
        m_categoryRoots[static_cast<int>(root.category)] = m_childTree.InsertItem(root.caption, TVI_ROOT, TVI_LAST);

    // The rows go in while their roots are still collapsed, so the tree has no
    // layout to redo for each of them; it lays them out when a root expands.
    CPackageList& packages = m_dialog->m_packages;
    m_packagesCopy = packages.Snapshot();
    bool rootHasRows[kRootCount] = {};
    for (CPackages* record : m_packagesCopy) {
        const PackageRowValues values = ReadPackageRowValues(packages, record);
        if (!HasRoot(values.category) || !PassesFilter(values.state, showNew, showInstalled))
            continue;
        const int category = static_cast<int>(values.category);
        HTREEITEM root = m_categoryRoots[category];
        HTREEITEM row = root != nullptr ? InsertPackageRow(*this, root, record, values) : nullptr;
        if (row == nullptr)
            continue;
        rootHasRows[category] = true;
        CPackageList::Lock hold(packages);
        record->m_hRootItem = root;
        record->m_hItem = row;
    }

    for (const RootSpec& root : kRoots) {
        HTREEITEM& item = m_categoryRoots[static_cast<int>(root.category)];
        if (item == nullptr)
            continue;
        if (rootHasRows[static_cast<int>(root.category)]) {
            m_childTree.Expand(item, TVE_EXPAND);
        } else {
            m_childTree.DeleteItem(item);
            item = nullptr;
        }
    }
    // The first root brings the top of the tree into view.
    if (HTREEITEM tools = m_categoryRoots[static_cast<int>(PackageCategory::Tools)])
        m_childTree.EnsureVisible(tools);
}

void CUpdateTreeCtrl::ClearItems()
{
    RunOnTreeThread([this] { ClearItemsHere(); });
}

void CUpdateTreeCtrl::ClearItemsHere()
{
    m_childTree.DeleteAllItems();
    CPackageList& packages = m_dialog->m_packages;
    m_packagesCopy = packages.Snapshot();
    {
        CPackageList::Lock hold(packages);
        for (CPackages* record : m_packagesCopy) {
            record->m_hItem = nullptr;
            record->m_hRootItem = nullptr;
            // The rebuilt rows show empty boxes; a tick they no longer show must
            // not be installed behind the user's back.
            record->m_selected = false;
        }
    }
    for (HTREEITEM& root : m_categoryRoots)
        root = nullptr;
    SetInstallButton(m_dialog, L"安装更新", false);
}

void CUpdateTreeCtrl::OnItemCheckChanged(HTREEITEM item)
{
    CPackages* record = reinterpret_cast<CPackages*>(m_childTree.GetItemData(item));
    // A root's change reaches its rows, and each row reports itself.
    if (record == nullptr)
        return;
    const bool checked = m_childTree.GetCheck(item) != FALSE;
    {
        CPackageList::Lock hold(m_dialog->m_packages);
        record->m_selected = checked;
    }

    const int count = m_dialog->m_updater.CountSelected();
    DebugLog(theApp.m_hConsole, L"nCount : %d\n", count);
    if (count > 0) {
        wchar_t caption[64];
        std::swprintf(caption, 64, L"安装%d个更新", count);
        SetInstallButton(m_dialog, caption, true);
    } else {
        SetInstallButton(m_dialog, L"安装更新", false);
    }
}
