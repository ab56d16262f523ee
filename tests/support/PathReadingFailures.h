#pragma once
// Makes this program's readings of an open file's path fail as they fail on a
// volume that the mount manager does not know (a RAM disk, a volume without a
// drive letter): its own imports of GetFinalPathNameByHandleW and
// GetFileInformationByHandleEx point at stand-ins while the object lives.
#include "ImportPatch.h"

#include <windows.h>

#include <atomic>

namespace testsupport {

enum class FailingReadings {
    DosPath,      // the final path with a drive letter fails; the other final paths are read as ever
    FinalPaths,   // every final path fails; the file's name information is read as ever
    Every,        // every final path and the file's name information fail
};

class PathReadingFailures {
public:
    explicit PathReadingFailures(FailingReadings failing);
    PathReadingFailures(const PathReadingFailures&) = delete;
    PathReadingFailures& operator=(const PathReadingFailures&) = delete;

    // Both imports are the program's own and point at the stand-ins.
    bool Installed() const { return m_prepared && m_finalPath.Installed() && m_information.Installed(); }
    // The readings refused so far.
    int Refused() const { return s_refused.load(); }

private:
    static DWORD WINAPI FinalPath(HANDLE file, LPWSTR path, DWORD chars, DWORD flags);
    static BOOL WINAPI Information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID buffer, DWORD bytes);
    // Takes the originals and the mode before the stand-ins can be reached.
    static bool Prepare(FailingReadings failing);

    static FailingReadings s_failing;
    static std::atomic<int> s_refused;
    bool m_prepared;
    ImportPatch m_finalPath;
    ImportPatch m_information;
};

} // namespace testsupport
