/*
 * A thin libcurl client for the loopback test server, whose address is read from the environment
 * on each use. Every exchange goes through Transfer. Control requests POST a hand-built JSON body
 * or an empty one, and hex-encode all byte fields so that any bytes survive the JSON text. A
 * failing exchange records a nonfatal GoogleTest failure and still returns whatever text arrived,
 * so the test goes on and fails at the end. Requests reads the recorded requests back from a
 * line-oriented reply.
 */
#include "TestServer.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace testsupport {
namespace {

// An unset variable gives an empty string, which is how ServerUrl reports that no server is
// running.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// libcurl write callback that appends each chunk to the std::string passed as user data; returning
// anything other than the full byte count would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Uses a fresh easy handle per call. A non-null postBody makes it a POST, even when the body is
// empty, and null makes it a GET; status becomes 0 when no response arrived at all.
std::string Transfer(const std::string& url, const std::string* postBody, long* status)
{
    std::string reply;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    // Keeps loopback traffic away from any proxy named in the environment, which could otherwise
    // swallow or alter the request.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
        // An explicit size lets the body carry NUL bytes, which a strlen-based length would cut
        // short.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    }
    CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK)
        ADD_FAILURE() << "request to " << url << " failed: " << curl_easy_strerror(rc);
    if (status)
        *status = code;
    return reply;
}

// Only a 200 answer counts as success; any other status is reported together with the server's
// reply text, so its error message appears in the test log.
std::string Control(const std::string& what, const std::string& body)
{
    std::string url = ServerUrl();
    if (url.empty()) {
        ADD_FAILURE() << "the loopback test server is not running (TEST_HTTP_URL unset)";
        return std::string();
    }
    long status = 0;
    std::string reply = Transfer(url + what, &body, &status);
    if (status != 200)
        ADD_FAILURE() << "control request " << what << " answered " << status << ": " << reply;
    return reply;
}

std::string Json(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Two lower-case digits per byte, high nibble first; for example the bytes 0x01 0xff become
// "01ff".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reads two digits at a time, so a trailing odd digit is dropped, and std::stoi throws on a pair
// that is not hex.
std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string Utf8(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    // The first call only measures the UTF-8 byte count, and the second fills a buffer of exactly
    // that size.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Letters, digits and "/-_." stay as they are, and every other byte becomes %XX in upper case. A
// prefix such as "/t/12.34-000001" passes through untouched, while a space becomes "%20".
std::string UrlEncode(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    // Lengths are compared first, so a name that merely starts with the other (such as "Content"
    // and "Content-Type") does not match.
    return a.size() == b.size() && _strnicmp(a.c_str(), b.c_str(), a.size()) == 0;
}

} // namespace

std::string ServerUrl()
{
    return Env("TEST_HTTP_URL");
}

std::wstring ServerRoot()
{
    std::string root = Env("TEST_HTTP_ROOT");
    // Widens each byte on its own, so the result is right only for an ASCII root.
    return std::wstring(root.begin(), root.end());
}

std::string UniquePrefix()
{
    // Wine hands out the ids of ended processes again at once, and the server
    // keeps every request it recorded: the id alone would let a later test
    // process see an earlier one's requests. The counter's reading at the first
    // call tells two processes of one id apart.
    static const std::string process = [] {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return std::to_string(GetCurrentProcessId()) + "." + std::to_string(now.QuadPart);
    }();
    // Fixed width, so that no prefix starts another one ("-1" would start "-10").
    static std::atomic<int> counter{0};
    char number[16];
    // The atomic increment gives distinct numbers across threads; the third call, for example,
    // yields "/t/<pid>.<counter>-000003".
    std::snprintf(number, sizeof number, "-%06d", ++counter);
    return "/t/" + process + number;
}

// Optional fields are sent only when set, so the server's defaults apply otherwise, and raw_hex is
// sent only in "raw" mode.
void Script(const ScriptedReply& r)
{
    std::ostringstream j;
    j << "{\"path\":" << Json(r.path) << ",\"status\":" << r.status << ",\"mode\":" << Json(r.mode)
      << ",\"body_hex\":" << Json(Hex(r.body)) << ",\"headers\":[";
    for (size_t i = 0; i < r.headers.size(); ++i)
        j << (i ? "," : "") << "[" << Json(r.headers[i].first) << "," << Json(r.headers[i].second) << "]";
    j << "]";
    if (!r.reason.empty())
        j << ",\"reason\":" << Json(r.reason);
    if (r.repeat > 0)
        j << ",\"repeat\":" << r.repeat;
    if (r.delay > 0)
        j << ",\"delay\":" << r.delay;
    if (r.piece > 0)
        j << ",\"piece\":" << r.piece;
    if (!r.lead.empty())
        j << ",\"lead_hex\":" << Json(Hex(r.lead));
    if (r.dropAfter >= 0)
        j << ",\"drop_after\":" << r.dropAfter;
    if (r.mode == "raw")
        j << ",\"raw_hex\":" << Json(Hex(r.raw));
    if (r.wait > 0)
        j << ",\"wait\":" << r.wait;
    if (r.times > 0)
        j << ",\"times\":" << r.times;
    j << "}";
    Control("/_control/script", j.str());
}

std::string RecordedRequest::Header(const std::string& name) const
{
    for (const auto& h : headers)
        if (SameNameIgnoringCase(h.first, name))
            return h.second;
    return std::string();
}

bool RecordedRequest::HasHeader(const std::string& name) const
{
    for (const auto& h : headers)
        if (SameNameIgnoringCase(h.first, name))
            return true;
    return false;
}

// Parses blocks of "REQUEST <method> <target>", "H <name>: <value>" and "B <hex body>" lines, each
// closed by "END", which appends a copy of the block. The status of this exchange is not checked,
// so a failed exchange gives an empty list.
std::vector<RecordedRequest> Requests(const std::string& prefix)
{
    std::vector<RecordedRequest> out;
    long status = 0;
    std::string text = Transfer(ServerUrl() + "/_control/requests?prefix=" + UrlEncode(prefix), nullptr, &status);
    std::istringstream lines(text);
    std::string line;
    RecordedRequest current;
    while (std::getline(lines, line)) {
        if (line.rfind("REQUEST ", 0) == 0) {
            current = RecordedRequest();
            // The method runs from column 8 up to the next space, and the target is everything
            // after that space.
            size_t space = line.find(' ', 8);
            current.method = line.substr(8, space - 8);
            current.target = line.substr(space + 1);
        } else if (line.rfind("H ", 0) == 0) {
            size_t colon = line.find(": ", 2);
            current.headers.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
        } else if (line.rfind("B ", 0) == 0) {
            current.body = Unhex(line.substr(2));
        } else if (line == "END") {
            out.push_back(current);
        }
    }
    return out;
}

void Reset(const std::string& prefix)
{
    Control("/_control/reset?prefix=" + UrlEncode(prefix), std::string());
}

void MakeZip(const std::wstring& path, const std::vector<ZipEntrySpec>& entries)
{
    std::ostringstream j;
    j << "{\"path\":" << Json(UnixPath(path)) << ",\"entries\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntrySpec& e = entries[i];
        // With rawName set, the name field is sent empty and its bytes travel as name_hex instead,
        // so names that are not valid UTF-8 reach the server intact.
        j << (i ? "," : "") << "{\"name\":" << Json(e.rawName ? std::string() : e.name) << ",\"data_hex\":" << Json(Hex(e.data))
          << ",\"method\":" << Json(e.method) << ",\"date_time\":[";
        for (int k = 0; k < 6; ++k)
            j << (k ? "," : "") << e.dateTime[k];
        j << "]";
        if (e.repeat > 0)
            j << ",\"repeat\":" << e.repeat;
        if (e.externalAttr >= 0)
            j << ",\"external_attr\":" << e.externalAttr;
        if (e.badCrc)
            j << ",\"bad_crc\":true";
        if (e.rawName)
            j << ",\"name_hex\":" << Json(Hex(e.name));
        j << "}";
    }
    j << "]}";
    Control("/_control/zip", j.str());
}

