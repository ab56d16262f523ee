/*
 * Starts Winsock 2.2 on the first call; later calls do nothing more.
 */
#include "packages/LookupThreads.h"

#include <winsock2.h>

void KeepWinsockForLookups()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
