/*
 * Writes the runtime's log. OpenLog and CloseLog set and clear the target file and the minimum
 * severity. Each Log call appends one line under g_logLock, or writes nothing when logging is off
 * or the severity is below the minimum.
 */
#include "platform/cef/RuntimeInternal.h"

#include <cstdio>
#include <mutex>

namespace cefimpl {
namespace {

std::mutex g_logLock;
std::wstring g_logPath;
cef_log_severity_t g_logMinimum = LOGSEVERITY_DISABLE;

const char* SeverityName(cef_log_severity_t severity)
{
    switch (severity) {
    case LOGSEVERITY_VERBOSE: return "VERBOSE";
    case LOGSEVERITY_INFO: return "INFO";
    case LOGSEVERITY_WARNING: return "WARNING";
    case LOGSEVERITY_ERROR: return "ERROR";
    default: return "ERROR_REPORT";
    }
}

} // namespace

void OpenLog(const CefString& path, cef_log_severity_t minimum)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_logPath = path.ToWString();
    g_logMinimum = minimum;
}

void CloseLog()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_logPath.clear();
    g_logMinimum = LOGSEVERITY_DISABLE;
}

void Log(cef_log_severity_t severity, const std::string& utf8Line)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    // Relies on the severity enum rising with importance: a VERBOSE line is skipped when the
    // minimum is INFO.
    if (g_logPath.empty() || g_logMinimum == LOGSEVERITY_DISABLE || severity < g_logMinimum)
        return;
    // Opened for every line, so that the file is complete whenever the process ends.
    FILE* file = _wfopen(g_logPath.c_str(), L"ab");
    if (!file)
        return;
    // Lines look like [1234:INFO] text. The lock is held across the write so lines from different
    // threads do not interleave.
    std::fprintf(file, "[%lu:%s] %s\n", GetCurrentThreadId(), SeverityName(severity), utf8Line.c_str());
    std::fclose(file);
}

void Log(cef_log_severity_t severity, const std::wstring& line)
{
    Log(severity, CefWideToUtf8(line));
}

} // namespace cefimpl
