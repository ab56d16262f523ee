#pragma once
// The bounds of every transfer of the update engine: the catalogue, a package's
// archive and a newer Quorvane. Every server is plain HTTP and untrusted, and
// all of them share one download worker, on which every later job of the
// engine waits: a server that accepts and never answers, one that sends
// without end, or one that keeps up a trickle, after a burst or not, must not
// hold it. A reply whose status is not 2xx is a failure too (redirects are not
// followed), so that no error page or redirect body is taken for the catalogue
// or a download.
#include "packages/TransferLimits.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <vector>

// One transfer's bounds on its libcurl handle (which may be null: every call
// then fails as libcurl's own calls do). The write callback asks Admit before
// it takes a piece of the body, the progress callback hands each report to
// RecordProgress and then asks FellBelowFloor, and Perform runs the transfer.
class CTransferBounds {
public:
    // Sets the waits on `curl`, and maxBodyBytes as the largest body: a reply
    // that announces a longer one fails before its first byte.
    CTransferBounds(CURL* curl, const TransferLimits& limits, long long maxBodyBytes);
    CTransferBounds(const CTransferBounds&) = delete;
    CTransferBounds& operator=(const CTransferBounds&) = delete;

    // Whether the next `n` bytes of the body may be taken: not from a reply
    // whose status is not 2xx, and not past the largest body. When not, the
    // write callback takes nothing and libcurl ends the transfer.
    bool Admit(size_t n);
    // Takes in a progress report, `received` bytes of the body since the
    // start, and holds the transfer against its floor: past the grace period,
    // too few bytes for the floor rate since the start, or since the start of
    // its most recent window, put it below its floor for good.
    void RecordProgress(long long received);
    // Whether the transfer has fallen below its floor at one of its reports.
    // Then the progress callback ends it, and Perform reports it as a time-out.
    bool FellBelowFloor() const { return m_belowFloor; }
    // curl_easy_perform, with the reply judged: one whose status is not 2xx
    // fails with CURLE_HTTP_RETURNED_ERROR, one whose body passes the largest
    // body with CURLE_FILESIZE_EXCEEDED, one that fell below its floor with
    // CURLE_OPERATION_TIMEDOUT, as libcurl's own waits end it. A transfer that
    // its progress callback aborted otherwise (the end of the program) keeps
    // CURLE_ABORTED_BY_CALLBACK.
    CURLcode Perform();

private:
    // The body's bytes at a moment of the transfer, in ms since its start.
    struct ProgressSample {
        long long ms;
        long long received;
    };
    long long ElapsedMs() const;
    bool StatusFailed() const;

    CURL* m_curl;
    long long m_maxBodyBytes;
    long long m_taken = 0;
    bool m_tooLarge = false;
    long m_floorBytesPerSecond;
    long m_floorGraceSeconds;
    long m_floorWindowSeconds;
    std::chrono::steady_clock::time_point m_start;
    // The reports' counts, a fraction of the window apart at least, from the
    // latest one a whole window old on: the start of the window that the
    // floor is held to. A dozen at most, room for them made at the start.
    std::vector<ProgressSample> m_samples;
    bool m_belowFloor = false;
};

// Where a file download writes its body (CURLOPT_WRITEDATA for WriteBoundedFile).
struct BoundedFile {
    FILE* file;
    CTransferBounds* bounds;
};
// libcurl's write callback of a file download: the piece goes to the file
// when its bounds admit it. Returns the bytes written; fewer end the transfer.
size_t WriteBoundedFile(char* data, size_t size, size_t count, void* sink);

// What ends a transfer from its progress callback: the end of the program,
// known by the engine's flag that Stop sets (none: never cut), and the
// transfer's bounds, whose floor ends it when it is too slow (none: no floor).
// The flag alone, not the engine, so that the bounds need nothing of it.
struct TransferWatch {
    const std::atomic<bool>* stopping;
    CTransferBounds* bounds;
    // Whether the transfer, `received` bytes of its body so far, is to end
    // now. The end of the program is asked first: a transfer cut there is not
    // a failed one.
    bool Ends(long long received) const;
};
// libcurl's progress callback of the catalogue fetch and of Quorvane's own
// download, which show no progress; clientp is a TransferWatch. 1 aborts the
// transfer when the watch ends it.
int AbortWhenStopping(void* clientp, long long dltotal, long long dlnow, long long ultotal, long long ulnow);
