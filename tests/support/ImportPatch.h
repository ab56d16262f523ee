#pragma once

#include <windows.h>

namespace testsupport {

// Points this program's own import of one function of a DLL (as its import
// table names them) at a replacement while the object lives, so that a test
// can make a system call fail, or watch it, where the code under test calls it.
class ImportPatch {
public:
    ImportPatch(const char* dll, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Installed() const { return m_slot != nullptr; }
    // The function the import pointed at before.
    void* Original() const { return m_original; }

private:
    void** m_slot = nullptr;
    void* m_original = nullptr;
};

} // namespace testsupport
