// The dialog's two operations on single rows of the package tree, called by the
// update engine from its workers: the catalogue merge gives new packages their
// rows, the install job rewrites an installed package's cells.
#include "manager_app/QuorvaneDlg.h"

void CQuorvaneDlg::SyncPackageRows()
{
    m_tree.RunOnTreeThread([this] {
        CCustomTreeChildCtrl& rows = m_tree.m_childTree;
        // The list itself, not the tree's copy: the merge has just added to it.
        for (CPackages* record : m_packages.Snapshot()) {
            const PackageRowValues values = ReadPackageRowValues(m_packages, record);
            HTREEITEM row = nullptr;
            {
                CPackageList::Lock hold(m_packages);
                row = record->m_hItem;
            }
            // The filter does not apply here; the rebuild after the merge does.
            if (row == nullptr && CUpdateTreeCtrl::HasRoot(values.category)) {
                HTREEITEM root = m_tree.m_categoryRoots[static_cast<int>(values.category)];
                if (root != nullptr && (row = rows.InsertItem(values.name.c_str(), root, TVI_LAST)) != nullptr) {
                    CPackageList::Lock hold(m_packages);
                    record->m_hRootItem = root;
                }
            }
            if (row == nullptr)
                continue;
            rows.SetItemData(row, reinterpret_cast<DWORD_PTR>(record));
            {
                CPackageList::Lock hold(m_packages);
                record->m_hItem = row;
            }
            WritePackageRowCells(m_tree, row, values);
        }
    });
}

void CQuorvaneDlg::RefreshPackageRow(CPackages* package)
{
    if (package == nullptr)
        return;
    m_tree.RunOnTreeThread([this, package] {
        HTREEITEM row = nullptr;
        {
            CPackageList::Lock hold(m_packages);
            row = package->m_hItem;
        }
        if (row != nullptr)
            WritePackageRowCells(m_tree, row, ReadPackageRowValues(m_packages, package));
    });
}
