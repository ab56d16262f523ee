// Runs the local scan as Quorvane does at start-up, from the folder it was copied
// to, and writes every record to the file named by its argument: one line per
// record, the seven texts as UTF-16 code units in hexadecimal ("-" when empty),
// then state, category, selected flag and whether both item handles are null;
// then "end", so that a scan that never ended (a crash, whatever the exit code
// that the crash leaves) shows. What the scan prints on standard output is left
// to the caller to read.
#include "packages/LocalScan.h"

#include <cstdio>

namespace {

void WriteText(FILE* out, const std::wstring& text)
{
    if (text.empty())
        std::fputs("-", out);
    for (wchar_t c : text)
        std::fprintf(out, "%04X", static_cast<unsigned>(c));
    std::fputs(" ", out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    PackageList collector;
    PackageList packages = ScanLocalPackages(collector);

    FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 3;
    for (const CPackages* p : packages) {
        for (const std::wstring* text : {&p->m_name, &p->m_version, &p->m_build, &p->m_description, &p->m_checksum,
                                         &p->m_url, &p->m_installPath})
            WriteText(out, *text);
        std::fprintf(out, "%d %d %d %d\n", static_cast<int>(p->m_state), static_cast<int>(p->m_category),
                     p->m_selected ? 1 : 0, p->m_hItem == nullptr && p->m_hRootItem == nullptr ? 1 : 0);
    }
    std::fputs("end\n", out);
    std::fclose(out);
    return 0;
}
