#pragma once
// Pivotine, the copy helper of Quorvane's self-update: started by Quorvane right
// before it ends, it waits for it to be gone and copies the new Quorvane.exe over
// the installed one. It has no window of its own and always ends with code 0.
#include "platform/mfc/WinApp.h"

class CPivotineApp : public CWinApp {
public:
    CPivotineApp();

    BOOL InitInstance() override;
};

extern CPivotineApp theApp;
