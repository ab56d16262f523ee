// The login against the loopback test server, each run in a child process
// (login_probe) whose application-data folder is a folder of the test.
#include "launcher/SsoLogin.h"
#include "launcher/UserStore.h"

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <curl/curl.h>

#include <cstring>

using namespace testsupport;

namespace {

const char kChineseUser[] = "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E";      // 王小明
const char kChinesePassword[] = "\xE5\xAF\x86\xE7\xA0\x81";             // 密码

std::wstring Hex(const std::string& bytes)
{
    if (bytes.empty())
        return L"-";
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

std::string Port(const std::string& url)
{
    return url.substr(url.rfind(':') + 1);
}

// A TCP socket bound to a free loopback port, whose address goes to *addr.
SOCKET BoundLoopbackSocket(sockaddr_in* addr)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    *addr = {};
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(addr), sizeof(*addr));
    int len = sizeof(*addr);
    getsockname(s, reinterpret_cast<sockaddr*>(addr), &len);
    return s;
}

// A loopback port that nothing listens on: bound once, then given back.
std::string ClosedPort()
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    sockaddr_in addr;
    SOCKET s = BoundLoopbackSocket(&addr);
    closesocket(s);
    WSACleanup();
    return std::to_string(ntohs(addr.sin_port));
}

// A loopback port whose connections never complete: it listens with no room
// for connections not yet accepted, and one connection of its own takes that
// room, so the system drops every further attempt without an answer.
class PortThatNeverConnects {
public:
    PortThatNeverConnects()
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        sockaddr_in addr;
        m_listener = BoundLoopbackSocket(&addr);
        listen(m_listener, 0);
        m_port = ntohs(addr.sin_port);
        m_filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        m_filled = connect(m_filler, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~PortThatNeverConnects()
    {
        closesocket(m_filler);
        closesocket(m_listener);
        WSACleanup();
    }
    PortThatNeverConnects(const PortThatNeverConnects&) = delete;
    PortThatNeverConnects& operator=(const PortThatNeverConnects&) = delete;

    bool Ready() const { return m_filled; }
    std::string Port() const { return std::to_string(m_port); }

private:
    SOCKET m_listener;
    SOCKET m_filler;
    bool m_filled;
    unsigned short m_port;
};

struct LoginRun {
    std::string result;   // "true", "false", "none", or "" when the probe did not report
    std::string output;   // the probe's standard output and error, line ends as LF
    DWORD milliseconds;   // how long the probe ran, its start included
};

struct LoginInput {
    std::string user;
    std::string password;
    std::string proxyAddress;
    std::string proxyPort;
};

// `waits` null: the launcher's own (kLoginWaits).
LoginRun RunLogin(const std::wstring& appData, const std::string& baseUrl, const LoginInput& in,
                  const LoginWaits* waits = nullptr)
{
    std::wstring cmd = Quote(ProgramFolder() + L"login_probe.exe") + L" ";
    if (waits)
        cmd += L"--waits=" + std::to_wstring(waits->connectSeconds) + L"," +
               std::to_wstring(waits->lowSpeedBytesPerSecond) + L"," + std::to_wstring(waits->lowSpeedSeconds) + L"," +
               std::to_wstring(waits->totalSeconds) + L" ";
    cmd += Quote(appData) + L" " + Quote(Wide(baseUrl)) + L" " + Hex(in.user) + L" " + Hex(in.password) + L" " +
           Hex(in.proxyAddress) + L" " + Hex(in.proxyPort);
    const DWORD start = GetTickCount();
    ProcessResult p = RunProcess(cmd, 60000);
    LoginRun run;
    run.milliseconds = GetTickCount() - start;
    EXPECT_TRUE(p.started) << "error " << p.startError;
    EXPECT_FALSE(p.timedOut);
    EXPECT_EQ(p.exitCode, 0u) << p.output;
    for (char c : p.output)
        if (c != '\r')
            run.output += c;
    size_t at = run.output.rfind("\nresult: ");
    if (at != std::string::npos) {
        run.result = run.output.substr(at + 9);
        while (!run.result.empty() && run.result.back() == '\n')
            run.result.pop_back();
    }
    return run;
}

class SsoLogin : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ServerUrl().empty()) << "the loopback test server is not running";
        MakeFolders(m_appData);
    }
    void TearDown() override { Reset(m_prefix); }

    std::string BaseUrl() const { return ServerUrl() + m_prefix; }
    std::string TicketPath() const { return m_prefix + "/v1/tickets/"; }
    std::wstring StoreFolder() const { return m_appData + L"\\Tovrin\\Tovrin User\\"; }
    std::wstring PasswordFile() const { return StoreFolder() + L"save.config"; }
    std::wstring UserNameFile() const { return StoreFolder() + L"username.properties"; }

    void ScriptTicketReply(int status, const HeaderList& headers, const std::string& body = std::string())
    {
        ScriptedReply reply;
        reply.path = TicketPath();
        reply.status = status;
        reply.headers = headers;
        reply.body = body;
        reply.times = 1;
        Script(reply);
    }
    void ScriptRawTicketReply(const std::string& raw)
    {
        ScriptedReply reply;
        reply.path = TicketPath();
        reply.mode = "raw";
        reply.raw = raw;
        reply.times = 1;
        Script(reply);
    }
    // A ticket granted after `wait` seconds of silence; in mode "slow" its
    // page comes in pieces of `piece` bytes with `delay` seconds after each.
    void ScriptLateTicketReply(double wait, const std::string& mode, int piece, double delay)
    {
        ScriptedReply reply;
        reply.path = TicketPath();
        reply.status = 201;
        reply.headers = {{"Location", "/v1/tickets/TGT-20"}};
        reply.body = "ticket page: 16";
        reply.wait = wait;
        reply.mode = mode;
        reply.piece = piece;
        reply.delay = delay;
        reply.times = 1;
        Script(reply);
    }
    void WriteOldStore()
    {
        MakeFolders(StoreFolder());
        ASSERT_TRUE(WriteFileBytes(PasswordFile(), "old-password-of-someone"));
        ASSERT_TRUE(WriteFileBytes(UserNameFile(), "old-user"));
    }
    void ExpectOldStore()
    {
        EXPECT_EQ(ReadFileBytes(PasswordFile()), "old-password-of-someone");
        EXPECT_EQ(ReadFileBytes(UserNameFile()), "old-user");
    }
    // A login that one of its waits ended: a failed transfer, with libcurl's
    // time-out as the only line before the result, and the store as it was.
    void ExpectTimedOutWithOldStore(const LoginRun& run)
    {
        EXPECT_EQ(run.result, "none") << run.output;
        const std::string line = std::string("curl_easy_perform() failed: ") +
                                 curl_easy_strerror(CURLE_OPERATION_TIMEDOUT) + "\n";
        EXPECT_EQ(run.output.rfind(line, 0), 0u) << "the only line before the result:\n" << run.output;
        ExpectOldStore();
    }
    void ExpectStoreHolds(const std::string& user, const std::string& password)
    {
        std::string saved;
        ASSERT_TRUE(ReadFileBytes(PasswordFile(), &saved));
        EXPECT_EQ(saved, password);
        ASSERT_TRUE(ReadFileBytes(UserNameFile(), &saved));
        EXPECT_EQ(saved, user);
    }

    TempDir m_dir{L"login"};
    std::wstring m_appData = m_dir / L"AppData\\Roaming";
    std::string m_prefix = UniquePrefix();
};

