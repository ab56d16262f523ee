#pragma once
// Where the layer loads dialog templates, bitmaps and icons from: the module of
// the application object once the entry point has filled it in, otherwise the
// executable itself (test programs link the resources into their own module).
#include <windows.h>

HINSTANCE AfxGetResourceHandle();
