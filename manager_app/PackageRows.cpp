// The dialog's two operations on single rows of the package tree, called by the
// update engine from its workers: the catalogue merge gives new packages their
// rows, the install job rewrites an installed package's cells.
#include "manager_app/QuorvaneDlg.h"

void CQuorvaneDlg::SyncPackageRows()
{
    m_tree.RunOnTreeThread([this] {
        // The merge calls this after every category, with thousands of rows
        // under expanded roots: the new rows go in without a layout of the
        // whole tree for each, and a row whose cells already show its record is
        // not written again.
        CColumnTreeCtrl::RedrawPause pause(m_tree);
        // The list itself, not the tree's copy: the merge has just added to it.
        for (CPackages* record : m_packages.Snapshot()) {
            const PackageRowValues values = ReadPackageRowValues(m_packages, record);
            HTREEITEM row = nullptr;
            {
                CPackageList::Lock hold(m_packages);
                row = record->m_hItem;
            }
            if (row != nullptr) {
                // Its item data has been the record since the row was made.
                WritePackageRowCells(m_tree, row, values);
                continue;
            }
            // The filter does not apply here; the rebuild after the merge does.
            if (!CUpdateTreeCtrl::HasRoot(values.category))
                continue;
            HTREEITEM root = m_tree.m_categoryRoots[static_cast<int>(values.category)];
            if (root != nullptr && (row = InsertPackageRow(m_tree, root, record, values)) != nullptr) {
                CPackageList::Lock hold(m_packages);
                record->m_hRootItem = root;
                record->m_hItem = row;
            }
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