TEST_F(SsoLogin, TicketLocationInAnyResponseRemembersTheUser)
{
    struct Case {
        int status;
        HeaderList headers;
    };
    const Case cases[] = {
        {201, {{"Location", "http://sso.tovrin.example/v1/tickets/TGT-1-abcdef"}}},
        {302, {{"Location", "http://sso.tovrin.example/elsewhere"}}},
        {200, {{"Content-Location", "/v1/tickets/TGT-2"}}},
    };
    const std::string password = std::string("p&ss=w+rd% ") + kChinesePassword;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        RemoveTree(m_dir / L"AppData\\Roaming\\Tovrin");
        ScriptTicketReply(c.status, c.headers, "<html>ticket page</html>");

        LoginRun run = RunLogin(m_appData, BaseUrl(), {kChineseUser, password, "", ""});
        EXPECT_EQ(run.result, "true") << run.output;
        ExpectStoreHolds(kChineseUser, password);
        EXPECT_EQ(run.output.find("curl_easy_perform"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(password), std::string::npos) << "the password never reaches the output";
        EXPECT_EQ(run.output.find("password="), std::string::npos) << "nor does the body";
    }
    auto seen = Requests(TicketPath());
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& r : seen) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, TicketPath()) << "no redirect is followed";
        EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    }
}

