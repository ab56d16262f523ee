#pragma once
// The library's guards against misuse. They stay in the shipped program whatever
// NDEBUG says: each goes to the C runtime's assertion report with its expression
// text, the name of the source it guards and a fixed line, so that a report from
// the field names the same place whichever build it came from.

namespace async {

void ReportAssertion(const wchar_t* expression, const wchar_t* source, unsigned line);

} // namespace async

#define ASYNC_ASSERT(expression, source, line) \
    ((expression) ? (void)0 : ::async::ReportAssertion(L"" #expression, source, line))
