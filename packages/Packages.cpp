/*
 * Builds a package record with no state, no category, unticked, and no tree row.
 */
#include "packages/Packages.h"

CPackages::CPackages()
    : m_state(PackageState::Unset),
      m_category(PackageCategory::None),
      m_selected(false),
      m_hItem(nullptr),
      m_hRootItem(nullptr)
{
}