TEST_F(SsoLogin, ResponseWithoutTicketLocationIsRejected)
{
    struct Case {
        int status;
        HeaderList headers;
    };
    const Case cases[] = {
        {400, {}},
        {400, {{"Content-Type", "text/plain"}}},
        {201, {{"location", "http://sso.tovrin.example/v1/tickets/TGT-3"}}},   // the tag is case-sensitive
        {201, {{"Location-Info", "none"}}},                                    // no colon behind the word
    };
    WriteOldStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers.empty() ? std::string("no headers") : c.headers[0].first);
        ScriptTicketReply(c.status, c.headers, "bad credentials");
        LoginRun run = RunLogin(m_appData, BaseUrl(), {"alice", "secret", "", ""});
        EXPECT_EQ(run.result, "false") << run.output;
        ExpectOldStore();
        EXPECT_EQ(run.output.find("curl_easy_perform"), std::string::npos) << run.output;
    }
}

TEST_F(SsoLogin, LengthOfTheLocationLinesDecides)
{
    struct Case {
        const char* what;
        std::string raw;
        const char* result;
    };
    const Case cases[] = {
        {"bare line feed: 10 bytes", "HTTP/1.1 201 Created\nLocation:\nContent-Length: 0\n\n", "false"},
        {"carriage return and line feed: 11 bytes",
         "HTTP/1.1 201 Created\r\nLocation:\r\nContent-Length: 0\r\n\r\n", "true"},
        {"two short lines add up", "HTTP/1.1 201 Created\nLocation:\nContent-Location:\nContent-Length: 0\n\n", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteOldStore();
        ScriptRawTicketReply(c.raw);
        LoginRun run = RunLogin(m_appData, BaseUrl(), {"bob", "pw", "", ""});
        EXPECT_EQ(run.result, c.result) << run.output;
        if (std::strcmp(c.result, "true") == 0)
            ExpectStoreHolds("bob", "pw");
        else
            ExpectOldStore();
    }
}

TEST_F(SsoLogin, FormBodyCarriesEachValueWhole)
{
    struct Case {
        std::string user;
        std::string password;
        std::string body;
    };
    const Case cases[] = {
        {"alice", "secret", "username=alice&password=secret"},
        {"", "", "username=&password="},
        {"", "pw", "username=&password=pw"},
        {"carol", "", "username=carol&password="},
        {"a&b=c", "1+2%3 4", "username=a%26b%3Dc&password=1%2B2%253%204"},
        {"x&password=evil", "=&", "username=x%26password%3Devil&password=%3D%26"},
        {kChineseUser, kChinesePassword,
         "username=%E7%8E%8B%E5%B0%8F%E6%98%8E&password=%E5%AF%86%E7%A0%81"},
        {std::string("nul\0cut", 7), "-._~", "username=nul%00cut&password=-._~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Reset(m_prefix);
        ScriptTicketReply(400, {});
        LoginRun run = RunLogin(m_appData, BaseUrl(), {c.user, c.password, "", ""});
        EXPECT_EQ(run.result, "false") << run.output;
        auto seen = Requests(TicketPath());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].body, c.body);
        EXPECT_EQ(seen[0].Header("Content-Length"), std::to_string(c.body.size()));
    }
}

