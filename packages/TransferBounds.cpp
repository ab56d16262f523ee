#include "packages/TransferBounds.h"

#include "packages/LookupThreads.h"

#include <algorithm>
#include <type_traits>

static_assert(std::is_same<curl_off_t, long long>::value, "AbortWhenStopping is libcurl's transfer-info callback");

namespace {

// The window's start is looked for among samples taken at least a tenth of a
// window apart: the floor is held over one window to 1.1 windows (and a
// report), and no more than a dozen samples are ever kept.
constexpr long long kSamplesPerWindow = 10;
constexpr size_t kMostSamples = kSamplesPerWindow + 2;

} // namespace

CTransferBounds::CTransferBounds(CURL* curl, const TransferLimits& limits, long long maxBodyBytes)
    : m_curl(curl),
      m_maxBodyBytes(maxBodyBytes),
      m_floorBytesPerSecond(limits.floorBytesPerSecond),
      m_floorGraceSeconds(limits.floorGraceSeconds),
      m_floorWindowSeconds(limits.floorWindowSeconds),
      m_start(std::chrono::steady_clock::now())
{
    m_samples.reserve(kMostSamples);
    m_samples.push_back({0, 0});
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

void CTransferBounds::RecordProgress(long long received)
{
    const long long nowMs = ElapsedMs();
    const long long windowMs = static_cast<long long>(m_floorWindowSeconds) * 1000;
    // Only the latest sample at or before the window's start is ever looked
    // at again: the ones before it go.
    const long long windowStartMs = nowMs - windowMs;
    size_t passed = 0;
    while (passed + 1 < m_samples.size() && m_samples[passed + 1].ms <= windowStartMs)
        ++passed;
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(passed));
    // Reports come at every piece: most of them are left out, so that what
    // is kept stays within the room made for it.
    if (nowMs - m_samples.back().ms >= std::max(windowMs / kSamplesPerWindow, 1LL) && m_samples.size() < kMostSamples)
        m_samples.push_back({nowMs, received});

    if (nowMs < static_cast<long long>(m_floorGraceSeconds) * 1000)
        return;
    const long long floor = m_floorBytesPerSecond;
    // The average since the start: a trickle below the floor ends however
    // steady it is.
    if (received * 1000 < floor * nowMs)
        m_belowFloor = true;
    // And the most recent window, so that what came before buys nothing
    // after it: a burst followed by a trickle ends about a window after the
    // burst, however large it was. A pause costs nothing while the window
    // around it still holds the floor's bytes.
    const ProgressSample& from = m_samples.front();
    if (from.ms <= windowStartMs && (received - from.received) * 1000 < floor * (nowMs - from.ms))
        m_belowFloor = true;
}

CURLcode CTransferBounds::Perform()
{
    m_start = std::chrono::steady_clock::now();
    m_samples.assign(1, {0, 0});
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

long long CTransferBounds::ElapsedMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - m_start).count();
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

bool TransferWatch::Ends(long long received) const
{
    if (stopping != nullptr && stopping->load())
        return true;
    if (bounds == nullptr)
        return false;
    // Too slow: ended, and failed as a time-out.
    bounds->RecordProgress(received);
    return bounds->FellBelowFloor();
}

int AbortWhenStopping(void* clientp, long long, long long dlnow, long long, long long)
{
    return static_cast<const TransferWatch*>(clientp)->Ends(dlnow) ? 1 : 0;
}