void WriteRandomFile(const std::wstring& path, long long size, unsigned seed)
{
    // Every parameter travels in the query string, with an empty POST body.
    Control("/_control/random?path=" + UrlEncode(UnixPath(path)) + "&size=" + std::to_string(size) +
                "&seed=" + std::to_string(seed),
            std::string());
}

std::string PythonMd5(const std::wstring& path)
{
    long status = 0;
    // The reply body is the digest itself; on failure the same string carries the server's error
    // text, and that is what is returned.
    std::string md5 = Transfer(ServerUrl() + "/_control/md5?path=" + UrlEncode(UnixPath(path)), nullptr, &status);
    if (status != 200)
        ADD_FAILURE() << "md5 of " << UnixPath(path) << " failed: " << md5;
    return md5;
}

std::string UnixPath(const std::wstring& windowsPath)
{
    // Wine's own mapping, which also knows the test drives T: and U:.
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Looked up once per process. The string it returns is freed with HeapFree below.
    static ToUnix toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix) {
        if (char* p = toUnix(windowsPath.c_str())) {
            std::string out(p);
            HeapFree(GetProcessHeap(), 0, p);
            return out;
        }
    }
    // Used when the Wine export is missing or returns null: only a Z: path is converted, so
    // "Z:\tmp\a.zip" becomes "/tmp/a.zip", and any other path comes back as plain UTF-8.
    std::string utf8 = Utf8(windowsPath);
    if (utf8.size() > 2 && (utf8[0] == 'Z' || utf8[0] == 'z') && utf8[1] == ':') {
        utf8 = utf8.substr(2);
        for (char& c : utf8)
            if (c == '\\')
                c = '/';
    }
    return utf8;
}

// Does not check the status and reports only transport errors; the caller reads the status through
// the optional pointer.
std::string HttpGet(const std::string& url, long* status)
{
    return Transfer(url, nullptr, status);
}

} // namespace testsupport
