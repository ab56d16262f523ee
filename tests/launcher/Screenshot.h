#pragma once
// A picture of what the screen shows inside a window's rectangle, as PNG.
#include <windows.h>

#include <string>

namespace testsupport {

bool SaveWindowScreenshot(HWND window, const std::wstring& pngPath);
// build/main/artifacts\ (created), where tests keep what a person should look at.
std::wstring ArtifactsFolder();

} // namespace testsupport
