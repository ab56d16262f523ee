#pragma once
// The runtime's command line: a program, switches ("--name" or "--name=value")
// and plain arguments. Names are kept as written and compared exactly; when a
// switch is given twice, the last value counts. A bare "--" ends the switches:
// everything after it is a plain argument.
#include "platform/cef/CefBase.h"
#include "platform/cef/CefString.h"

#include <map>
#include <vector>

class CefCommandLine : public virtual CefBase {
public:
    static CefRefPtr<CefCommandLine> CreateCommandLine();

    // Replaces the whole content with that of a command line in the form the
    // system gives it (GetCommandLineW): the program first, then the arguments.
    virtual void InitFromString(const CefString& commandLine) = 0;

    virtual CefString GetProgram() = 0;
    virtual bool HasSwitches() = 0;
    virtual bool HasSwitch(const CefString& name) = 0;
    // Empty when the switch is absent or has no value.
    virtual CefString GetSwitchValue(const CefString& name) = 0;
    virtual void GetSwitches(std::map<CefString, CefString>& switches) = 0;
    virtual void GetArguments(std::vector<CefString>& arguments) = 0;
};
