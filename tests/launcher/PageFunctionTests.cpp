// The page functions as a page calls them: installation, proxy details per
// context, moving the window, quitting, the shell, and the login.
#include "launcher/PageFunctions.h"
#include "launcher/UserStore.h"

#include "AppDataRedirect.h"
#include "BrowserFixture.h"
#include "ChildProcess.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

using namespace testsupport;

namespace {

const wchar_t* const kNames[] = {L"GetAllUsers",  L"UserLogin",    L"UserRegist", L"ForgetPassword",
                                 L"MoveWindow",   L"SetProxyType", L"SetProxyInfo", L"GetProxyInfo",
                                 L"ExistIDE",     L"WinOpenUrl",   L"OpenTovrinIDE"};

// GetProxyInfo's members as "name=value;" in their order.
std::wstring ProxyInfo(const BrowserFixture& page, CefRefPtr<CefV8Context> context = nullptr)
{
    cef_testing::CallResult r = cef_testing::Call(context ? context : page.Context(), L"GetProxyInfo", {});
    if (!r.value || !r.value->IsObject())
        return L"(no object)";
    std::vector<CefString> keys;
    r.value->GetKeys(keys);
    std::wstring text;
    for (const CefString& key : keys) {
        CefRefPtr<CefV8Value> member = r.value->GetValue(key);
        text += key.ToWString() + L"=" + (member->IsString() ? member->GetStringValue().ToWString() : L"?") + L";";
    }
    return text;
}

const wchar_t kEmptyProxyInfo[] = L"ProxyUserName=;ProxyPassWord=;ProxyAddress=;Port=;ProxyType=;";

class PageFunctionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(page.Ready()); }
    BrowserFixture page;
};

TEST_F(PageFunctionTest, ElevenFunctionsOnTheWindowObjectInOrder)
{
    std::vector<CefString> keys;
    page.Context()->GetGlobal()->GetKeys(keys);
    ASSERT_EQ(keys.size(), 11u);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].ToWString(), kNames[i]);
        EXPECT_TRUE(page.Context()->GetGlobal()->GetValue(keys[i])->IsFunction());
    }
    CefRefPtr<CefV8Value> fn = page.Context()->GetGlobal()->GetValue(L"GetAllUsers");
    CefRefPtr<CefV8Value> result;
    CefString exception;
    EXPECT_FALSE(fn->GetFunctionHandler()->Execute(L"getAllUsers", nullptr, {}, result, exception))
        << "names are exact";
    EXPECT_EQ(result.get(), nullptr);
}

TEST_F(PageFunctionTest, FunctionsWithoutNativeWorkReturnTheirName)
{
    for (const wchar_t* name : {L"GetAllUsers", L"UserRegist", L"ForgetPassword"}) {
        for (const CefV8ValueList& args : {CefV8ValueList{}, CefV8ValueList{Int(1), Str(L"x"), Num(2.5)}}) {
            cef_testing::CallResult r = page.Call(name, args);
            ASSERT_TRUE(r.handled);
            ASSERT_NE(r.value.get(), nullptr);
            EXPECT_EQ(r.value->GetStringValue().ToWString(), name);
            EXPECT_TRUE(r.exception.empty());
        }
    }
}

TEST_F(PageFunctionTest, ProxyDetailsAreKeptAndReturnedInOrder)
{
    EXPECT_EQ(ProxyInfo(page), kEmptyProxyInfo);
    cef_testing::CallResult set = page.Call(L"SetProxyInfo", {Str(L"user"), Str(L"\x5BC6\x7801"), Str(L"10.0.0.1"), Str(L"8080")});
    EXPECT_TRUE(set.handled);
    EXPECT_EQ(set.value.get(), nullptr) << "undefined";
    EXPECT_TRUE(page.Call(L"SetProxyType", {Str(L"http")}).handled);
    EXPECT_EQ(ProxyInfo(page), L"ProxyUserName=user;ProxyPassWord=\x5BC6\x7801;ProxyAddress=10.0.0.1;Port=8080;ProxyType=http;");

    cef_testing::Reload(page.Browser());
    EXPECT_EQ(ProxyInfo(page), kEmptyProxyInfo) << "a reload starts with empty details";
}

