#pragma once
// Client side of the loopback test server (fixtures/test_server.py): its address,
// scripted replies, the requests it recorded, and the fixture makers it offers
// (zip archives, random files, MD5 of a file). Tests that use it are registered
// with HTTP, so the server runs before them.
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// "http://127.0.0.1:<port>", or empty when the server is not running.
std::string ServerUrl();
// Windows path of the folder the server serves files from (on drive Z:).
std::wstring ServerRoot();
// A path prefix no other test uses, such as "/t/1234.98765-000005": scripts and recorded
// requests under it belong to the caller alone.
std::string UniquePrefix();

struct ScriptedReply {
    std::string path;                 // exact request path it answers (no query)
    int status = 200;
    std::string reason;               // empty: the standard phrase
    HeaderList headers;
    std::string body;                 // any bytes
    long long repeat = 0;             // > 0: the body repeated that many times
    // "normal", "no-length" (close-delimited), "chunked", "slow", "drop", "raw",
    // "endless" (the body over and over, close-delimited, until the client goes)
    std::string mode = "normal";
    std::string lead;                 // endless: bytes sent at once before the first body
    double delay = 0;                 // seconds between pieces (slow, chunked, endless)
    int piece = 0;                    // bytes per piece; 0: the server's default
    long long dropAfter = -1;         // drop: body bytes sent before the cut
    std::string raw;                  // raw: the whole reply, bytes as given
    double wait = 0;                  // seconds of silence after the request, before the reply
    int times = 0;                    // > 0: used that many times, then forgotten
};
void Script(const ScriptedReply& reply);

struct RecordedRequest {
    std::string method;
    std::string target;               // as on the request line (absolute via a proxy)
    HeaderList headers;
    std::string body;
    // The first header of that name (case-insensitive), or empty.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};
std::vector<RecordedRequest> Requests(const std::string& prefix);
void Reset(const std::string& prefix);

struct ZipEntrySpec {
    std::string name;                 // as stored, "/" separated
    std::string data;                 // any bytes
    long long repeat = 0;             // > 0: data repeated that many times
    std::string method = "deflated";  // "stored", "deflated", "bzip2", "lzma"
    int dateTime[6] = {2020, 1, 2, 3, 4, 6};
    long long externalAttr = -1;      // -1: 0x10 for names ending in "/", else 0x20
    bool badCrc = false;              // store a CRC that does not match the data
    bool rawName = false;             // name bytes stored as given (any code page), no UTF-8 flag
};
// Writes a zip archive made by Python's zipfile at `path` (any Windows path).
void MakeZip(const std::wstring& path, const std::vector<ZipEntrySpec>& entries);
// Writes `size` pseudo-random bytes (the same for the same seed).
void WriteRandomFile(const std::wstring& path, long long size, unsigned seed);
// MD5 of a file as Python's hashlib computes it, lower-case hex.
std::string PythonMd5(const std::wstring& path);

// The Linux path of a Windows path, as Wine maps it.
std::string UnixPath(const std::wstring& windowsPath);

// A plain GET through libcurl: the body, and the status in *status.
std::string HttpGet(const std::string& url, long* status = nullptr);

} // namespace testsupport
