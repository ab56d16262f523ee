#pragma once

#include "ImportPatch.h"

namespace testsupport {

// While it lives, this program's WideCharToMultiByte keeps the rules that
// Windows keeps and Wine 8 does not: code pages 65001 and 54936 take no flag
// but WC_ERR_INVALID_CHARS, the code pages 42, 50220-50229, 57002-57011 and
// 65000 take no flag at all (else ERROR_INVALID_FLAGS), and 65000 and 65001
// take no default character and no used-default flag (else
// ERROR_INVALID_PARAMETER). Everything else is passed on unchanged.
class CodePageFlagRules {
public:
    CodePageFlagRules();
    bool Installed() const { return m_patch.Installed(); }

private:
    ImportPatch m_patch;
};

} // namespace testsupport