TEST_F(SsoLogin, FailedTransferGivesNoResultAndLeavesTheStore)
{
    struct Case {
        const char* what;
        std::string baseUrl;
        std::string proxyAddress;
        std::string proxyPort;
        CURLcode code;
    };
    const std::string closed = ClosedPort();
    const Case cases[] = {
        {"no server", "http://127.0.0.1:" + closed, "", "", CURLE_COULDNT_CONNECT},
        {"proxy that does not answer", BaseUrl(), "127.0.0.1", closed, CURLE_COULDNT_CONNECT},
        {"connection closed without a reply", BaseUrl(), "", "", CURLE_GOT_NOTHING},
    };
    WriteOldStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.code == CURLE_GOT_NOTHING)
            ScriptRawTicketReply("");
        LoginRun run = RunLogin(m_appData, c.baseUrl, {"alice", "s3cret&pw", c.proxyAddress, c.proxyPort});
        EXPECT_EQ(run.result, "none") << run.output;
        const std::string line = std::string("curl_easy_perform() failed: ") + curl_easy_strerror(c.code) + "\n";
        EXPECT_EQ(run.output.rfind(line, 0), 0u) << "the only line before the result:\n" << run.output;
        EXPECT_EQ(run.output.find("s3cret"), std::string::npos);
        ExpectOldStore();
    }
}

TEST_F(SsoLogin, ProxyOnlyWhenAddressAndPortAreBothGiven)
{
    const std::string serverPort = Port(ServerUrl());
    const std::string closed = ClosedPort();

    // Through the proxy: the sign-on host is not resolvable here, so only the
    // test server acting as the proxy can answer, and it sees the absolute URL.
    ScriptTicketReply(201, {{"Location", "http://sso.tovrin.example/v1/tickets/TGT-9"}});
    const std::string viaProxyBase = kDefaultSignOnBaseUrl + m_prefix;
    LoginRun run = RunLogin(m_appData, viaProxyBase, {"dave", "pw", "127.0.0.1", serverPort});
    EXPECT_EQ(run.result, "true") << run.output;

    // One of the two empty: direct, even though the other names a dead proxy.
    const LoginInput direct[] = {{"erin", "pw", "127.0.0.1", ""}, {"fay", "pw", "", closed}};
    for (const LoginInput& in : direct) {
        ScriptTicketReply(201, {{"Location", "http://sso.tovrin.example/v1/tickets/TGT-10"}});
        run = RunLogin(m_appData, BaseUrl(), in);
        EXPECT_EQ(run.result, "true") << in.user << "\n" << run.output;
    }

    auto seen = Requests(TicketPath());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, kDefaultSignOnBaseUrl + TicketPath());
    EXPECT_EQ(seen[1].target, TicketPath());
    EXPECT_EQ(seen[2].target, TicketPath());
    EXPECT_EQ(seen[2].body, "username=fay&password=pw");
}

TEST_F(SsoLogin, StoreFoldersAreCreatedAndFilesReplacedWhole)
{
    ASSERT_FALSE(FolderExists(m_appData + L"\\Tovrin"));
    ScriptTicketReply(201, {{"Location", "/v1/tickets/TGT-11"}});
    LoginRun run = RunLogin(m_appData, BaseUrl(), {"a-rather-long-user-name", "a-rather-long-password", "", ""});
    ASSERT_EQ(run.result, "true") << run.output;
    EXPECT_TRUE(FolderExists(m_appData + L"\\Tovrin\\Tovrin User"));
    ExpectStoreHolds("a-rather-long-user-name", "a-rather-long-password");

    // Shorter values truncate; an empty password leaves an empty file, so the
    // next start shows the login page again.
    ScriptTicketReply(201, {{"Location", "/v1/tickets/TGT-12"}});
    run = RunLogin(m_appData, BaseUrl(), {"gil", "", "", ""});
    ASSERT_EQ(run.result, "true") << run.output;
    ExpectStoreHolds("gil", "");
    EXPECT_TRUE(FileExists(PasswordFile()));
}

TEST_F(SsoLogin, AcceptedWithoutApplicationDataFolderWritesNothing)
{
    const std::wstring missing = m_dir / L"NoSuchProfile\\AppData";
    ScriptTicketReply(201, {{"Location", "/v1/tickets/TGT-13"}});
    LoginRun run = RunLogin(missing, BaseUrl(), {"hal", "pw", "", ""});
    EXPECT_EQ(run.result, "true") << run.output;
    EXPECT_FALSE(FolderExists(m_dir / L"NoSuchProfile"));
}

