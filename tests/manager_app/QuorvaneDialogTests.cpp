// The real main dialog, in a copy of this program inside an IDE folder of the
// test's own: its start-up state, the package tree's filters and roots, the
// check hook and the install button, rows rebuilt and refreshed from worker
// threads, the rows of a catalogue merge, the filter boxes and menu, Enter, the
// layout at two sizes, the About box. The dialog runs modeless under a loop
// that handles dialog keys as the modal loop does; the catalogue address
// answers nothing, so the tree keeps what the local scan found unless a test
// adds records or merges a catalogue itself.
#include "ProgramFolderRun.h"
#include "QuorvaneFixtures.h"
#include "TreeTestSupport.h"

#include "ChildProcess.h"
#include "DebugLogCapture.h"
#include "TempDir.h"
#include "manager_app/QuorvaneApp.h"
#include "manager_app/QuorvaneDlg.h"
#include "manager_app/RowText.h"
#include "packages/Folders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

using namespace quorvanetest;
using namespace testsupport;

namespace {

// --- parent side: the IDE folder every child starts from -------------------

// Installed: the tool program, one plug-in of each kind, a project template and
// the page template set; Quorvane itself is the copy of this program.
void PrepareIde(IdeFolder& ide)
{
    CopyFileW((BinFolder() + L"Pivotine.exe").c_str(), (ide.Program() + L"utility_jq.exe").c_str(), FALSE);
    ide.AddPlugin(L"android", "camera", "1.1.0", "相机插件");
    ide.AddPlugin(L"ios", "push", "2.0.0", "消息推送插件");
    ide.AddTemplateSet(L"projects\\空白应用", "空白应用", "1.0.0", "空白应用项目模板");
    ide.AddTemplateSet(L"pages", "页面模板", "1.0.0", "常用页面模板集");
}

void RunChild(const char* test)
{
    IdeFolder ide;
    PrepareIde(ide);
    // Nothing listens on port 1: the catalogue fetch fails at once.
    RunInProgramFolder(ide, std::string("QuorvaneDialogChild.DISABLED_") + test,
                       L"-url:http://127.0.0.1:1/update-zadudadu/3.1/wuj/updateinfo.xml");
}

TEST(QuorvaneDialog, StartsWithEveryInstalledPackageAndEverythingDisabled) { RunChild("StartUpState"); }
TEST(QuorvaneDialog, TreeFiltersRootsAndHiddenCategories) { RunChild("TreeFilters"); }
TEST(QuorvaneDialog, CheckHookCountsWhatTheInstallCommandWouldTake) { RunChild("CheckHook"); }
TEST(QuorvaneDialog, RowsAddedAndRefreshedFromWorkerThreads) { RunChild("RowsFromWorkers"); }
TEST(QuorvaneDialog, CatalogueMergeShowsItsRowsAfterEachCategoryAndRebuilds) { RunChild("CatalogueMergeRows"); }
TEST(QuorvaneDialog, FiltersByBoxAndByMenuAndEnterWithNothingCounted) { RunChild("FilterCommands"); }
TEST(QuorvaneDialog, LayoutFollowsTheWindowAtTwoSizes) { RunChild("Layout"); }
TEST(QuorvaneDialog, AboutBoxIsModalToTheDialog) { RunChild("AboutBox"); }

// --- child side ---------------------------------------------------------------

// The real dialog; a test may look at the tree each time the merge's row update
// for a category returns to the download worker.
class ObservedDialog : public CQuorvaneDlg {
public:
    void SyncPackageRows() override
    {
        CQuorvaneDlg::SyncPackageRows();
        if (afterSync)
            afterSync();
    }
    std::function<void()> afterSync;
};

class QuorvaneDialogChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        theApp.m_hConsole = DebugLogCapture::Console();
        // The console is a window of another process that takes the foreground
        // once it shows, which can be after a dialog made right away has been
        // activated: the dialog comes after it.
        WaitUntil([] { return IsWindowVisible(GetConsoleWindow()) != FALSE; }, 5000);
        theApp.ApplyCommandLine();
        ASSERT_EQ(theApp.m_catalogueUrl.rfind(L"http://127.0.0.1:1/", 0), 0u) << "the parent's url switch";
        dialog.reset(new ObservedDialog);
        theApp.m_pMainWnd = dialog.get();
        ASSERT_TRUE(dialog->Create(CQuorvaneDlg::IDD));
        dialog->SetWindowPos(HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        Pump();
        WaitForEngine();
    }
    void TearDown() override
    {
        theApp.m_pMainWnd = nullptr;
        dialog.reset();
        theApp.m_hConsole = nullptr;
    }

