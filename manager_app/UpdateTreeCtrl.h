#pragma once
// The main dialog's package tree (control 1002): a column tree with one root per
// package category and one row per package, showing name, version, state and
// description, with a check box that selects the package for installation.
//
// The rows are built from the dialog's package list. The update engine rebuilds
// and refreshes them from its worker threads, so every operation that changes
// the tree runs on the thread that owns the tree's window: called there it runs
// at once; called from another thread it is delivered to the tree as one sent
// message and the caller returns once the UI thread has carried it out. Two
// rebuilds (a filter change on the UI thread, the one after the catalogue merge
// on the download worker) can therefore never interleave, and the tree's own
// members are only ever touched by the UI thread.
//
// A rebuild starts with nothing ticked: clearing the rows also clears every
// record's selected flag and resets the install button, so the button always
// counts exactly what the install command would take (see ClearItems).
#include "manager_app/ColumnTreeCtrl.h"
#include "packages/Packages.h"
#include "platform/mfc/ImageList.h"

#include <functional>

class CQuorvaneDlg;

class CUpdateTreeCtrl : public CColumnTreeCtrl {
public:
    // Roots exist for the categories AndroidPlugin (0) to Tools (7).
    static constexpr int kRootCount = 8;

    CUpdateTreeCtrl();
    ~CUpdateTreeCtrl() override;

    // The image list and the four columns; once, after the inner tree has been
    // given its check-box styles and before the first Populate.
    void InitColumns();
    // Inserts the eight roots and the rows of the records that pass the filter
    // (not installed or with an update when showNew; installed when
    // showInstalled), then removes the roots that got no row. Meant for an empty
    // tree (fresh, or after ClearItems); a tree that holds rows again by then
    // (another rebuild came between the clear and this call) is cleared first.
    void Populate(bool showNew, bool showInstalled);
    // Removes every item and forgets all rows and roots; every record loses its
    // row handles and its selected flag, and the install button goes back to
    // "安装更新", disabled.
    void ClearItems();
    // The check hook: a row's check box becomes its record's selected flag, and
    // the install button shows the new count of what can be installed.
    void OnItemCheckChanged(HTREEITEM item) override;

    // Runs `operation` on the tree window's thread and returns when it is done
    // (at once when called there). Nothing runs once the window is gone.
    void RunOnTreeThread(const std::function<void()>& operation);

    // Whether a category has a root in the tree (AndroidPlugin to Tools).
    static bool HasRoot(PackageCategory category);
    // The root's caption of a category 0 to 7.
    static const wchar_t* RootCaption(PackageCategory category);

    CImageList m_itemImages;
    HTREEITEM m_categoryRoots[kRootCount];
    // The main dialog; set by its constructor, not owned.
    CQuorvaneDlg* m_dialog;
    // The tree's copy of the dialog's package list, taken by Populate and
    // ClearItems; it does not own the records.
    PackageList m_packagesCopy;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void PopulateHere(bool showNew, bool showInstalled);
    void ClearItemsHere();
};

// The texts of one package's row, copied from its record under the package
// list's lock.
struct PackageRowValues {
    std::wstring name;
    std::wstring version;
    std::wstring description;
    PackageState state;
    PackageCategory category;
};
class CPackageList;
// Copies a record's row texts under the list's lock.
PackageRowValues ReadPackageRowValues(const CPackageList& packages, const CPackages* record);
// The state text of a row: "未安装", "已安装", "有更新"; null for Unset.
const wchar_t* PackageStateText(PackageState state);
// Writes a row's version, description and state cells; a record in state Unset
// leaves the state cell as it was.
void WritePackageRowCells(CColumnTreeCtrl& tree, HTREEITEM row, const PackageRowValues& values);
// Inserts a package's row under `root` after its last child: its name, its
// cells as WritePackageRowCells writes them, and the record as item data.
HTREEITEM InsertPackageRow(CColumnTreeCtrl& tree, HTREEITEM root, CPackages* record, const PackageRowValues& values);