// --- servers that stop answering ---------------------------------------------

// The launcher's waits for a silent peer cut down to 2 s each, so that it is
// cut off quickly; the bound on the whole login stays.
constexpr LoginWaits kShortWaits = {2, kLoginWaits.lowSpeedBytesPerSecond, 2, kLoginWaits.totalSeconds};
// libcurl takes the speed over its last five one-second samples, so the bytes
// of the request and of an early reply keep it up for up to six seconds.
constexpr DWORD kSpeedWindowMs = 6000;
// Starting a program under Wine, and a loaded machine.
constexpr DWORD kStartSlackMs = 4000;

TEST_F(SsoLogin, ServerThatStaysSilentEndsTheLoginAsAFailedTransfer)
{
    struct Case {
        const char* what;
        double wait;       // silence before the reply
        std::string mode;
        double delay;      // silence after each piece of the body
    };
    const Case cases[] = {
        {"silent from the start", 120, "normal", 0},
        {"silent after the ticket's headers", 0, "slow", 120},
    };
    WriteOldStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset(m_prefix);
        ScriptLateTicketReply(c.wait, c.mode, 1, c.delay);

        LoginRun run = RunLogin(m_appData, BaseUrl(), {"ivy", "pw", "", ""}, &kShortWaits);
        ExpectTimedOutWithOldStore(run);
        EXPECT_EQ(Requests(TicketPath()).size(), 1u) << "the server had the request";
        const DWORD bound = kShortWaits.lowSpeedSeconds * 1000;
        EXPECT_GE(run.milliseconds, bound);
        EXPECT_LT(run.milliseconds, bound + kSpeedWindowMs + kStartSlackMs);
    }
}

