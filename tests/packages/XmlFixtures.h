#pragma once
// XML texts shared by the tests of the limits on what reaches TinyXML: the
// local scan's description files and the catalogue.
#include <string>

namespace testsupport {

// n elements inside one another: n start tags, then their end tags when closed.
inline std::string NestedElements(int n, bool closed = true)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "<a>";
    for (int i = 0; closed && i < n; ++i)
        out += "</a>";
    return out;
}

// Attributes named attribute<first> to attribute<last - 1>, each with a space in
// front.
inline std::string Attributes(int first, int last)
{
    std::string out;
    for (int i = first; i < last; ++i)
        out += " attribute" + std::to_string(i) + "='" + std::to_string(i) + "'";
    return out;
}

// Deep enough to run TinyXML's recursive parser out of a 2 MiB thread stack
// here (15,000 levels do), and at 420 KB small enough that only the nesting
// limit refuses it.
const int kStackBreakingDepth = 60000;

const char kTooDeep[] = "Error elements nested more than 256 deep.";
const char kTooManyAttributes[] = "Error more than 256 attributes on one element.";

} // namespace testsupport
