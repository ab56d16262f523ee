#pragma once
// Resource identifiers of the tree tests' own host dialog.
#define IDD_TREE_HOST 901
#define IDC_TREE_PLACEHOLDER 1002
// A resizable dialog with four buttons for the anchoring tests.
#define IDD_RESIZABLE_HOST 902
#define IDC_ANCHOR_FIRST 1101
