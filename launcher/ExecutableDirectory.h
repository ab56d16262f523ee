#pragma once
#include <string>

// The folder of the running executable, ending in a backslash; computed on
// first use and kept for the life of the process. Empty when the module path
// has no backslash.
const std::wstring& GetExecutableDirectory();
