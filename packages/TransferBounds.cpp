#include "packages/TransferBounds.h"

#include "packages/LookupThreads.h"

CTransferBounds::CTransferBounds(CURL* curl, const TransferLimits& limits, long long maxBodyBytes)
    : m_curl(curl),
      m_maxBodyBytes(maxBodyBytes),
      m_floorBytesPerSecond(limits.floorBytesPerSecond),
      m_floorGraceSeconds(limits.floorGraceSeconds),
      m_start(std::chrono::steady_clock::now())
{
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    // libcurl checks this against an announced length only; Admit counts the
    // bodies that come without one.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes));
    // A name lookup runs on a thread of libcurl's own, and after a time-out,
    // or a cut at the end of the program, libcurl would wait for that thread,
    // which may hang in the system's resolver well past any bound. Told to
    // exit quickly, it leaves the thread to end by itself.
    KeepWinsockForLookups();
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
}

bool CTransferBounds::Admit(size_t n)
{
    // The status line has been read before the first byte of the body, so an
    // error page or a redirect's body is never taken at all.
    if (StatusFailed())
        return false;
    if (static_cast<unsigned long long>(n) > static_cast<unsigned long long>(m_maxBodyBytes - m_taken)) {
        m_tooLarge = true;
        return false;
    }
    m_taken += static_cast<long long>(n);
    return true;
}

bool CTransferBounds::BelowFloor(long long received)
{
    using namespace std::chrono;
    const long long elapsedMs = duration_cast<milliseconds>(steady_clock::now() - m_start).count();
    if (elapsedMs < static_cast<long long>(m_floorGraceSeconds) * 1000)
        return false;
    // The average since the start, not the recent speed: a pause after a good
    // start costs nothing while the bytes so far still cover the floor, and a
    // trickle below it ends however steady it is.
    if (received * 1000 < static_cast<long long>(m_floorBytesPerSecond) * elapsedMs)
        m_belowFloor = true;
    return m_belowFloor;
}

CURLcode CTransferBounds::Perform()
{
    m_start = std::chrono::steady_clock::now();
    CURLcode result = curl_easy_perform(m_curl);
    // Ended for its pace as libcurl's own waits end a slow transfer, and
    // failed as any of them.
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return m_belowFloor ? CURLE_OPERATION_TIMEDOUT : result;
    // Also a reply without a body, which no write callback has seen.
    if (StatusFailed())
        return CURLE_HTTP_RETURNED_ERROR;
    if (m_tooLarge)
        return CURLE_FILESIZE_EXCEEDED;
    return result;
}

bool CTransferBounds::StatusFailed() const
{
    // 0 while no status line has arrived.
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    return status != 0 && (status < 200 || status > 299);
}

size_t WriteBoundedFile(char* data, size_t size, size_t count, void* sink)
{
    BoundedFile* target = static_cast<BoundedFile*>(sink);
    // libcurl hands the body over with a size of 1.
    const size_t n = size * count;
    if (!target->bounds->Admit(n))
        return 0;
    return std::fwrite(data, 1, n, target->file);
}
