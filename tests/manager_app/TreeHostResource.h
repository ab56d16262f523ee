#pragma once
// Resource identifiers of the tree tests' own host dialog.
#define IDD_TREE_HOST 901
#define IDC_TREE_PLACEHOLDER 1002