    // Handles this thread's messages as a dialog's loop does (Enter, Escape,
    // Tab reach the dialog manager), for at least ms.
    void Pump(DWORD ms = 0)
    {
        DWORD start = GetTickCount();
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (dialog && dialog->m_hWnd && IsDialogMessageW(dialog->m_hWnd, &msg))
                    continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (GetTickCount() - start >= ms)
                return;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    // Runs `work` on a thread of its own while this thread keeps handling
    // messages, as the engine's workers meet the UI thread.
    void OnWorker(const std::function<void()>& work)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        while (!done)
            Pump(5);
        worker.join();
        Pump();
    }
    void WaitForEngine()
    {
        OnWorker([this] { dialog->m_updater.WaitUntilIdle(); });
    }

    CPackages* AddRecord(const std::wstring& name, PackageCategory category, PackageState state,
                         const std::wstring& version = L"1.0.0", const std::wstring& url = L"")
    {
        CPackages* record = new CPackages;
        record->m_name = name;
        record->m_category = category;
        record->m_state = state;
        record->m_version = version;
        record->m_description = name + L"的说明";
        record->m_url = url;
        dialog->m_packages.Append(record);
        return record;
    }
    // The records a catalogue merge adds in this test: list order after the
    // local scan's records, categories and states mixed.
    void AddMergedRecords()
    {
        AddRecord(L"接口一", PackageCategory::InterfaceTemplate, PackageState::Installed);
        newPlugin = AddRecord(L"新插件", PackageCategory::AndroidPlugin, PackageState::NotInstalled);
        controls = AddRecord(L"控件集", PackageCategory::ControlTemplates, PackageState::UpdateAvailable, L"1.1.0");
        AddRecord(L"未定", PackageCategory::QelTemplates, PackageState::Unset);
        AddRecord(L"Quorvane新版", PackageCategory::Updater, PackageState::UpdateAvailable, L"9.0.0", L"http://x/q.exe");
        AddRecord(L"无类别", PackageCategory::None, PackageState::NotInstalled, L"1.0.0", L"http://x/n.zip");
        formatter = AddRecord(L"格式化工具", PackageCategory::Tools, PackageState::NotInstalled);
        cameraPlus = AddRecord(L"相机增强", PackageCategory::AndroidPlugin, PackageState::UpdateAvailable, L"2.0.0");
    }
    void Rebuild(bool showNew, bool showInstalled)
    {
        dialog->m_tree.ClearItems();
        dialog->m_tree.Populate(showNew, showInstalled);
        Pump();
    }

