#pragma once
// The login behind the page function "UserLogin": a CAS ticket-granting request
// (form POST of user name and password to "/v1/tickets/" over plain HTTP). The
// server announces a created ticket by its location, so a response header line
// holding "Location:" counts as success; the user is then remembered in the
// user store (UserStore.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The sign-on server the launcher logs in to: a setting of the build (host and
// an optional ":port"); plain HTTP is fixed.
#ifndef LUMIDOR_SIGN_ON_HOST
#define LUMIDOR_SIGN_ON_HOST "sso.tovrin.example"
#endif
constexpr const char* kDefaultSignOnBaseUrl = "http://" LUMIDOR_SIGN_ON_HOST;

// The ticket endpoint below the base URL.
constexpr const char* kSignOnTicketPath = "/v1/tickets/";

// What the login page gets back: the texts "true" and "false", not booleans.
constexpr const char* kLoginAccepted = "true";
constexpr const char* kLoginRejected = "false";

// How long a login waits on a server or proxy, so that no peer can hold the
// page's thread (in the default mode the window's) for ever: at most
// connectSeconds to connect, then the transfer ends when fewer than
// lowSpeedBytesPerSecond arrive for lowSpeedSeconds on end, and whatever the
// peer does it ends totalSeconds after it started (a trickle keeps above any
// speed limit). Generous, for slow real servers.
struct LoginWaits {
    long connectSeconds;
    long lowSpeedBytesPerSecond;
    long lowSpeedSeconds;
    long totalSeconds;
};
constexpr LoginWaits kLoginWaits = {15, 1, 30, 60};

// Header collector of one login call (CURLOPT_WRITEHEADER).
struct LoginHeaderBuffer {
    // The last header line that contained "Location:", converted to the ANSI
    // code page; always zero-terminated; heap memory (malloc/realloc).
    char* text;
    // Byte count of all header lines that contained "Location:" together.
    uint32_t length;
};

// libcurl header callback: `data` is one complete header line of size * count
// bytes (not zero-terminated), `collector` the call's LoginHeaderBuffer.
// Returns size * count; never stops the transfer.
size_t OnLoginResponseHeader(char* data, size_t size, size_t count, void* collector);

// Logs in with the page's user name and password (UTF-8 bytes) at
// signOnBaseUrl + "/v1/tickets/", through the proxy "address:port" when both
// are non-empty, and blocks until the transfer has ended.
// Returns "true" (the store now holds the user), "false" (the server gave no
// ticket location), or no value when the transfer failed or was cut off by
// `waits`; the page then gets no result (undefined).
// signOnBaseUrl is "http://host[:port]" with an optional path prefix, normally
// kDefaultSignOnBaseUrl. The launcher always logs in with kLoginWaits; tests
// shorten them to see a slow server cut off without waiting a minute.
std::optional<std::string> UserLogin(const std::string& userName, const std::string& password,
                                     const std::string& proxyAddress, const std::string& proxyPort,
                                     const std::string& signOnBaseUrl, const LoginWaits& waits = kLoginWaits);