TEST_F(SsoLogin, ConnectionThatNeverCompletesEndsTheLoginAsAFailedTransfer)
{
    PortThatNeverConnects port;
    ASSERT_TRUE(port.Ready());
    WriteOldStore();
    const struct {
        const char* what;
        std::string baseUrl;
        std::string proxyPort;
    } cases[] = {
        {"to the server", "http://127.0.0.1:" + port.Port(), ""},
        {"to the proxy", BaseUrl(), port.Port()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoginRun run = RunLogin(m_appData, c.baseUrl, {"kim", "pw", c.proxyPort.empty() ? "" : "127.0.0.1", c.proxyPort},
                                &kShortWaits);
        ExpectTimedOutWithOldStore(run);
        const DWORD bound = kShortWaits.connectSeconds * 1000;
        EXPECT_GE(run.milliseconds, bound);
        EXPECT_LT(run.milliseconds, bound + kStartSlackMs);
    }
    EXPECT_TRUE(Requests(TicketPath()).empty());
}

TEST_F(SsoLogin, DrippingServerIsCutOffByTheBoundOnTheWholeLogin)
{
    // 201 with a ticket, then a page announced as 1000000 bytes that comes one
    // byte every half second: twice the speed limit, so only the bound on the
    // whole login, here 4 s, can end it.
    constexpr LoginWaits waits = {kShortWaits.connectSeconds, kLoginWaits.lowSpeedBytesPerSecond,
                                  kLoginWaits.lowSpeedSeconds, 4};
    WriteOldStore();
    ScriptedReply drip;
    drip.path = TicketPath();
    drip.status = 201;
    drip.headers = {{"Location", "/v1/tickets/TGT-21"}};
    drip.body = "x";
    drip.repeat = 1000000;
    drip.mode = "slow";
    drip.piece = 1;
    drip.delay = 0.5;
    drip.times = 1;
    Script(drip);

    LoginRun run = RunLogin(m_appData, BaseUrl(), {"lee", "pw", "", ""}, &waits);
    ExpectTimedOutWithOldStore(run);
    EXPECT_EQ(Requests(TicketPath()).size(), 1u) << "the server had the request";
    const DWORD bound = waits.totalSeconds * 1000;
    EXPECT_GE(run.milliseconds, bound);
    EXPECT_LT(run.milliseconds, bound + kStartSlackMs);
}

TEST_F(SsoLogin, SlowServerThatStillAnswersLogsIn)
{
    struct Case {
        const char* what;
        LoginWaits waits;
        double wait;    // silence before the reply
        int piece;      // bytes of the body at a time
        double delay;   // seconds after each piece
    };
    const Case cases[] = {
        // The launcher's own waits: a server that thinks for 4 s, then sends
        // its page in two pieces a second apart.
        {"the launcher's waits", kLoginWaits, 4, 8, 1},
        // Silence shorter than the low-speed time, then a trickle that lasts
        // longer than it: that limit is on the speed, not on the time taken.
        {"short waits", kShortWaits, 1, 2, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(m_appData + L"\\Tovrin");
        ScriptLateTicketReply(c.wait, "slow", c.piece, c.delay);

        LoginRun run = RunLogin(m_appData, BaseUrl(), {"jay", "pw", "", ""}, &c.waits);
        EXPECT_EQ(run.result, "true") << run.output;
        ExpectStoreHolds("jay", "pw");
        EXPECT_EQ(run.output.find("curl_easy_perform"), std::string::npos) << run.output;
        EXPECT_GE(run.milliseconds, static_cast<DWORD>((c.wait + c.delay) * 1000)) << "the server was slow";
    }
}

// Started the way the shell starts the launcher: a window program with no
// standard handles at all.
std::string RunWindowLogin(const std::wstring& appData, const std::string& baseUrl, const std::wstring& resultFile)
{
    std::wstring cmd = Quote(ProgramFolder() + L"login_probe_gui.exe") + L" " + Quote(appData) + L" " +
                       Quote(Wide(baseUrl)) + L" " + Hex("jill") + L" " + Hex("pw") + L" - - " + Quote(resultFile);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "login_probe_gui did not start";
        return std::string();
    }
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ReadFileBytes(resultFile);
}

TEST_F(SsoLogin, WindowProgramWithoutStandardOutputTakesALargeTicketPage)
{
    ScriptTicketReply(201, {{"Location", "/v1/tickets/TGT-14"}}, std::string(256 * 1024, 'x'));
    EXPECT_EQ(RunWindowLogin(m_appData, BaseUrl(), m_dir / L"result.txt"), "stdout: none\nresult: true\n");
    ExpectStoreHolds("jill", "pw");
}

// --- the header collector on its own -----------------------------------------

class HeaderBuffer {
public:
    HeaderBuffer()
    {
        m_buffer.text = static_cast<char*>(std::malloc(1));
        m_buffer.text[0] = '\0';
        m_buffer.length = 0;
    }
    ~HeaderBuffer() { std::free(m_buffer.text); }
    size_t Feed(std::string line) { return OnLoginResponseHeader(&line[0], 1, line.size(), &m_buffer); }
    LoginHeaderBuffer m_buffer;
};

TEST(OnLoginResponseHeader, CollectsOnlyLinesNamingALocation)
{
    HeaderBuffer b;
    EXPECT_EQ(b.Feed("HTTP/1.1 201 Created\r\n"), 22u);
    EXPECT_EQ(b.Feed("location: lower case\r\n"), 22u);
    EXPECT_EQ(b.m_buffer.length, 0u);
    EXPECT_STREQ(b.m_buffer.text, "");

    EXPECT_EQ(b.Feed("Location: /v1/tickets/TGT-1\r\n"), 29u);
    EXPECT_EQ(b.m_buffer.length, 29u);
    EXPECT_STREQ(b.m_buffer.text, "Location: /v1/tickets/TGT-1\r\n");

    // The text keeps the last matching line, in the ANSI code page (936 here);
    // the length keeps growing by the bytes of every matching line.
    const std::string chinese = std::string("Content-Location: /") + kChineseUser + "\r\n";
    EXPECT_EQ(b.Feed(chinese), chinese.size());
    EXPECT_EQ(b.m_buffer.length, 29u + chinese.size());
    EXPECT_STREQ(b.m_buffer.text, "Content-Location: /\xCD\xF5\xD0\xA1\xC3\xF7\r\n");
    EXPECT_EQ(b.Feed("\r\n"), 2u);
    EXPECT_EQ(b.m_buffer.length, 29u + chinese.size());
}

} // namespace