TEST_F(PageFunctionTest, WrongArgumentsChangeNothingAndReturnUndefined)
{
    page.Call(L"SetProxyInfo", {Str(L"u"), Str(L"p"), Str(L"a"), Str(L"1")});
    page.Call(L"SetProxyType", {Str(L"t")});
    const std::wstring before = ProxyInfo(page);
    const struct {
        const wchar_t* name;
        CefV8ValueList args;
    } calls[] = {
        {L"SetProxyInfo", {Str(L"1"), Str(L"2"), Str(L"3")}},
        {L"SetProxyInfo", {Str(L"1"), Str(L"2"), Str(L"3"), Str(L"4"), Str(L"5")}},
        {L"SetProxyInfo", {Str(L"1"), Str(L"2"), Str(L"3"), Int(4)}},
        {L"SetProxyInfo", {Str(L"1"), CefV8Value::CreateNull(), Str(L"3"), Str(L"4")}},
        {L"SetProxyInfo", {}},
        {L"SetProxyType", {Int(1)}},
        {L"SetProxyType", {Str(L"a"), Str(L"b")}},
        {L"SetProxyType", {}},
    };
    for (const auto& c : calls) {
        cef_testing::CallResult r = page.Call(c.name, c.args);
        EXPECT_TRUE(r.handled);
        EXPECT_EQ(r.value.get(), nullptr);
        EXPECT_TRUE(r.exception.empty()) << "no exception for the page";
    }
    EXPECT_EQ(ProxyInfo(page), before);
}

TEST_F(PageFunctionTest, FramesDoNotShareProxyDetails)
{
    CefRefPtr<CefFrame> frame = cef_testing::AddFrame(page.Browser(), L"side", page.Dir().Path() + L"startup/frame.html");
    CefRefPtr<CefV8Context> frameContext = cef_testing::ContextOf(frame);
    ASSERT_NE(frameContext.get(), nullptr);
    cef_testing::Call(frameContext, L"SetProxyInfo", {Str(L"u"), Str(L"p"), Str(L"a"), Str(L"1")});
    EXPECT_EQ(ProxyInfo(page, frameContext), L"ProxyUserName=u;ProxyPassWord=p;ProxyAddress=a;Port=1;ProxyType=;");
    EXPECT_EQ(ProxyInfo(page), kEmptyProxyInfo);
}

TEST_F(PageFunctionTest, ExistIdePostsTheQuitMessage)
{
    EXPECT_TRUE(page.Call(L"ExistIDE", {Str(L"ignored")}).handled);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
}

TEST(PageFunctionsThreaded, ExistIdeReachesTheLaunchersLoopFromTheBrowsersThread)
{
    BrowserFixture::Options options;
    options.multiThreaded = true;
    BrowserFixture page(options);
    ASSERT_TRUE(page.Ready());
    ASSERT_NE(cef_testing::UiThreadId(), GetCurrentThreadId());
    EXPECT_TRUE(page.Call(L"ExistIDE").handled);
    MSG msg;
    EXPECT_TRUE(cef_testing::PumpUntil([&] { return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE; }, 3000))
        << "the quit message is on the main window's thread";
}

// Every position change the main window is asked for, as its window procedure
// sees it. Activation and z-order are a property of the whole desktop, which
// the other test programs share; the flags of the move's own request are not.
struct PositionRequests {
    static std::vector<WINDOWPOS>& Seen()
    {
        static std::vector<WINDOWPOS> seen;
        return seen;
    }
    static WNDPROC& Original()
    {
        static WNDPROC original;
        return original;
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_WINDOWPOSCHANGING)
            Seen().push_back(*reinterpret_cast<const WINDOWPOS*>(lParam));
        return CallWindowProcW(Original(), window, message, wParam, lParam);
    }
    explicit PositionRequests(HWND window) : m_window(window)
    {
        Seen().clear();
        Original() = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PositionRequests::Proc)));
    }
    ~PositionRequests() { SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Original())); }
    HWND m_window;
};

