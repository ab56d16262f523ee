#include "launcher/SsoLogin.h"

#include "launcher/UserStore.h"
#include "packages/LookupThreads.h"
#include "packages/TextConversion.h"

#include <winsock2.h>
#include <windows.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A header line of this many bytes or fewer cannot name a ticket: "Location:"
// and a bare line feed are exactly 10.
constexpr uint32_t kShortestTicketHeader = 10;

const char kLocationTag[] = "Location:";

class CurlGlobal {
public:
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

class CurlEasy {
public:
    CurlEasy() : m_curl(curl_easy_init()) {}
    ~CurlEasy()
    {
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* Get() const { return m_curl; }

private:
    CURL* m_curl;
};

class HeaderCollector {
public:
    HeaderCollector()
    {
        m_buffer.length = 0;
        m_buffer.text = static_cast<char*>(std::malloc(1));
        if (!m_buffer.text) {
            std::fputs("malloc() failed\n", stderr);
            std::exit(1);
        }
        m_buffer.text[0] = '\0';
    }
    ~HeaderCollector() { std::free(m_buffer.text); }
    HeaderCollector(const HeaderCollector&) = delete;
    HeaderCollector& operator=(const HeaderCollector&) = delete;

    LoginHeaderBuffer* Get() { return &m_buffer; }
    uint32_t Length() const { return m_buffer.length; }

private:
    LoginHeaderBuffer m_buffer;
};

bool ContainsLocationTag(const char* data, size_t n)
{
    const size_t tag = sizeof(kLocationTag) - 1;
    for (size_t i = 0; i + tag <= n; ++i)
        if (std::memcmp(data + i, kLocationTag, tag) == 0)
            return true;
    return false;
}

// One value of the form, percent-encoded, so that "&", "=", "+", "%", blanks,
// zero bytes or bytes outside ASCII arrive as the same value instead of
// changing the form (application/x-www-form-urlencoded).
std::string FormValue(CURL* curl, const std::string& value)
{
    char* escaped = curl_easy_escape(curl, value.data(), static_cast<int>(value.size()));
    if (!escaped) {
        std::fputs("malloc() failed\n", stderr);
        std::exit(1);
    }
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

// The reply's body is not needed. libcurl's default sink would write it to
// standard output, which a window program such as the launcher does not have:
// a body larger than the C library's stream buffer then fails the whole
// transfer although the server has granted the ticket.
size_t DiscardBody(char* data, size_t size, size_t count, void* unused)
{
    return size * count;
}

std::string TicketUrl(const std::string& baseUrl)
{
    std::string url = baseUrl;
    if (!url.empty() && url.back() == '/')
        url.pop_back();
    return url + kSignOnTicketPath;
}

} // namespace

size_t OnLoginResponseHeader(char* data, size_t size, size_t count, void* collector)
{
    const size_t n = size * count;
    if (!ContainsLocationTag(data, n))
        return n;
    auto* buffer = static_cast<LoginHeaderBuffer*>(collector);
    char* grown = static_cast<char*>(std::realloc(buffer->text, buffer->length + n + 1));
    if (!grown) {
        std::fputs("realloc() failed\n", stderr);
        std::exit(1);
    }
    buffer->text = grown;
    buffer->length += static_cast<uint32_t>(n);
    buffer->text[buffer->length] = '\0';
    Utf8ToAnsi(buffer->text, data, n);
    return n;
}

std::optional<std::string> UserLogin(const std::string& userName, const std::string& password,
                                     const std::string& proxyAddress, const std::string& proxyPort,
                                     const std::string& signOnBaseUrl, const LoginWaits& waits)
{
    KeepWinsockForLookups();
    CurlGlobal global;
    CurlEasy easy;
    CURL* curl = easy.Get();
    if (!curl)
        return std::nullopt;
    HeaderCollector headers;

    const std::string body = "username=" + FormValue(curl, userName) + "&password=" + FormValue(curl, password);
    const std::string proxy = proxyAddress + ":" + proxyPort;
    if (!proxyAddress.empty() && !proxyPort.empty())
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    const std::string url = TicketUrl(signOnBaseUrl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Encoded, the body holds no zero byte, so its terminator gives its length.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnLoginResponseHeader);
    curl_easy_setopt(curl, CURLOPT_WRITEHEADER, headers.Get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    // A peer that stops answering, or answers too slowly, ends the login as a
    // failed transfer.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, waits.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, waits.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, waits.lowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, waits.totalSeconds);
    // A name lookup runs on a thread of libcurl's own, and after a time-out
    // libcurl would wait for that thread, which may hang in the system's
    // resolver well past any bound. Told to exit quickly, it leaves the thread
    // to end by itself (KeepWinsockForLookups).
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);

    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(rc));
        return std::nullopt;
    }
    // Only the length decides: the status code is not looked at, so a redirect
    // or a Content-Location header counts as well.
    if (headers.Length() <= kShortestTicketHeader)
        return std::string(kLoginRejected);
    UserStore().Save(userName, password);
    return std::string(kLoginAccepted);
}
