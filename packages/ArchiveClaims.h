#pragma once
// Package names in use by a download and its install. Two packages of one name
// (an Android and an iOS plug-in, say) share the archive path and the unpack
// folder in the temp folder, so the download of the second must not empty the
// archive while the install of the first still reads it. A download claims its
// package's name before it opens the archive and the install releases the claim
// when it is done with both; a second claim of the same name waits until then.
// Names compare as the file system compares them: without regard to case.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class CArchiveClaims {
public:
    // Blocks until no claim holds the name, then holds it.
    void Acquire(const std::wstring& name);
    // Lets one claim of the name go; a name that is not held is passed over.
    void Release(const std::wstring& name);
    // Claims currently held (for the tests).
    size_t HeldCount();

private:
    bool IsHeld(const std::wstring& name) const;

    std::mutex m_lock;
    std::condition_variable m_released;
    std::vector<std::wstring> m_held;
};