TEST(PageFunctions, MoveWindowMovesWithoutResizingReorderingOrActivating)
{
    BrowserFixture::Options options;
    options.shown = true;
    BrowserFixture page(options);
    ASSERT_TRUE(page.Ready());
    HWND main = page.Parent();
    PositionRequests requests(main);

    RECT rect;
    GetWindowRect(main, &rect);
    POINT client = {0, 0};
    ClientToScreen(main, &client);
    EXPECT_EQ(client.x, rect.left + 1) << "a one-pixel border";

    EXPECT_TRUE(page.Call(L"MoveWindow", {Int(10), Int(-20)}).handled);
    RECT moved;
    GetWindowRect(main, &moved);
    EXPECT_EQ(moved.left, client.x + 10);
    EXPECT_EQ(moved.top, client.y - 20);
    EXPECT_EQ(moved.right - moved.left, 508);
    EXPECT_EQ(moved.bottom - moved.top, 362);
    auto move = std::find_if(requests.Seen().begin(), requests.Seen().end(), [&](const WINDOWPOS& pos) {
        return !(pos.flags & SWP_NOMOVE) && pos.x == client.x + 10 && pos.y == client.y - 20;
    });
    ASSERT_NE(move, requests.Seen().end()) << "the move reached the window";
    EXPECT_TRUE(move->flags & SWP_NOSIZE) << "not resized";
    EXPECT_TRUE(move->flags & SWP_NOZORDER) << "not re-ordered";
    EXPECT_TRUE(move->flags & SWP_NOACTIVATE) << "not activated";

    for (const CefV8ValueList& args : {CefV8ValueList{Num(1.5), Int(1)}, CefV8ValueList{Int(1), Str(L"10")},
                                       CefV8ValueList{Int(1)}, CefV8ValueList{Int(1), Int(2), Int(3)},
                                       CefV8ValueList{}}) {
        cef_testing::CallResult r = page.Call(L"MoveWindow", args);
        EXPECT_TRUE(r.handled);
        RECT same;
        GetWindowRect(main, &same);
        EXPECT_TRUE(EqualRect(&same, &moved)) << "refused: " << args.size() << " arguments";
    }
    EXPECT_TRUE(page.Call(L"MoveWindow", {Num(3.0), Int(0)}).handled);
    RECT whole;
    GetWindowRect(main, &whole);
    EXPECT_EQ(whole.left, moved.left + 1 + 3) << "3.0 is an integer to the page";
}

// --- the shell: web addresses and the IDE ------------------------------------

// Wine hands web addresses to the programs listed here; "curl" fetches the
// address, so the loopback server sees what the shell was given. The key is
// volatile and removed again.
class WineBrowserIsCurl {
public:
    WineBrowserIsCurl()
    {
        DWORD disposition = 0;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_key,
                            &disposition) != ERROR_SUCCESS)
            return;
        m_created = disposition == REG_CREATED_NEW_KEY;
        const wchar_t value[] = L"curl";
        RegSetValueExW(m_key, L"Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    }
    ~WineBrowserIsCurl()
    {
        if (m_key)
            RegCloseKey(m_key);
        if (m_created)
            RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    }
    bool Active() const { return m_created; }

private:
    static constexpr const wchar_t* kKey = L"Software\\Wine\\WineBrowser";
    HKEY m_key = nullptr;
    bool m_created = false;
};

// The current folder for the duration of a test: the shell finds the IDE there.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder)
    {
        GetCurrentDirectoryW(MAX_PATH, m_previous);
        SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryW(m_previous); }

private:
    wchar_t m_previous[MAX_PATH];
};

std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

TEST_F(PageFunctionTest, OpenTovrinIdeStartsTheIdeFromTheCurrentFolder)
{
    CopyFileW((ProgramFolder() + L"ide\\Tovrin IDE.exe").c_str(), (page.Dir() / L"Tovrin IDE.exe").c_str(), FALSE);
    CurrentFolder here(page.Dir().Path());
    cef_testing::CallResult r = page.Call(L"OpenTovrinIDE", {Str(L"ignored")});
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(r.value.get(), nullptr);
    const std::wstring record = page.Dir() / L"ide-record.txt";
    ASSERT_TRUE(WaitUntil([&] { return FileExists(record); }, 10000));
    std::string line;
    WaitUntil([&] { return ReadFileBytes(record, &line) && line.find('\n') != std::string::npos; }, 3000);
    EXPECT_NE(line.find("Tovrin IDE.exe"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 10), " -lumidor\n") << line;
    EXPECT_TRUE(IsWindow(page.Parent())) << "the launcher keeps running";
}

