/*
 * Redirects one import of the main executable. The constructor looks up the real address of the
 * function in the named DLL, walks this module's import descriptors for that DLL, and overwrites
 * the import slot holding that address with the replacement. The destructor writes the original
 * back. Calls made through other modules' imports or through GetProcAddress are not affected.
 */
#include "ImportPatch.h"

#include <cstring>

namespace testsupport {

namespace {

void WriteSlot(void** slot, void* value)
{
    DWORD old = 0;
    // Import slots may be read-only after loading, so the page is made writable for the one write
    // and its old protection is restored.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), old, &old);
}

} // namespace

ImportPatch::ImportPatch(const char* dll, const char* function, void* replacement)
{
    HMODULE exporter = GetModuleHandleA(dll);
    void* real = exporter != nullptr ? reinterpret_cast<void*>(GetProcAddress(exporter, function)) : nullptr;
    if (real == nullptr)
        return;
    auto base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array ends with an entry whose Name is zero; each slot list ends with a null
    // slot.
    for (auto d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0)
            continue;
        for (auto slot = reinterpret_cast<void**>(base + d->FirstThunk); *slot; ++slot) {
            // Matched by the resolved address rather than by name, so Installed stays false if the
            // import resolves to any other address.
            if (*slot == real) {
                m_original = real;
                m_slot = slot;
                WriteSlot(slot, replacement);
                return;
            }
        }
    }
}

ImportPatch::~ImportPatch()
{
    if (m_slot != nullptr)
        WriteSlot(m_slot, m_original);
}

} // namespace testsupport