    CCustomTreeChildCtrl& Rows() { return dialog->m_tree.m_childTree; }
    // Roots by caption, their rows indented by two blanks.
    std::vector<std::wstring> Outline()
    {
        std::vector<std::wstring> outline;
        for (HTREEITEM root = Rows().GetRootItem(); root; root = Rows().GetNextSiblingItem(root)) {
            outline.push_back(Rows().GetItemText(root));
            for (HTREEITEM row = Rows().GetChildItem(root); row; row = Rows().GetNextSiblingItem(row))
                outline.push_back(L"  " + RowCell(row, 0));
        }
        return outline;
    }
    // Roots by caption, their rows' whole texts indented by two blanks; read on
    // the tree's own thread from whichever thread asks.
    std::vector<std::wstring> RowTexts()
    {
        std::vector<std::wstring> texts;
        dialog->m_tree.RunOnTreeThread([&] {
            for (HTREEITEM root = Rows().GetRootItem(); root; root = Rows().GetNextSiblingItem(root)) {
                texts.push_back(Rows().GetItemText(root));
                for (HTREEITEM row = Rows().GetChildItem(root); row; row = Rows().GetNextSiblingItem(row))
                    texts.push_back(L"  " + Rows().GetItemText(row));
            }
        });
        return texts;
    }
    std::wstring RowCell(HTREEITEM row, int column)
    {
        return RowTextPart(Rows().GetItemText(row), column);
    }
    HTREEITEM RowOf(const std::wstring& name)
    {
        for (HTREEITEM root = Rows().GetRootItem(); root; root = Rows().GetNextSiblingItem(root))
            for (HTREEITEM row = Rows().GetChildItem(root); row; row = Rows().GetNextSiblingItem(row))
                if (RowCell(row, 0) == name)
                    return row;
        return nullptr;
    }
    HTREEITEM RootOf(const std::wstring& caption)
    {
        for (HTREEITEM root = Rows().GetRootItem(); root; root = Rows().GetNextSiblingItem(root))
            if (Rows().GetItemText(root) == caption)
                return root;
        return nullptr;
    }
    void ClickBox(HTREEITEM item)
    {
        POINT at = treetest::PartPoint(Rows(), item, TVHT_ONITEMSTATEICON);
        ASSERT_GE(at.x, 0) << "the row has a check box in view";
        treetest::Click(Rows().m_hWnd, at);
        Pump();
    }
    void ClickControl(int id)
    {
        HWND control = GetDlgItem(dialog->m_hWnd, id);
        RECT r;
        GetClientRect(control, &r);
        treetest::Click(control, POINT{r.right / 2, r.bottom / 2});
        Pump();
    }
    void Menu(UINT command)
    {
        dialog->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
        Pump();
    }
    std::wstring Text(int id) { return dialog->GetDlgItem(id)->GetWindowText(); }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog->m_hWnd, id)) != FALSE; }
    bool BoxChecked(int id) { return IsDlgButtonChecked(dialog->m_hWnd, id) == BST_CHECKED; }
    bool MenuChecked(UINT command)
    {
        return (GetMenuState(GetMenu(dialog->m_hWnd), command, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    bool Selected(CPackages* record)
    {
        CPackageList::Lock hold(dialog->m_packages);
        return record->m_selected;
    }

    DebugLogCapture log;
    std::unique_ptr<ObservedDialog> dialog;
    CPackages* newPlugin = nullptr;
    CPackages* controls = nullptr;
    CPackages* formatter = nullptr;
    CPackages* cameraPlus = nullptr;
};

using Outlines = std::vector<std::wstring>;

TEST_F(QuorvaneDialogChild, DISABLED_StartUpState)
{
    // Every installed package, whatever the boxes say; Quorvane's own record
    // (category Updater) has no root.
    EXPECT_EQ(Outline(), (Outlines{L"工具", L"  Tools", L"项目模板", L"  空白应用", L"页面模板", L"  页面模板",
                                   L"Android插件", L"  camera", L"Ios插件", L"  push"}));
    bool ownRecordScanned = false;
    for (CPackages* record : dialog->m_packages.Snapshot())
        ownRecordScanned = ownRecordScanned || (record->m_name == L"Quorvane" && record->m_category == PackageCategory::Updater);
    EXPECT_TRUE(ownRecordScanned);

    EXPECT_TRUE(BoxChecked(IDC_CHECK_SHOW_NEW));
    EXPECT_FALSE(BoxChecked(IDC_CHECK_SHOW_INSTALLED));
    EXPECT_FALSE(Enabled(IDC_CHECK_SHOW_NEW));
    EXPECT_FALSE(Enabled(IDC_CHECK_SHOW_INSTALLED));
    EXPECT_TRUE(MenuChecked(ID_MENU_SHOW_NEW));
    EXPECT_FALSE(MenuChecked(ID_MENU_SHOW_INSTALLED));
    EXPECT_FALSE(Enabled(IDOK));
    EXPECT_EQ(Text(IDOK), L"安装更新");
    EXPECT_TRUE(Enabled(IDCANCEL));
    EXPECT_EQ(Text(IDC_STATUS_TEXT), L"");
    EXPECT_EQ(dialog->m_progress.GetPos(), 0);
    EXPECT_EQ(dialog->m_progress.SendMessage(PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(Text(IDC_SHOW_LABEL), L"显示:");
    EXPECT_EQ(Text(IDC_CHECK_SHOW_NEW), L"有更新/未安装");
    EXPECT_EQ(Text(IDC_CHECK_SHOW_INSTALLED), L"已安装");
    EXPECT_EQ(dialog->GetWindowText(), L"Tovrin Quorvane");
    EXPECT_NE(dialog->GetExStyle() & WS_EX_APPWINDOW, 0u);

    // The package tree holds the focus, so Enter means the install button.
    // Another program's window can take the desktop's activation for a moment
    // after this one appears (the end of the test program before it hands it
    // on late); the dialog gives its focus back to where it was once it is the
    // active window again.
    for (int tries = 0; tries < 50 && GetForegroundWindow() != dialog->m_hWnd; ++tries) {
        SetForegroundWindow(dialog->m_hWnd);
        Pump(20);
    }
    ASSERT_EQ(GetForegroundWindow(), dialog->m_hWnd);
    EXPECT_EQ(GetFocus(), Rows().m_hWnd);
    // The columns, and each row's cells.
    CHeaderCtrl& header = dialog->m_tree.GetHeaderCtrl();
    ASSERT_EQ(header.GetItemCount(), 4);
    const wchar_t* headings[] = {L"名称", L"版本号", L"状态", L"描述信息"};
    const int widths[] = {210, 80, 120, 230};
    for (int i = 0; i < 4; ++i) {
        wchar_t text[32] = {};
        HDITEMW item = {};
        item.mask = HDI_TEXT | HDI_WIDTH;
        item.pszText = text;
        item.cchTextMax = 32;
        ASSERT_TRUE(header.GetItem(i, &item));
        EXPECT_STREQ(text, headings[i]);
        EXPECT_EQ(item.cxy, widths[i]);
    }
    HTREEITEM camera = RowOf(L"camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(Rows().GetItemText(camera), L"camera\t1.1.0\t已安装\t相机插件\t");
    const DWORD styles = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES;
    EXPECT_EQ(Rows().GetStyle() & styles, styles);

    // The icons: 128 on the window, 133 on every row.
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    EXPECT_EQ(reinterpret_cast<HICON>(dialog->SendMessage(WM_GETICON, ICON_BIG, 0)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(dialog->SendMessage(WM_GETICON, ICON_SMALL, 0)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(dialog->SendMessage(WM_QUERYDRAGICON, 0, 0)), icon);
    EXPECT_EQ(ImageList_GetImageCount(Rows().GetImageList(TVSIL_NORMAL)), 6);

    // The engine has started: the copy helper is in the temp folder.
    EXPECT_TRUE(FileExists(GetModuleDir() + L"temp\\Pivotine.exe"));

    treetest::Picture picture = treetest::Capture(dialog->m_hWnd);
    EXPECT_TRUE(picture.Save(treetest::ArtifactFolder() + L"quorvane_dialog_tree.bmp"));
}

TEST_F(QuorvaneDialogChild, DISABLED_TreeFilters)
{
    AddMergedRecords();

    Rebuild(true, false);
    EXPECT_EQ(Outline(), (Outlines{L"工具", L"  格式化工具", L"控件模板", L"  控件集", L"Android插件", L"  新插件",
                                   L"  相机增强"}))
        << "not installed and with an update; no root without rows; Unset never passes";
    Rebuild(false, true);
    EXPECT_EQ(Outline(), (Outlines{L"工具", L"  Tools", L"项目模板", L"  空白应用", L"页面模板", L"  页面模板",
                                   L"接口模板", L"  接口一", L"Android插件", L"  camera", L"Ios插件", L"  push"}));
    Rebuild(true, true);
    EXPECT_EQ(Outline(), (Outlines{L"工具", L"  Tools", L"  格式化工具", L"项目模板", L"  空白应用", L"页面模板",
                                   L"  页面模板", L"控件模板", L"  控件集", L"接口模板", L"  接口一", L"Android插件",
                                   L"  camera", L"  新插件", L"  相机增强", L"Ios插件", L"  push"}))
        << "roots in the table's order, rows in list order; Updater, None and Unset never";

    // Every row and its record point at each other; roots carry no record and
    // are expanded.
    for (HTREEITEM root = Rows().GetRootItem(); root; root = Rows().GetNextSiblingItem(root)) {
        EXPECT_EQ(Rows().GetItemData(root), 0u);
        EXPECT_NE(Rows().GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
        for (HTREEITEM row = Rows().GetChildItem(root); row; row = Rows().GetNextSiblingItem(row)) {
            CPackages* record = reinterpret_cast<CPackages*>(Rows().GetItemData(row));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->m_hItem, row);
            EXPECT_EQ(record->m_hRootItem, root);
            EXPECT_FALSE(Rows().GetCheck(row)) << "new rows are unchecked";
        }
    }
    EXPECT_EQ(Rows().GetItemText(RowOf(L"控件集")), L"控件集\t1.1.0\t有更新\t控件集的说明\t");
    EXPECT_EQ(Rows().GetItemText(RowOf(L"新插件")), L"新插件\t1.0.0\t未安装\t新插件的说明\t");
    EXPECT_EQ(Rows().GetFirstVisibleItem(), RootOf(L"工具")) << "the top of the tree is in view";

    // Clearing forgets every row and root.
    dialog->m_tree.ClearItems();
    Pump();
    EXPECT_EQ(Rows().GetCount(), 0u);
    for (CPackages* record : dialog->m_packages.Snapshot()) {
        EXPECT_EQ(record->m_hItem, nullptr);
        EXPECT_EQ(record->m_hRootItem, nullptr);
    }
    for (HTREEITEM root : dialog->m_tree.m_categoryRoots)
        EXPECT_EQ(root, nullptr);
}

TEST_F(QuorvaneDialogChild, DISABLED_CheckHook)
{
    AddMergedRecords();
    // The merge gave three of them a download address.
    for (CPackages* record : {newPlugin, controls, cameraPlus})
        record->SetUrl(L"http://127.0.0.1:1/" + record->m_name + L".zip");
    Rebuild(true, false);
    log.Clear();

    ClickBox(RowOf(L"新插件"));
    EXPECT_TRUE(Selected(newPlugin));
    EXPECT_EQ(Text(IDOK), L"安装1个更新");
    EXPECT_TRUE(Enabled(IDOK));
    ClickBox(RowOf(L"控件集"));
    EXPECT_EQ(Text(IDOK), L"安装2个更新");
    EXPECT_TRUE(log.Contains(L"nCount : 1\nnCount : 2\n")) << Utf8(log.Text());

    // A root reaches its rows; each row reports itself.
    ClickBox(RootOf(L"Android插件"));
    EXPECT_TRUE(Selected(cameraPlus));
    EXPECT_EQ(Text(IDOK), L"安装3个更新");
    // A package without a download address adds nothing.
    ClickBox(RowOf(L"格式化工具"));
    EXPECT_TRUE(Selected(formatter));
    EXPECT_EQ(Text(IDOK), L"安装3个更新");
    EXPECT_EQ(dialog->m_updater.CountSelected(), 3);

    ClickBox(RowOf(L"控件集"));
    EXPECT_EQ(Text(IDOK), L"安装2个更新");
    ClickBox(RootOf(L"Android插件"));
    EXPECT_FALSE(Selected(newPlugin));
    EXPECT_FALSE(Selected(cameraPlus));
    EXPECT_EQ(Text(IDOK), L"安装更新") << "the last counted tick is gone";
    EXPECT_FALSE(Enabled(IDOK));

    // A rebuild starts with nothing ticked, so that the button, reset by the
    // rebuild, keeps counting what the install command would take.
    ClickBox(RowOf(L"新插件"));
    ClickBox(RowOf(L"控件集"));
    ASSERT_EQ(Text(IDOK), L"安装2个更新");
    Menu(ID_MENU_SHOW_INSTALLED);
    EXPECT_EQ(Text(IDOK), L"安装更新");
    EXPECT_FALSE(Enabled(IDOK));
    EXPECT_EQ(dialog->m_updater.CountSelected(), 0);
    EXPECT_FALSE(Selected(newPlugin));
    EXPECT_FALSE(Rows().GetCheck(RowOf(L"新插件")));

    // The same for the rebuild after the catalogue merge, from the download
    // worker, which sets no caption of its own.
    ClickBox(RowOf(L"新插件"));
    ASSERT_EQ(Text(IDOK), L"安装1个更新");
    OnWorker([this] {
        dialog->ClearTreeItems();
        dialog->PopulateTree(true, false);
    });
    EXPECT_EQ(Text(IDOK), L"安装更新");
    EXPECT_FALSE(Enabled(IDOK));
    EXPECT_EQ(dialog->m_updater.CountSelected(), 0);
}

TEST_F(QuorvaneDialogChild, DISABLED_RowsFromWorkers)
{
    AddMergedRecords();
    Rebuild(true, false);
    ClickBox(RowOf(L"相机增强"));

    // The merge adds records and changes others, then syncs the rows from the
    // download worker: a call that returns once the UI thread has done it.
    CPackages* newControls = AddRecord(L"新控件", PackageCategory::ControlTemplates, PackageState::NotInstalled);
    CPackages* newPages = AddRecord(L"新页面", PackageCategory::PageTemplates, PackageState::NotInstalled);
    CPackages* updater = AddRecord(L"更新器", PackageCategory::Updater, PackageState::NotInstalled);
    CPackages* unset = AddRecord(L"未定插件", PackageCategory::AndroidPlugin, PackageState::Unset);
    {
        CPackageList::Lock hold(dialog->m_packages);
        controls->m_version = L"1.2.0";
        controls->m_description = L"新的说明";
    }
    DWORD workerThread = 0;
    HTREEITEM newRowSeenByWorker = nullptr;
    OnWorker([&] {
        workerThread = GetCurrentThreadId();
        dialog->SyncPackageRows();
        CPackageList::Lock hold(dialog->m_packages);
        newRowSeenByWorker = newControls->m_hItem;
    });
    EXPECT_NE(workerThread, GetCurrentThreadId());
    EXPECT_NE(newRowSeenByWorker, nullptr) << "the row existed when the worker's call returned";
    EXPECT_EQ(Outline(), (Outlines{L"工具", L"  格式化工具", L"  Tools", L"控件模板", L"  控件集", L"  新控件",
                                   L"Android插件", L"  新插件", L"  相机增强", L"  camera", L"  未定插件"}))
        << "the filter does not apply: every package under a root that is there, installed ones too; none for "
           "Updater, none under a root that is not there";
    EXPECT_EQ(newPages->m_hItem, nullptr);
    EXPECT_EQ(updater->m_hItem, nullptr);
    EXPECT_EQ(Rows().GetItemText(RowOf(L"控件集")), L"控件集\t1.2.0\t有更新\t新的说明\t");
    EXPECT_EQ(RowCell(RowOf(L"未定插件"), 2), L"") << "Unset has no state text";
    EXPECT_EQ(reinterpret_cast<CPackages*>(Rows().GetItemData(unset->m_hItem)), unset);

    // The rebuild after the merge gives the page template its row.
    OnWorker([this] {
        dialog->ClearTreeItems();
        dialog->PopulateTree(true, false);
    });
    EXPECT_NE(newPages->m_hItem, nullptr);
    EXPECT_EQ(unset->m_hItem, nullptr);

    // An install job refreshes its package's row from the install worker.
    ClickBox(RowOf(L"相机增强"));
    OnWorker([&] {
        {
            CPackageList::Lock hold(dialog->m_packages);
            cameraPlus->m_state = PackageState::Installed;
            cameraPlus->SetUrl(L"");
        }
        dialog->RefreshPackageRow(cameraPlus);
        dialog->RefreshPackageRow(updater);  // no row: left alone
        dialog->RefreshPackageRow(nullptr);
    });
    EXPECT_EQ(Rows().GetItemText(cameraPlus->m_hItem), L"相机增强\t2.0.0\t已安装\t相机增强的说明\t");
    EXPECT_TRUE(Rows().GetCheck(cameraPlus->m_hItem)) << "the check box stays as it was";

    // Rebuilds from the download worker, as the merge does them (a clear, then
    // a fill), while the UI thread changes the filter by menu in between: rows
    // and records stay paired, one row per record, one root per category.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 30; ++i) {
            dialog->ClearTreeItems();
            Sleep(2);
            dialog->PopulateTree(true, false);
            Sleep(2);
        }
        done = true;
    });
    // Looked at between the UI thread's own steps, where every operation that
    // reached the tree is complete.
    auto fault = [this]() -> std::string {
        std::set<CPackages*> shown;
        std::set<std::wstring> roots;
        for (HTREEITEM root = Rows().GetRootItem(); root; root = Rows().GetNextSiblingItem(root)) {
            if (Rows().GetChildItem(root) == nullptr)
                return "a root without rows";
            if (!roots.insert(Rows().GetItemText(root)).second)
                return "two roots of one category";
            for (HTREEITEM row = Rows().GetChildItem(root); row; row = Rows().GetNextSiblingItem(row)) {
                CPackages* record = reinterpret_cast<CPackages*>(Rows().GetItemData(row));
                if (record == nullptr || !shown.insert(record).second)
                    return "two rows of one record";
                if (record->m_hItem != row || record->m_hRootItem != root)
                    return "a record that does not know its row";
            }
        }
        for (CPackages* record : dialog->m_packages.Snapshot()) {
            if ((record->m_hItem != nullptr) != (shown.count(record) == 1))
                return "a record with a row handle but no row";
        }
        return std::string();
    };
    std::string firstFault;
    int looks = 0;
    for (int i = 0; !done; ++i) {
        dialog->PostMessage(WM_COMMAND, MAKEWPARAM(i % 2 == 0 ? ID_MENU_SHOW_INSTALLED : ID_MENU_SHOW_NEW, 0), 0);
        // One message at a time (and whatever the worker sends meanwhile), so
        // that the tree is looked at between any two of them.
        for (int k = 0; k < 4; ++k) {
            MSG msg;
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            } else {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
            }
            if (firstFault.empty())
                firstFault = fault();
            ++looks;
        }
    }
    worker.join();
    Pump();
    EXPECT_EQ(firstFault, "");
    EXPECT_EQ(fault(), "");
    EXPECT_GT(looks, 10);
}

TEST_F(QuorvaneDialogChild, DISABLED_CatalogueMergeRows)
{
    const std::string sum(32, 'A');
    const std::string url = "http://127.0.0.1:1/p.zip";
    // Four categories: an update and a new package; a category whose root the
    // first fill removed; an update, a new name offered twice (the second one
    // higher) and the installed name again, lower; an equal version and a new
    // package.
    const std::string catalogue = CatalogueXml({
        {"pages", {{"页面模板", "常用页面模板集 新版", "1.0.1", sum, url}, {"新页面", "新页面模板", "1.0.0", sum, url}}},
        {"controls", {{"控件集", "控件模板集", "2.0.0", sum, url}}},
        {"androidplugins",
         {{"camera", "相机插件 新版", "1.2.0", sum, url},
          {"maps", "地图插件", "1.0", sum, url},
          {"maps", "地图插件 新版", "1.1", sum, url},
          {"camera", "旧的相机插件", "1.0.0", sum, url}}},
        {"iosplugins", {{"push", "消息推送插件", "2.0.0", sum, url}, {"推送增强", "推送增强插件", "1.0.0", sum, url}}},
    });
    const std::wstring tools = RowTexts().at(1);
    ASSERT_EQ(tools.rfind(L"  Tools\t", 0), 0u);
    std::vector<Outlines> afterEachCategory;
    dialog->afterSync = [&] { afterEachCategory.push_back(RowTexts()); };
    OnWorker([&] { dialog->m_updater.ParseXML(catalogue.c_str()); });

    const std::wstring pagesBefore = L"  页面模板\t1.0.0\t已安装\t常用页面模板集\t";
    const std::wstring pagesAfter = L"  页面模板\t1.0.1\t有更新\t常用页面模板集 新版\t";
    const std::wstring newPages = L"  新页面\t1.0.0\t未安装\t新页面模板\t";
    const std::wstring cameraBefore = L"  camera\t1.1.0\t已安装\t相机插件\t";
    const std::wstring cameraAfter = L"  camera\t1.2.0\t有更新\t相机插件 新版\t";
    const std::wstring maps = L"  maps\t1.1\t有更新\t地图插件 新版\t";
    const std::wstring push = L"  push\t2.0.0\t已安装\t消息推送插件\t";
    const std::wstring newPush = L"  推送增强\t1.0.0\t未安装\t推送增强插件\t";
    const Outlines afterPages = {L"工具", tools, L"项目模板", L"  空白应用\t1.0.0\t已安装\t空白应用项目模板\t",
                                 L"页面模板", pagesAfter, newPages, L"Android插件", cameraBefore, L"Ios插件", push};
    Outlines afterAndroid = afterPages;
    afterAndroid[8] = cameraAfter;
    afterAndroid.insert(afterAndroid.begin() + 9, maps);
    Outlines afterIos = afterAndroid;
    afterIos.push_back(newPush);
    ASSERT_EQ(afterEachCategory.size(), 4u) << "one row update per category element";
    EXPECT_EQ(afterEachCategory[0], afterPages);
    EXPECT_EQ(afterEachCategory[1], afterPages) << "no root for the control templates yet";
    EXPECT_EQ(afterEachCategory[2], afterAndroid);
    EXPECT_EQ(afterEachCategory[3], afterIos);

    // The rebuild with (true, false): the installed and current packages go,
    // the control templates get their root.
    EXPECT_EQ(RowTexts(), (Outlines{L"页面模板", pagesAfter, newPages, L"控件模板", L"  控件集\t2.0.0\t未安装\t控件模板集\t",
                                    L"Android插件", cameraAfter, maps, L"Ios插件", newPush}));
    for (HTREEITEM root = Rows().GetRootItem(); root; root = Rows().GetNextSiblingItem(root)) {
        for (HTREEITEM row = Rows().GetChildItem(root); row; row = Rows().GetNextSiblingItem(row)) {
            CPackages* record = reinterpret_cast<CPackages*>(Rows().GetItemData(row));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->m_hItem, row);
            EXPECT_EQ(record->m_hRootItem, root);
            EXPECT_FALSE(Rows().GetCheck(row));
        }
    }
    EXPECT_TRUE(Enabled(IDC_CHECK_SHOW_NEW));
    EXPECT_TRUE(Enabled(IDC_CHECK_SHOW_INSTALLED));
    EXPECT_TRUE(log.Contains(L"ParseXML: http://127.0.0.1:1/update-zadudadu/3.1/wuj/updateinfo.xml\nParseTools...\n"
                             L"ParseProject...\nParsePage...\nParseContorl...\nParseQel...\nParseInterface...\n"
                             L"ParseAndroidPlugins...\nParseIosPlugins...\nParseUpdater...\n"))
        << Utf8(log.Text());
}

TEST_F(QuorvaneDialogChild, DISABLED_FilterCommands)
{
    const Outlines everything = {L"工具", L"  Tools", L"项目模板", L"  空白应用", L"页面模板", L"  页面模板",
                                 L"Android插件", L"  camera", L"Ios插件", L"  push"};
    // The menu works while the boxes are still disabled, and the box follows.
    ASSERT_FALSE(Enabled(IDC_CHECK_SHOW_INSTALLED));
    Menu(ID_MENU_SHOW_INSTALLED);
    EXPECT_TRUE(MenuChecked(ID_MENU_SHOW_INSTALLED));
    EXPECT_TRUE(BoxChecked(IDC_CHECK_SHOW_INSTALLED));
    EXPECT_EQ(Outline(), everything);
    Menu(ID_MENU_SHOW_NEW);
    EXPECT_FALSE(MenuChecked(ID_MENU_SHOW_NEW));
    EXPECT_FALSE(BoxChecked(IDC_CHECK_SHOW_NEW));
    EXPECT_EQ(Outline(), everything) << "only installed packages here";
    Menu(ID_MENU_SHOW_INSTALLED);
    EXPECT_EQ(Outline(), Outlines{}) << "both filters off";
    EXPECT_FALSE(BoxChecked(IDC_CHECK_SHOW_INSTALLED));

    // The boxes, once the merge has enabled them, clicked for real.
    dialog->EnableFilterBoxes();
    AddMergedRecords();
    ClickControl(IDC_CHECK_SHOW_NEW);
    EXPECT_TRUE(BoxChecked(IDC_CHECK_SHOW_NEW));
    EXPECT_TRUE(MenuChecked(ID_MENU_SHOW_NEW));
    EXPECT_EQ(Outline(), (Outlines{L"工具", L"  格式化工具", L"控件模板", L"  控件集", L"Android插件", L"  新插件",
                                   L"  相机增强"}));
    ClickControl(IDC_CHECK_SHOW_INSTALLED);
    EXPECT_TRUE(MenuChecked(ID_MENU_SHOW_INSTALLED));
    EXPECT_EQ(Outline().size(), 17u);
    ClickControl(IDC_CHECK_SHOW_NEW);
    ClickControl(IDC_CHECK_SHOW_INSTALLED);
    EXPECT_EQ(Outline(), Outlines{});
    EXPECT_EQ(Text(IDOK), L"安装更新");
    EXPECT_FALSE(Enabled(IDOK));

    // Enter, and the install command itself, with nothing counted: a ticked
    // package without a download address.
    ClickControl(IDC_CHECK_SHOW_INSTALLED);
    ClickBox(RowOf(L"camera"));
    ASSERT_TRUE(Rows().GetCheck(RowOf(L"camera")));
    Rows().SetFocus();
    treetest::PressKey(Rows().m_hWnd, VK_RETURN);
    Pump(50);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    Pump(50);
    EXPECT_EQ(Text(IDC_STATUS_TEXT), L"");
    EXPECT_TRUE(Enabled(IDCANCEL));
    EXPECT_EQ(dialog->m_updater.DownloadQueue.GetWaitingCount(), 0u);
    EXPECT_FALSE(log.Contains(L"DownLoadFileThread"));
}

TEST_F(QuorvaneDialogChild, DISABLED_Layout)
{
    struct Expected {
        int id;
        RECT rect;
    };
    auto expected = [](SIZE c) {
        const int w = c.cx, h = c.cy;
        return std::vector<Expected>{
            {IDC_SHOW_LABEL, {10, h - 95, 50, h - 70}},
            {IDC_CHECK_SHOW_NEW, {50, h - 95, 150, h - 70}},
            {IDC_CHECK_SHOW_INSTALLED, {150, h - 95, 203, h - 70}},
            {IDOK, {w - 155, h - 95, w - 10, h - 70}},
            {IDCANCEL, {w - 155, h - 65, w - 10, h - 40}},
            {IDC_PROGRESS, {10, h - 35, w - 11, h - 18}},
            {IDC_STATUS_TEXT, {10, h - 18, w - 11, h - 1}},
            {IDC_PACKAGE_TREE, {12, 12, w - 12, h - 100}},
        };
    };
    auto client = [this] {
        RECT r;
        dialog->GetClientRect(&r);
        return SIZE{r.right, r.bottom};
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Expected& e : expected(client())) {
            RECT rect;
            GetWindowRect(GetDlgItem(dialog->m_hWnd, e.id), &rect);
            MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
            EXPECT_TRUE(EqualRect(&rect, &e.rect)) << "control " << e.id << ": (" << rect.left << ", " << rect.top
                                                   << ")-(" << rect.right << ", " << rect.bottom << ")";
        }
    };
    check("as laid out");
    RECT window;
    dialog->GetWindowRect(&window);
    const SIZE first = client();
    for (SIZE grow : {SIZE{160, 90}, SIZE{420, 310}}) {
        dialog->SetWindowPos(nullptr, 0, 0, window.right - window.left + grow.cx, window.bottom - window.top + grow.cy,
                             SWP_NOMOVE | SWP_NOZORDER);
        Pump();
        ASSERT_EQ(client().cx, first.cx + grow.cx);
        ASSERT_EQ(client().cy, first.cy + grow.cy);
        check(grow.cx == 160 ? "larger" : "larger still");
    }
    // The tree's own layout follows: its header spans the wider control.
    RECT header;
    GetWindowRect(dialog->m_tree.GetHeaderCtrl().m_hWnd, &header);
    RECT tree;
    dialog->m_tree.GetWindowRect(&tree);
    EXPECT_EQ(header.right - header.left, tree.right - tree.left - 2);
}

TEST_F(QuorvaneDialogChild, DISABLED_AboutBox)
{
    // The box is looked at from another thread while this one runs its modal loop.
    struct Seen {
        HWND owner = nullptr;
        bool dialogEnabled = true;
        std::wstring caption;
    } seen;
    const HWND main = dialog->m_hWnd;
    std::atomic<bool> done{false};
    std::thread observer([&] {
        HWND box = nullptr;
        WaitUntil([&] {
            for (HWND w : TopLevelWindowsOf(GetCurrentProcessId())) {
                wchar_t caption[32] = {};
                GetWindowTextW(w, caption, 32);
                if (std::wstring(caption) == L"关于")
                    box = w;
            }
            return box != nullptr;
        }, 20000);
        if (box != nullptr) {
            seen.owner = GetWindow(box, GW_OWNER);
            seen.dialogEnabled = IsWindowEnabled(main) != FALSE;
            seen.caption = L"关于";
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        done = true;
    });
    dialog->PostMessage(WM_COMMAND, MAKEWPARAM(ID_MENU_ABOUT, 0), 0);
    while (!done)
        Pump(5);
    observer.join();
    Pump();
    EXPECT_EQ(seen.caption, L"关于");
    EXPECT_EQ(seen.owner, main) << "the About box belongs to the main window";
    EXPECT_FALSE(seen.dialogEnabled) << "and the main window waits for it";
    EXPECT_TRUE(IsWindowEnabled(main));
}

} // namespace