TEST_F(PageFunctionTest, WinOpenUrlHandsOnlyWebAddressesToTheShell)
{
    WineBrowserIsCurl curl;
    ASSERT_TRUE(curl.Active());
    const std::string prefix = UniquePrefix();

    // Addresses that must never reach the shell: a program, a local file, other schemes.
    const std::wstring recorder = page.Dir() / L"run-me.exe";
    CopyFileW((ProgramFolder() + L"ide\\Tovrin IDE.exe").c_str(), recorder.c_str(), FALSE);
    std::wstring fileUrl = L"file:///" + recorder;
    for (wchar_t& c : fileUrl)
        if (c == L'\\')
            c = L'/';
    for (const std::wstring& refused :
         {recorder, fileUrl, std::wstring(L"run-me.exe"), std::wstring(L"javascript:alert(1)"),
          std::wstring(L"mailto:someone@example.com"), std::wstring(L""), std::wstring(L"http://"),
          Wide(ServerUrl() + prefix + "/quoted\" --and-more"), Wide(ServerUrl() + prefix + "/with space")}) {
        CurrentFolder here(page.Dir().Path());
        cef_testing::CallResult r = page.Call(L"WinOpenUrl", {Str(refused)});
        EXPECT_TRUE(r.handled);
        EXPECT_EQ(r.value.get(), nullptr);
    }
    // Wrong arguments do nothing either.
    page.Call(L"WinOpenUrl", {Int(1)});
    page.Call(L"WinOpenUrl", {Str(Wide(ServerUrl() + prefix + "/two")), Str(L"x")});

    // Web addresses do, in any letter case of the scheme.
    page.Call(L"WinOpenUrl", {Str(Wide(ServerUrl() + prefix + "/opened?q=1"))});
    std::string upper = ServerUrl() + prefix + "/upper";
    upper.replace(0, 4, "HTTP");
    page.Call(L"WinOpenUrl", {Str(Wide(upper))});

    auto targets = [&] {
        std::vector<std::string> seen;
        for (const RecordedRequest& request : Requests(prefix))
            seen.push_back(request.target);
        return seen;
    };
    ASSERT_TRUE(WaitUntil([&] { return targets().size() >= 2; }, 15000)) << "the shell opened the web addresses";
    Sleep(500);   // anything refused would have arrived by now as well
    std::vector<std::string> seen = targets();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{prefix + "/opened?q=1", prefix + "/upper"}));
    EXPECT_FALSE(FileExists(page.Dir() / L"ide-record.txt")) << "the program was never started";
}

// --- the login --------------------------------------------------------------

// The login writes the user store, so tests that may log in run in a child
// process whose CSIDL_APPDATA is a folder of the parent's; the parent reads
// what reached the loopback server and the store.

// A sign-on server under a fresh prefix that grants every login; the prefix.
std::string GrantingSignOnServer()
{
    const std::string prefix = UniquePrefix();
    ScriptedReply ticket;
    ticket.path = prefix + "/v1/tickets/";
    ticket.status = 201;
    ticket.headers = {{"Location", ServerUrl() + prefix + "/v1/tickets/TGT-1"}};
    Script(ticket);
    return prefix;
}

// Runs this program's disabled test PageFunctionsChild.<name> in a child
// process, with the application-data folder, the sign-on base URL and one
// argument of the test's own, and expects it to pass.
void RunChildTest(const std::wstring& name, const TempDir& appData, const std::string& baseUrl,
                  const std::wstring& argument)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring folder = appData.Path().substr(0, appData.Path().size() - 1);
    ProcessResult run = RunProcess(Quote(self) + L" --gtest_also_run_disabled_tests --gtest_filter=PageFunctionsChild." +
                                       name + L" " + Quote(folder) + L" " + Quote(Wide(baseUrl)) + L" " + Quote(argument),
                                   60000);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

// In the child: the three arguments of RunChildTest.
struct ChildArguments {
    std::wstring appData;
    std::string baseUrl;
    std::wstring own;
};
ChildArguments ReadChildArguments()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    ChildArguments args;
    if (argv && argc >= 4)
        args = {argv[argc - 3], CefString(argv[argc - 2]).ToString(), argv[argc - 1]};
    LocalFree(argv);
    return args;
}

