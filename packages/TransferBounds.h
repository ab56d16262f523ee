#pragma once
// The bounds of every transfer of the update engine: the catalogue, a package's
// archive and a newer Quorvane. Every server is plain HTTP and untrusted, and
// all of them share one download worker, on which every later job of the
// engine waits: a server that accepts and never answers, one that sends
// without end, or one that keeps up a trickle, must not hold it. A reply whose
// status is not 2xx is a failure too (redirects are not followed), so that no
// error page or redirect body is taken for the catalogue or a download.
#include "packages/TransferLimits.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdio>

// One transfer's bounds on its libcurl handle (which may be null: every call
// then fails as libcurl's own calls do). The write callback asks Admit before
// it takes a piece of the body, the progress callback asks BelowFloor at each
// report, and Perform runs the transfer.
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
    // Whether the transfer, `received` bytes of the body since its start, has
    // fallen below its floor: past the grace period, fewer bytes than the floor
    // rate since the start. When it has, the progress callback ends the
    // transfer, and Perform reports it as a time-out.
    bool BelowFloor(long long received);
    // curl_easy_perform, with the reply judged: one whose status is not 2xx
    // fails with CURLE_HTTP_RETURNED_ERROR, one whose body passes the largest
    // body with CURLE_FILESIZE_EXCEEDED, one that fell below its floor with
    // CURLE_OPERATION_TIMEDOUT, as libcurl's own waits end it. A transfer that
    // its progress callback aborted otherwise (the end of the program) keeps
    // CURLE_ABORTED_BY_CALLBACK.
    CURLcode Perform();

private:
    bool StatusFailed() const;

    CURL* m_curl;
    long long m_maxBodyBytes;
    long long m_taken = 0;
    bool m_tooLarge = false;
    long m_floorBytesPerSecond;
    long m_floorGraceSeconds;
    std::chrono::steady_clock::time_point m_start;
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
