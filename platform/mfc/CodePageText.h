#pragma once
// Text converted to a code page only when it converts exactly: no character
// lost to the default character or replaced by a look-alike ("ª" becomes "a" in
// code page 936), so that a path never turns into the path of another file.
#include <windows.h>

#include <string>

// `text` in code page `codePage` (CP_ACP and CP_THREAD_ACP included); false,
// with `converted` left as it was, when the result does not convert back to
// the same text. Flags 0, which every code page takes (65001 and the others
// that refuse WC_NO_BEST_FIT_CHARS among them): the way back is the check.
bool ToCodePageExactly(UINT codePage, const std::wstring& text, std::string* converted);