TEST(PageFunctionsChild, DISABLED_UserLoginAgainstTheSignOnServer)
{
    const ChildArguments args = ReadChildArguments();   // own: the proxy port
    AppDataRedirect appData(args.appData);
    ASSERT_TRUE(appData.Active());
    g_signOnBaseUrl = args.baseUrl;
    const std::wstring& proxyPort = args.own;

    BrowserFixture page;
    ASSERT_TRUE(page.Ready());
    cef_testing::CallResult r = page.Call(L"UserLogin", {Str(L"\x738B\x5C0F\x660E"), Str(L"pass word")});
    ASSERT_TRUE(r.handled);
    ASSERT_NE(r.value.get(), nullptr);
    EXPECT_EQ(r.value->GetStringValue().ToWString(), L"true");

    // Through the proxy the page gave (the loopback server answers as one).
    page.Call(L"SetProxyInfo", {Str(L"pu"), Str(L"pp"), Str(L"127.0.0.1"), Str(proxyPort)});
    r = page.Call(L"UserLogin", {Str(L"proxied"), Str(L"secret")});
    ASSERT_NE(r.value.get(), nullptr);
    EXPECT_EQ(r.value->GetStringValue().ToWString(), L"true");

    r = page.Call(L"UserLogin", {Str(L"only one")});
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(r.value.get(), nullptr) << "nothing to log in with";
}

TEST(PageFunctions, UserLoginGivesTrueAndRemembersTheUser)
{
    const std::string prefix = GrantingSignOnServer();
    TempDir appData(L"appdata");
    const std::string port = ServerUrl().substr(ServerUrl().rfind(':') + 1);
    RunChildTest(L"DISABLED_UserLoginAgainstTheSignOnServer", appData, ServerUrl() + prefix, Wide(port));

    std::vector<RecordedRequest> requests = Requests(prefix);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, prefix + "/v1/tickets/");
    EXPECT_EQ(requests[0].body, "username=%E7%8E%8B%E5%B0%8F%E6%98%8E&password=pass%20word");
    EXPECT_EQ(requests[1].target, ServerUrl() + prefix + "/v1/tickets/") << "sent to the proxy: absolute target";

    // The last successful login is the one remembered.
    const std::wstring store = appData / L"Tovrin\\Tovrin User\\";
    EXPECT_EQ(ReadFileBytes(store + L"username.properties"), "proxied");
    EXPECT_EQ(ReadFileBytes(store + L"save.config"), "secret");
}

// --- only the launcher's own pages -------------------------------------------

// How a document comes into the browser that shows the start page.
enum class Arrival {
    StartPage,    // the start page itself
    Navigation,   // the start page goes to another address (a link, a redirect)
    Frame,        // the start page holds a frame showing it
    Popup,        // the start page opens a pop-up window showing it
};

struct ContextCase {
    const char* what;
    Arrival arrival;
    std::wstring url;
    bool launcherPage;
};

// Each page function with arguments that pass its tests, so that only the
// page it is called from can stop it.
std::vector<std::pair<std::wstring, CefV8ValueList>> EveryCall(const std::wstring& webAddress)
{
    return {
        {L"GetAllUsers", {}},
        {L"UserLogin", {Str(L"mallory"), Str(L"stolen")}},
        {L"UserRegist", {}},
        {L"ForgetPassword", {}},
        {L"MoveWindow", {Int(300), Int(200)}},
        {L"SetProxyType", {Str(L"http")}},
        {L"SetProxyInfo", {Str(L"pu"), Str(L"pp"), Str(L"127.0.0.1"), Str(L"3128")}},
        {L"GetProxyInfo", {}},
        {L"ExistIDE", {}},
        {L"WinOpenUrl", {Str(webAddress)}},
        {L"OpenTovrinIDE", {}},
    };
}

// A page in a sub-folder of Lumidor's own folder, for as long as this lives.
class OwnPage {
public:
    explicit OwnPage(const std::string& document)
    {
        MakeFolders(m_folder / L"help");
        WriteFileBytes(Path(), document);
    }
    std::wstring Path() const { return m_folder / L"help\\about.html"; }

private:
    TempDir m_folder{L"own", ProgramFolder()};
};

// The page functions on a context's window object, by name.
using PageFunctionValues = std::map<std::wstring, CefRefPtr<CefV8Value>>;
PageFunctionValues FunctionsOf(CefRefPtr<CefV8Context> context)
{
    PageFunctionValues functions;
    for (const wchar_t* name : kNames)
        functions[name] = context->GetGlobal()->GetValue(name);
    return functions;
}

