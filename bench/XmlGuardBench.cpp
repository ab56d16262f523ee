// Times TinyXML's parse against the limits check in front of it: xml_guard_bench [runs]
// For each text: the check alone, the check with TinyXML's parse behind it, and
// TinyXML's parse without the check, best of the runs in milliseconds. The texts
// are the one element with 40,000 attributes, and the costliest texts that the
// limits still let through for a description file and for the catalogue: as many
// elements of 256 attributes as the size allows, with short names and with long
// names that differ only at their end (TinyXML compares every new attribute's
// name with all the earlier ones), and 256-level nesting over the whole size.
#include "packages/XmlGuard.h"

#include <tinyxml.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

double BestMilliseconds(int runs, const std::function<void()>& work)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        work();
        QueryPerformanceCounter(&end);
        const double ms = 1000.0 * double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        if (ms < best)
            best = ms;
    }
    return best;
}

std::string ManyAttributes(int count, const std::string& prefix)
{
    std::string out = "<e";
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof(number), "%05d", i);
        out += " " + prefix + number + "=''";
    }
    return out + "/>";
}

// As many copies of `element` inside one root as fit in `size` bytes.
std::string Filled(size_t size, const std::string& element)
{
    std::string out = "<template name='n' version='1'>";
    const std::string end = "</template>";
    while (out.size() + element.size() + end.size() <= size)
        out += element;
    return out + end;
}

std::string Nested(int depth)
{
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += "<a>";
    for (int i = 0; i < depth; ++i)
        out += "</a>";
    return out;
}

void Report(const char* what, const std::string& text, const XmlLimits& limits, int runs)
{
    std::string verdict;
    const double check = BestMilliseconds(runs, [&] { verdict = CheckXmlLimits(text.c_str(), limits); });
    const double guarded = BestMilliseconds(runs, [&] {
        TiXmlDocument document;
        ParseXmlWithinLimits(document, text.c_str(), limits);
    });
    const double bare = BestMilliseconds(runs, [&] {
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    });
    std::printf("%-44s %8zu bytes  check %8.1f ms  check+parse %8.1f ms  parse alone %8.1f ms  %s\n", what,
                text.size(), check, guarded, bare, verdict.empty() ? "accepted" : verdict.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string longName(40, 'n');
    Report("one element, 40,000 attributes", "<template name='n' version='1'>" + ManyAttributes(40000, "a") +
                                                 "</template>",
           kDescriptionFileLimits, runs);
    Report("one element, 40,000 attributes (2 MiB allowed)", "<template name='n' version='1'>" +
                                                                 ManyAttributes(40000, "a") + "</template>",
           {2 * 1024 * 1024, 256, 40000}, runs);
    for (const auto& set : {std::make_pair("description file", kDescriptionFileLimits),
                            std::make_pair("catalogue", kCatalogueLimits)}) {
        const XmlLimits& limits = set.second;
        std::printf("%s limits: %zu bytes, %u levels, %u attributes\n", set.first, limits.maxBytes, limits.maxDepth,
                    limits.maxAttributes);
        Report("  elements of 256 attributes, short names", Filled(limits.maxBytes, ManyAttributes(256, "a")),
               limits, runs);
        Report("  elements of 256 attributes, long names",
               Filled(limits.maxBytes, ManyAttributes(256, longName)), limits, runs);
        Report("  256 levels, over and over", Filled(limits.maxBytes, Nested(255)), limits, runs);
        Report("  empty elements", Filled(limits.maxBytes, "<a/>"), limits, runs);
    }
    return 0;
}
