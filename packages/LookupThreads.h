#pragma once
// The care that libcurl's lookup threads need once a transfer may leave one
// behind (CURLOPT_QUICK_EXIT): shared by Quorvane's transfers and Lumidor's login.

// A lookup thread that a timed-out transfer left behind closes a socket of its
// own when the lookup ends. Winsock stays started from the first call on, so
// that libcurl's clean-up after the transfer cannot close that socket under
// the thread, and its handle cannot be reused by the next transfer's
// connection before the thread closes it. The process's end releases it.
// Call it before every transfer that may leave a lookup thread behind.
void KeepWinsockForLookups();