// The script of `caller` calls each of `functions` with arguments that pass
// the function's own tests: every call must be refused and do nothing (no
// window move, no quit, no change to the functions' proxy details; what would
// reach the loopback server or the user store the parent process checks).
void ExpectEveryCallRefused(const BrowserFixture& page, CefRefPtr<CefV8Context> caller,
                            const PageFunctionValues& functions, const std::wstring& webAddress)
{
    ASSERT_TRUE(functions.at(L"GetAllUsers") && functions.at(L"GetAllUsers")->IsFunction());
    RECT before;
    GetWindowRect(page.Parent(), &before);
    for (const auto& call : EveryCall(webAddress)) {
        SCOPED_TRACE(CefString(call.first).ToString());
        cef_testing::CallResult r = cef_testing::CallFunction(caller, functions.at(call.first), call.second);
        EXPECT_TRUE(r.handled);
        EXPECT_EQ(r.value.get(), nullptr);
        EXPECT_EQ(r.exception.ToWString(), call.first + L": only Lumidor's own pages may call this function");
    }
    RECT after;
    GetWindowRect(page.Parent(), &after);
    EXPECT_TRUE(EqualRect(&before, &after)) << "no window move";
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "no quit";
    auto* handler = static_cast<ClientV8FunctionHandler*>(functions.at(L"GetAllUsers")->GetFunctionHandler().get());
    EXPECT_EQ(handler->ProxyType + handler->ProxyUserName + handler->ProxyPassWord + handler->ProxyAddress +
                  handler->Port,
              "")
        << "the proxy details stay as they were";
}

// Runs the child test `name`, in which every page function call must be
// refused: a login that reached the server would be granted and remembered,
// and an address handed to the shell would be fetched from the server.
void ExpectChildReachesNothing(const std::wstring& name)
{
    WineBrowserIsCurl curl;
    ASSERT_TRUE(curl.Active());
    const std::string prefix = GrantingSignOnServer();
    TempDir appData(L"appdata");
    RunChildTest(name, appData, ServerUrl() + prefix, Wide(ServerUrl() + prefix + "/opened"));

    Sleep(500);   // an address handed to the shell would have reached the server by now
    EXPECT_TRUE(Requests(prefix).empty()) << "no login request, no address opened";
    EXPECT_FALSE(FolderExists(appData / L"Tovrin")) << "no user-store write";
}

// In a child of ExpectChildReachesNothing, while it lives: the application-data
// folder and the sign-on server that the parent gave, the web address for
// WinOpenUrl, and a document that stands for pages elsewhere and for one of
// Lumidor's own pages in a sub-folder.
struct RefusingChild {
    RefusingChild() : args(ReadChildArguments()), appData(args.appData) { g_signOnBaseUrl = args.baseUrl; }

    const ChildArguments args;   // own: the web address for WinOpenUrl
    AppDataRedirect appData;
    const std::string document = "<html><head><title>Elsewhere</title></head><body></body></html>";
    const OwnPage own{document};
};

