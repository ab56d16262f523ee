#include "PathReadingFailures.h"

namespace testsupport {

namespace {

using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
using InformationFunction = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

FinalPathFunction g_finalPath = nullptr;
InformationFunction g_information = nullptr;

void* Kernel32Function(const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

} // namespace

// Static, so every instance shares them; each construction resets the mode and the count.
FailingReadings PathReadingFailures::s_failing = FailingReadings::DosPath;
std::atomic<int> PathReadingFailures::s_refused{0};

PathReadingFailures::PathReadingFailures(FailingReadings failing)
    : m_prepared(Prepare(failing)),
      m_finalPath("kernel32.dll", "GetFinalPathNameByHandleW", reinterpret_cast<void*>(&FinalPath)),
      m_information("kernel32.dll", "GetFileInformationByHandleEx", reinterpret_cast<void*>(&Information))
{
}

bool PathReadingFailures::Prepare(FailingReadings failing)
{
    g_finalPath = reinterpret_cast<FinalPathFunction>(Kernel32Function("GetFinalPathNameByHandleW"));
    g_information = reinterpret_cast<InformationFunction>(Kernel32Function("GetFileInformationByHandleEx"));
    s_failing = failing;
    s_refused = 0;
    return g_finalPath != nullptr && g_information != nullptr;
}

DWORD WINAPI PathReadingFailures::FinalPath(HANDLE file, LPWSTR path, DWORD chars, DWORD flags)
{
    // VOLUME_NAME_DOS is 0: the volume bits say which name is asked for.
    const DWORD kVolumeBits = VOLUME_NAME_GUID | VOLUME_NAME_NT | VOLUME_NAME_NONE;
    // In DosPath mode only a request for the drive-letter name fails, and a request for
    // VOLUME_NAME_GUID passes through; in FinalPaths and Every modes every request fails.
    if (s_failing != FailingReadings::DosPath || (flags & kVolumeBits) == VOLUME_NAME_DOS) {
        ++s_refused;
        // What the call answers on a volume that the mount manager does not know.
        SetLastError(ERROR_INVALID_FUNCTION);
        return 0;
    }
    return g_finalPath(file, path, chars, flags);
}

BOOL WINAPI PathReadingFailures::Information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID buffer, DWORD bytes)
{
    // Only the FileNameInfo class fails, and only in Every mode; other information classes pass
    // through.
    if (s_failing == FailingReadings::Every && kind == FileNameInfo) {
        ++s_refused;
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    return g_information(file, kind, buffer, bytes);
}

} // namespace testsupport
