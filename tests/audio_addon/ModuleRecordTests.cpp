// Kestrane.node as a file: what it exports, what it imports, and its record.
#include "HostRun.h"

#include "platform/node/node.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// The addon loaded into the test process, its dependencies (node.dll) found
// beside it.
class LoadedAddon {
public:
    // With an absolute path, LOAD_WITH_ALTERED_SEARCH_PATH makes Windows look for the addon's
    // dependencies in the addon's own folder first, so node.dll beside it resolves. On failure
    // m_module is null, and each test asserts on Module() before reading the image.
    LoadedAddon() : m_module(LoadLibraryExW(hostrun::KestranePath().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
    ~LoadedAddon()
    {
        // Only a module that actually loaded is released, so a failed load leaves nothing to free.
        if (m_module)
            FreeLibrary(m_module);
    }
    // Copies are deleted because two copies would each call FreeLibrary on one handle.
    LoadedAddon(const LoadedAddon&) = delete;
    LoadedAddon& operator=(const LoadedAddon&) = delete;

    HMODULE Module() const { return m_module; }
    // A loaded module's HMODULE is the address of its mapped image, so the RVAs in its headers are
    // added to this base.
    const BYTE* Base() const { return reinterpret_cast<const BYTE*>(m_module); }
    const IMAGE_NT_HEADERS* Headers() const
    {
        auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base());
        // e_lfanew is the offset from the start of the image to the NT headers.
        return reinterpret_cast<const IMAGE_NT_HEADERS*>(Base() + dos->e_lfanew);
    }
    // index is an IMAGE_DIRECTORY_ENTRY_* constant and is not range-checked.
    const IMAGE_DATA_DIRECTORY& Directory(int index) const { return Headers()->OptionalHeader.DataDirectory[index]; }
    bool Contains(const void* address) const
    {
        auto* p = static_cast<const BYTE*>(address);
        // This is a half-open range: the byte at Base() + SizeOfImage is already outside the
        // image.
        return p >= Base() && p < Base() + Headers()->OptionalHeader.SizeOfImage;
    }

private:
    HMODULE m_module;
};

// Each char is cast to unsigned char before tolower, because passing a negative char would be
// undefined behaviour; DLL names in the import table may be in any case.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

TEST(ModuleRecord, TheRecordIsTheOnlyExport)
{
    LoadedAddon addon;
    ASSERT_NE(nullptr, addon.Module()) << GetLastError();
    const IMAGE_DATA_DIRECTORY& directory = addon.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    // A VirtualAddress of 0 means the image has no export table at all.
    ASSERT_NE(0u, directory.VirtualAddress);
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(addon.Base() + directory.VirtualAddress);
    // NumberOfFunctions counts every slot in the export address table, including exports by
    // ordinal only, so 1 rules out unnamed exports as well.
    EXPECT_EQ(1u, exports->NumberOfFunctions);
    ASSERT_EQ(1u, exports->NumberOfNames);
    auto* names = reinterpret_cast<const DWORD*>(addon.Base() + exports->AddressOfNames);
    // AddressOfNames is an array of RVAs, each pointing to a NUL-terminated export name.
    EXPECT_STREQ("Kestrane_module", reinterpret_cast<const char*>(addon.Base() + names[0]));
}

TEST(ModuleRecord, FieldsNameVersionFileRegistrationAndModule)
{
    LoadedAddon addon;
    ASSERT_NE(nullptr, addon.Module()) << GetLastError();
    // The record is exported data, so GetProcAddress gives the address of the variable itself,
    // which is read here as a struct.
    auto* record = reinterpret_cast<const node::ModuleRecord*>(GetProcAddress(addon.Module(), "Kestrane_module"));
    ASSERT_NE(nullptr, record);
    // The record must lie inside this image, not be forwarded to another module.
    ASSERT_TRUE(addon.Contains(record));
    EXPECT_EQ(11, record->version);
    EXPECT_EQ(nullptr, record->libraryHandle);
    EXPECT_STREQ("..\\Kestrane.cpp", record->fileName);
    ASSERT_NE(nullptr, record->registerModule);
    // The function pointer is cast to void* only so that Contains can check where it points.
    EXPECT_TRUE(addon.Contains(reinterpret_cast<const void*>(record->registerModule)));
    EXPECT_STREQ("Kestrane", record->moduleName);
}

TEST(ModuleRecord, ImportsTheEngineFromNodeDllAndMciFromWinmm)
{
    LoadedAddon addon;
    ASSERT_NE(nullptr, addon.Module()) << GetLastError();
    const IMAGE_DATA_DIRECTORY& directory = addon.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(0u, directory.VirtualAddress);
    std::vector<std::string> libraries;
    std::vector<std::string> fromWinmm;
    // The import descriptors end with an all-zero entry, and a zero Name marks that entry.
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(addon.Base() + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
        std::string library = Lower(reinterpret_cast<const char*>(addon.Base() + entry->Name));
        libraries.push_back(library);
        if (library != "winmm.dll")
            continue;
        // OriginalFirstThunk is the import lookup table, which keeps the names after the loader
        // has overwritten FirstThunk with addresses; a zero entry ends it.
        for (auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(addon.Base() + entry->OriginalFirstThunk);
             thunk->u1.AddressOfData != 0; ++thunk) {
            // Imports by ordinal carry no name and are skipped, so fromWinmm lists only named
            // imports.
            if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(addon.Base() + thunk->u1.AddressOfData);
            fromWinmm.push_back(reinterpret_cast<const char*>(byName->Name));
        }
    }
    // Names were lowercased above, so "NODE.DLL" in the image also matches.
    EXPECT_NE(libraries.end(), std::find(libraries.begin(), libraries.end(), "node.dll"));
    // MCI gets the commands as UTF-16, never in the ANSI code page.
    EXPECT_EQ(std::vector<std::string>{"mciSendStringW"}, fromWinmm);
    // The C++ runtimes are linked in: a host ships none of ours.
    for (const std::string& library : libraries)
        EXPECT_EQ(std::string::npos, library.find("libstdc++")) << library;
}