TEST(PageFunctionsChild, DISABLED_OnlyTheLaunchersOwnPagesReachThem)
{
    const RefusingChild child;
    ASSERT_TRUE(child.appData.Active());
    const std::wstring& webAddress = child.args.own;
    const std::string& document = child.document;
    const OwnPage& own = child.own;
    TempDir outside(L"outside");
    WriteFileBytes(outside / L"login.html", document);

    const ContextCase cases[] = {
        {"Lumidor's start page", Arrival::StartPage, BrowserFixture::StartPage(), true},
        {"a page in a sub-folder of Lumidor's folder", Arrival::Navigation, own.Path(), true},
        {"a file address outside Lumidor's folder", Arrival::Navigation, FileUrl(outside / L"login.html"), false},
        {"an http address", Arrival::Navigation, L"http://pages.example/login.html", false},
        {"a frame of another origin inside Lumidor's page", Arrival::Frame, L"http://ads.example/frame.html", false},
        {"a pop-up of another origin", Arrival::Popup, L"http://popup.example/", false},
    };
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserFixture page;
        ASSERT_TRUE(page.Ready());
        for (const wchar_t* web : {L"http://pages.example/login.html", L"http://ads.example/frame.html",
                                   L"http://popup.example/"})
            cef_testing::ServeWebDocument(web, document);

        // What a document from elsewhere could get hold of: the start page's
        // own functions, and the start page's script itself once its frame
        // shows another document.
        CefRefPtr<CefV8Context> start = page.Context();
        PageFunctionValues startFunctions = FunctionsOf(start);
        ASSERT_TRUE(startFunctions[L"GetAllUsers"] && startFunctions[L"GetAllUsers"]->IsFunction());

        CefRefPtr<CefV8Context> context;
        CefRefPtr<CefBrowser> popup;
        switch (c.arrival) {
        case Arrival::StartPage:
            context = start;
            break;
        case Arrival::Navigation:
            cef_testing::Navigate(page.Browser(), c.url);
            context = page.Context();
            break;
        case Arrival::Frame:
            context = cef_testing::ContextOf(cef_testing::AddFrame(page.Browser(), L"inner", c.url));
            break;
        case Arrival::Popup:
            popup = cef_testing::OpenPopup(page.Browser(), c.url);
            ASSERT_NE(popup.get(), nullptr);
            context = cef_testing::MainContext(popup);
            break;
        }
        ASSERT_NE(context.get(), nullptr) << "the document loaded";

        std::vector<CefString> keys;
        context->GetGlobal()->GetKeys(keys);
        if (c.launcherPage) {
            ASSERT_EQ(keys.size(), 11u);
            for (size_t i = 0; i < keys.size(); ++i)
                EXPECT_EQ(keys[i].ToWString(), kNames[i]);
            cef_testing::CallResult r = cef_testing::Call(context, L"GetAllUsers", {});
            ASSERT_NE(r.value.get(), nullptr);
            EXPECT_EQ(r.value->GetStringValue().ToWString(), L"GetAllUsers");
            r = cef_testing::CallFunction(context, startFunctions[L"GetProxyInfo"], {});
            EXPECT_TRUE(r.exception.empty()) << "one of Lumidor's pages may call another's functions";
            EXPECT_TRUE(r.value && r.value->IsObject());
            continue;
        }
        EXPECT_TRUE(keys.empty()) << "none of the functions";

        std::vector<CefRefPtr<CefV8Context>> callers = {context};
        if (c.arrival == Arrival::Navigation)
            callers.push_back(start);
        for (const CefRefPtr<CefV8Context>& caller : callers)
            ExpectEveryCallRefused(page, caller, startFunctions, webAddress);
    }
}

TEST(PageFunctions, OnlyTheLaunchersOwnPagesReachThem)
{
    ExpectChildReachesNothing(L"DISABLED_OnlyTheLaunchersOwnPagesReachThem");
}

// A script whose context outlived its page: the page was never Lumidor's, or
// the context has been released since. Its frame may show one of Lumidor's
// pages by now, and the script may hold functions of Lumidor's pages.
struct StaleCaller {
    CefRefPtr<CefV8Context> caller;
    std::vector<PageFunctionValues> reached;
    CefRefPtr<CefV8Context> current;   // a live context of a Lumidor page, which may still call
};

