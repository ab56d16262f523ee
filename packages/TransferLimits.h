#pragma once
// The limits of every transfer of the update engine (the catalogue, a
// package's archive, a newer Quorvane); TransferBounds.h applies them.

// How long a transfer waits on a server that does not answer: at most
// connectSeconds to connect (the name lookup included), then it ends when
// fewer than lowSpeedBytesPerSecond arrive for lowSpeedSeconds on end. A
// server that keeps up a trickle stays above such a limit, so from
// floorGraceSeconds after its start on a transfer also ends when it falls
// below floorBytesPerSecond: on average since its start, or over its most
// recent floorWindowSeconds (at least floor × window bytes in every such
// window), so that no burst, however large, buys a trickle after it more than
// about one window. The catalogue, small and waited for by the window, ends
// catalogueSeconds after its start whatever the server does. And how large a
// downloaded file (a package's archive, a newer Quorvane) may grow. Generous,
// for slow real servers and for packages far larger than any real one.
struct TransferLimits {
    long connectSeconds;
    long lowSpeedBytesPerSecond;
    long lowSpeedSeconds;
    long long maxFileBytes;
    long floorBytesPerSecond;
    long floorGraceSeconds;
    long floorWindowSeconds;
    long catalogueSeconds;
};
// The engine always transfers with these; tests shorten them to see a silent
// server cut off, or an endless body stopped, without waiting that long.
constexpr TransferLimits kTransferLimits = {15, 1, 30, 2LL * 1024 * 1024 * 1024, 1024, 60, 60, 120};
