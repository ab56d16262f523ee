#pragma once
// Archive paths in use by a download and its install. Two packages of one name
// in other letter case (an Android and an iOS plug-in, say) come to the same
// archive in the temp folder and the same unpack folder beside it, so the
// download of the second must not empty the archive while the install of the
// first still reads it. A download claims its archive's path before it opens
// the archive and the install releases the claim when it is done with both; a
// second claim of the same path waits until then. Paths compare as the file
// system compares them: without regard to case.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class CArchiveClaims {
public:
    // Blocks until no claim holds the path, then holds it.
    void Acquire(const std::wstring& path);
    // Lets one claim of the path go; a path that is not held is passed over.
    void Release(const std::wstring& path);
    // Claims currently held (for the tests).
    size_t HeldCount();

private:
    bool IsHeld(const std::wstring& path) const;

    std::mutex m_lock;
    std::condition_variable m_released;
    std::vector<std::wstring> m_held;
};