TEST(PageFunctionsChild, DISABLED_StaleContextsAreRefused)
{
    const RefusingChild child;
    ASSERT_TRUE(child.appData.Active());
    const std::wstring& webAddress = child.args.own;
    const std::string& document = child.document;
    const std::wstring lumidorPage = child.own.Path();
    const std::wstring foreignPage = L"http://pages.example/login.html";

    const struct {
        const char* what;
        std::function<StaleCaller(const BrowserFixture& page)> make;
    } cases[] = {
        {"a pop-up's foreign script after the pop-up went on to a Lumidor page",
         [&](const BrowserFixture& page) {
             CefRefPtr<CefBrowser> popup = cef_testing::OpenPopup(page.Browser(), foreignPage);
             CefRefPtr<CefV8Context> foreign = cef_testing::MainContext(popup);
             cef_testing::Navigate(popup, lumidorPage);
             CefRefPtr<CefV8Context> now = cef_testing::MainContext(popup);
             return StaleCaller{foreign, {FunctionsOf(page.Context()), FunctionsOf(now)}, now};
         }},
        {"the main frame's foreign script after the frame went back to a Lumidor page",
         [&](const BrowserFixture& page) {
             cef_testing::Navigate(page.Browser(), foreignPage);
             CefRefPtr<CefV8Context> foreign = page.Context();
             cef_testing::Navigate(page.Browser(), lumidorPage);
             return StaleCaller{foreign, {FunctionsOf(page.Context())}, page.Context()};
         }},
        {"the start page's script after its frame went on to another Lumidor page",
         [&](const BrowserFixture& page) {
             CefRefPtr<CefV8Context> start = page.Context();
             PageFunctionValues startFunctions = FunctionsOf(start);
             cef_testing::Navigate(page.Browser(), lumidorPage);
             return StaleCaller{start, {startFunctions, FunctionsOf(page.Context())}, page.Context()};
         }},
        {"a Lumidor pop-up's script after the pop-up closed",
         [&](const BrowserFixture& page) {
             CefRefPtr<CefBrowser> popup = cef_testing::OpenPopup(page.Browser(), lumidorPage);
             CefRefPtr<CefV8Context> closed = cef_testing::MainContext(popup);
             PageFunctionValues popupFunctions = FunctionsOf(closed);
             cef_testing::CloseFromPage(popup);
             EXPECT_EQ(cef_testing::Browsers().size(), 1u) << "the pop-up is gone";
             return StaleCaller{closed, {popupFunctions, FunctionsOf(page.Context())}, page.Context()};
         }},
    };
    for (bool multiThreaded : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (multiThreaded ? ", multi-threaded" : ""));
            BrowserFixture::Options options;
            options.multiThreaded = multiThreaded;
            BrowserFixture page(options);
            ASSERT_TRUE(page.Ready());
            cef_testing::ServeWebDocument(foreignPage, document);

            const StaleCaller stale = c.make(page);
            ASSERT_TRUE(stale.caller && stale.current);
            for (const PageFunctionValues& functions : stale.reached) {
                ExpectEveryCallRefused(page, stale.caller, functions, webAddress);
                // The same functions still serve a Lumidor page that is there now.
                cef_testing::CallResult r = cef_testing::CallFunction(stale.current, functions.at(L"GetAllUsers"), {});
                EXPECT_TRUE(r.exception.empty()) << r.exception.ToString();
                EXPECT_TRUE(r.value && r.value->GetStringValue() == CefString(L"GetAllUsers"));
            }
        }
    }
}

TEST(PageFunctions, StaleContextsAreRefused)
{
    ExpectChildReachesNothing(L"DISABLED_StaleContextsAreRefused");
}

TEST(PageFunctions, LumidorPagesOneAfterAnotherEachCall)
{
    const OwnPage own("<html><head><title>About</title></head><body></body></html>");
    const std::wstring pages[] = {own.Path(), BrowserFixture::StartPage(), BrowserFixture::StartPage()};
    for (bool multiThreaded : {false, true}) {
        SCOPED_TRACE(multiThreaded ? "multi-threaded" : "default");
        BrowserFixture::Options options;
        options.multiThreaded = multiThreaded;
        BrowserFixture page(options);
        ASSERT_TRUE(page.Ready());
        for (const std::wstring& next : pages) {
            SCOPED_TRACE(CefString(next).ToString());
            cef_testing::Navigate(page.Browser(), next);
            EXPECT_EQ(ProxyInfo(page), kEmptyProxyInfo) << "a new page, a new context";
            cef_testing::CallResult r = page.Call(L"SetProxyInfo", {Str(L"u"), Str(L"p"), Str(L"a"), Str(L"1")});
            EXPECT_TRUE(r.handled);
            EXPECT_TRUE(r.exception.empty()) << r.exception.ToString();
            EXPECT_EQ(ProxyInfo(page), L"ProxyUserName=u;ProxyPassWord=p;ProxyAddress=a;Port=1;ProxyType=;");
        }
        // A Lumidor pop-up and the page it came from call each other's functions.
        CefRefPtr<CefBrowser> popup = cef_testing::OpenPopup(page.Browser(), own.Path());
        ASSERT_NE(popup.get(), nullptr);
        CefRefPtr<CefV8Context> popupContext = cef_testing::MainContext(popup);
        cef_testing::CallResult r =
            cef_testing::CallFunction(popupContext, FunctionsOf(page.Context()).at(L"GetProxyInfo"), {});
        EXPECT_TRUE(r.exception.empty()) << r.exception.ToString();
        EXPECT_TRUE(r.value && r.value->IsObject());
        r = cef_testing::CallFunction(page.Context(), FunctionsOf(popupContext).at(L"GetAllUsers"), {});
        EXPECT_TRUE(r.exception.empty()) << r.exception.ToString();
        EXPECT_TRUE(r.value && r.value->GetStringValue() == CefString(L"GetAllUsers"));
    }
}

} // namespace
