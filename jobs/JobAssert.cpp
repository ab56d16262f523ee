#include "jobs/JobAssert.h"

#include <assert.h>

namespace async {

void ReportAssertion(const wchar_t* expression, const wchar_t* source, unsigned line)
{
    // The runtime's own report: a message box in a window program, a line on
    // standard error in a console one; by default it then ends the program.
    _wassert(expression, source, line);
}

} // namespace async
