// The launcher's browser client as the runtime drives it: the main browser
// and closing, pop-ups, F12, drags, load errors, the test URL's dump, the
// console log, printing, geolocation and the fixed proxy.
#include "launcher/BrowserSettings.h"
#include "launcher/ClientHandler.h"
#include "launcher/ExecutableDirectory.h"

#include "BrowserFixture.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ClientHandlerTest : public ::testing::Test {
protected:
    // Each test gets a new fixture and stops at once if its browser never became ready, so no test
    // body runs against a half-made page.
    void SetUp() override { ASSERT_TRUE(page.Ready()); }
    BrowserFixture page;
};

// The handler keeps the first browser created as the main one. Its window is what GetBrowserWindow
// reports, that window is a child of the fixture's parent, the parent is reported as the main
// window, and the main frame shows the fixture's page.
TEST_F(ClientHandlerTest, FirstBrowserIsTheMainBrowser)
{
    CefRefPtr<CefBrowser> browser = g_clientHandler->GetBrowser();
    EXPECT_EQ(g_clientHandler->GetBrowserWindow(), browser->GetWindowHandle());
    EXPECT_EQ(GetParent(g_clientHandler->GetBrowserWindow()), page.Parent());
    EXPECT_EQ(g_clientHandler->GetMainWindow(), page.Parent());
    EXPECT_EQ(cef_testing::PageOf(browser->GetMainFrame()).url.ToWString(), page.PageUrl());
}

TEST_F(ClientHandlerTest, WindowCloseInTheMainBrowserClosesTheMainWindow)
{
    // A close asked from the main browser's page becomes a WM_CLOSE posted to the main window with
    // both parameters zero. Because it is posted, PeekMessageW can take it from the queue.
    cef_testing::CloseFromPage(page.Browser());
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, page.Parent(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "WM_CLOSE posted";
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);
    // Neither the browser window nor the handler's reference is torn down at this point; that is
    // left to the main window's handling of WM_CLOSE.
    EXPECT_TRUE(IsWindow(page.Browser()->GetWindowHandle())) << "the runtime left the browser to the window";
    EXPECT_NE(g_clientHandler->GetBrowser().get(), nullptr);
}

TEST_F(ClientHandlerTest, PopupOpensAndClosesWithoutTouchingTheMainBrowser)
{
    CefRefPtr<CefBrowser> main = page.Browser();
    HWND mainWindow = g_clientHandler->GetBrowserWindow();
    // A pop-up opening a second file from the fixture's folder must be allowed and must get its
    // own window.
    CefRefPtr<CefBrowser> popup = cef_testing::OpenPopup(main, page.Dir().Path() + L"startup/frame.html");
    ASSERT_NE(popup.get(), nullptr) << "pop-ups are allowed";
    EXPECT_NE(popup->GetWindowHandle(), mainWindow);
    // OnAfterCreated for the pop-up leaves the recorded main browser and its window unchanged.
    EXPECT_EQ(g_clientHandler->GetBrowser().get(), main.get()) << "a second OnAfterCreated changes nothing";
    EXPECT_EQ(g_clientHandler->GetBrowserWindow(), mainWindow);

    HWND popupWindow = popup->GetWindowHandle();
    // Closing from within the pop-up lets the runtime destroy the pop-up's window. Unlike a close
    // from the main browser, no WM_CLOSE reaches the main window.
    cef_testing::CloseFromPage(popup);
    EXPECT_FALSE(IsWindow(popupWindow)) << "the runtime closed the pop-up itself";
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, page.Parent(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_EQ(g_clientHandler->GetBrowser().get(), main.get());
    // Only the main browser is left afterwards.
    EXPECT_EQ(cef_testing::Browsers().size(), 1u);
}

// One keyboard case: where focus is, the event type, key code and modifier flags, whether the
// page's scripts have run, whether the handler should report the event as consumed, and how many
// developer-tools requests it should add.
struct KeyCase {
    cef_testing::FocusedNode focus;
    cef_handler_keyevent_type_t type;
    int code;
    int modifiers;
    bool afterJavaScript;
    bool consumed;
    int devToolsOpened;
};

// Only a raw key-down of F12 opens the tools, and Shift or Ctrl do not stop it. Other F12 event
// types are consumed without opening anything. An F12 that arrives before the scripts have run
// passes through, F11 is left alone, and a focused form control gets F12 untouched.
TEST_F(ClientHandlerTest, F12OpensTheDeveloperToolsOutsideFormControls)
{
    using cef_testing::FocusedNode;
    const KeyCase cases[] = {
        {FocusedNode::None, KEYEVENT_RAWKEYDOWN, VK_F12, 0, true, true, 1},
        {FocusedNode::None, KEYEVENT_KEYDOWN, VK_F12, 0, true, true, 0},
        {FocusedNode::None, KEYEVENT_CHAR, VK_F12, 0, true, true, 0},
        {FocusedNode::None, KEYEVENT_KEYUP, VK_F12, 0, true, true, 0},
        {FocusedNode::None, KEYEVENT_RAWKEYDOWN, VK_F12, 0, false, false, 0},   // before the page's scripts
        {FocusedNode::None, KEYEVENT_RAWKEYDOWN, VK_F12, KEY_SHIFT, true, true, 1},
        {FocusedNode::None, KEYEVENT_RAWKEYDOWN, VK_F12, KEY_CTRL, true, true, 1},
        {FocusedNode::None, KEYEVENT_RAWKEYDOWN, VK_F11, 0, true, false, 0},
        {FocusedNode::OtherElement, KEYEVENT_RAWKEYDOWN, VK_F12, 0, true, true, 1},
        {FocusedNode::FormControl, KEYEVENT_RAWKEYDOWN, VK_F12, 0, true, false, 0},
        {FocusedNode::FormControl, KEYEVENT_KEYUP, VK_F12, 0, true, false, 0},
    };
    int i = 0;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(i++);
        cef_testing::FocusNode(page.Browser(), c.focus);
        // The count is compared as a difference, so requests made by earlier cases do not matter.
        const int before = cef_testing::DevToolsRequests(page.Browser());
        EXPECT_EQ(cef_testing::KeyEvent(page.Browser(), c.type, c.code, c.modifiers, false, c.afterJavaScript),
                  c.consumed);
        EXPECT_EQ(cef_testing::DevToolsRequests(page.Browser()) - before, c.devToolsOpened);
    }
}

// Drag start is refused only for file names ending in lower-case .png, .jpg or .gif, with or
// without a folder; .PNG, .jpeg, text files and names without an extension may be dragged. Drag
// enter is refused only for link data, and a text fragment passes both.
TEST_F(ClientHandlerTest, DragsOfImagesAndDropsOfLinksAreRefused)
{
    const struct {
        CefRefPtr<CefDragData> data;
        bool startRefused;
        bool enterRefused;
    } cases[] = {
        {cef_testing::FileDrag(L"C:\\pics\\photo.png"), true, false},
        {cef_testing::FileDrag(L"photo.jpg"), true, false},
        {cef_testing::FileDrag(L"anim.gif"), true, false},
        {cef_testing::FileDrag(L"photo.PNG"), false, false},
        {cef_testing::FileDrag(L"photo.jpeg"), false, false},
        {cef_testing::FileDrag(L"notes.txt"), false, false},
        {cef_testing::FileDrag(L"README"), false, false},
        {cef_testing::LinkDrag(L"http://example.com/photo.png"), false, true},
        {cef_testing::FragmentDrag(L"some text"), false, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(cef_testing::DragStart(page.Browser(), c.data), c.startRefused);
        EXPECT_EQ(cef_testing::DragEnter(page.Browser(), c.data), c.enterRefused);
    }
}

// Code -400 gives the fixed expired-form page, and other codes give the load-failed page naming
// the URL and the code. In both cases the error is reported as not handled, with the page text
// filled in.
TEST_F(ClientHandlerTest, LoadErrorPages)
{
    const std::string expired =
        "<html><head><title>Expired Form Data</title></head><body><h1>Expired Form Data</h1><h2>Your form request "
        "has expired. Click reload to re-submit the form data.</h2></body></html>";
    // Checking the size guards the literal itself, so an accidental edit of the expected text
    // fails here rather than in a harder-to-read comparison.
    ASSERT_EQ(expired.size(), 177u);
    cef_testing::LoadErrorResult r = cef_testing::LoadError(page.Browser(), -400, L"http://sso.example/form");
    EXPECT_FALSE(r.handled);
    EXPECT_EQ(r.errorText.ToString(), expired);

    // The URL's wide non-ASCII characters come back UTF-8 encoded in the page.
    r = cef_testing::LoadError(page.Browser(), -105, L"http://unknown.example/\x767B\x5F55");
    EXPECT_FALSE(r.handled);
    EXPECT_EQ(r.errorText.ToString(),
              "<html><head><title>Load Failed</title></head><body><h1>Load Failed</h1><h2>Load of URL "
              "http://unknown.example/\xE7\x99\xBB\xE5\xBD\x95 failed with error code -105.</h2></body></html>");

    CefString text;
    // SetExpiredFormDataText is static and fills a string with the same text without needing a
    // browser.
    ClientHandler::SetExpiredFormDataText(text);
    EXPECT_EQ(text.ToString(), expired);
}

// The URL is HTML-escaped before it goes into the page: double quote, angle brackets, apostrophe
// and ampersand become entities. An entity already in the URL is escaped again, so "&amp;" shows
// as "&amp;amp;", while non-ASCII characters stay as UTF-8.
TEST_F(ClientHandlerTest, LoadFailedPageShowsTheAddressAsText)
{
    const struct {
        const wchar_t* url;
        const char* shown;
    } cases[] = {
        {L"http://evil.example/\"><script>alert('x&y')</script>",
         "http://evil.example/&quot;&gt;&lt;script&gt;alert(&#39;x&amp;y&#39;)&lt;/script&gt;"},
        {L"http://a.example/?q=<b onload=\"x\">&amp;", "http://a.example/?q=&lt;b onload=&quot;x&quot;&gt;&amp;amp;"},
        {L"file:///C:/it's/\x767B.html", "file:///C:/it&#39;s/\xE7\x99\xBB.html"},
    };
    for (const auto& c : cases) {
        cef_testing::LoadErrorResult r = cef_testing::LoadError(page.Browser(), -105, c.url);
        EXPECT_FALSE(r.handled);
        EXPECT_EQ(r.errorText.ToString(), std::string("<html><head><title>Load Failed</title></head><body><h1>Load "
                                                      "Failed</h1><h2>Load of URL ") +
                                              c.shown + " failed with error code -105.</h2></body></html>");
    }
}

TEST_F(ClientHandlerTest, MissingPageGetsTheLoadFailedPage)
{
    // Reloading first shows the page loads while its file exists, so the later error can only come
    // from the deletion.
    cef_testing::Reload(page.Browser());   // the page is there: loads again
    DeleteFileW((page.Dir() / L"startup\\frame.html").c_str());
    // A new frame named side that points at the deleted file gets error -6 and the load-failed
    // page. That page is built from the URL the frame itself reports.
    CefRefPtr<CefFrame> frame = cef_testing::AddFrame(page.Browser(), L"side", page.Dir().Path() + L"startup/frame.html");
    cef_testing::PageState state = cef_testing::PageOf(frame);
    EXPECT_EQ(state.loadError, -6);
    EXPECT_EQ(state.errorText.ToString(), "<html><head><title>Load Failed</title></head><body><h1>Load Failed</h1>"
                                          "<h2>Load of URL " + state.url.ToString() +
                                              " failed with error code -6.</h2></body></html>");
}

// Wraps raw bytes in a post-data element. The size comes from the string, so embedded NUL bytes
// are kept.
CefRefPtr<CefPostDataElement> Bytes(const std::string& bytes)
{
    CefRefPtr<CefPostDataElement> element = CefPostDataElement::CreatePostDataElement();
    element->SetToBytes(bytes.size(), bytes.data());
    return element;
}

// With withPostData false no post data is attached at all. With true, post data is attached even
// when `elements` is empty.
CefRefPtr<CefRequest> Request(const CefString& url, const CefString& method, const CefRequest::HeaderMap& headers,
                              std::vector<CefRefPtr<CefPostDataElement>> elements, bool withPostData = true)
{
    CefRefPtr<CefRequest> request = CefRequest::CreateRequest();
    request->SetURL(url);
    request->SetMethod(method);
    request->SetHeaderMap(headers);
    if (withPostData) {
        CefRefPtr<CefPostData> data = CefPostData::CreatePostData();
        for (const auto& e : elements)
            data->AddElement(e);
        request->SetPostData(data);
    }
    return request;
}

// The dump lists the URL and method, then headers only if there are any, and post data only if it
// has elements. An empty bytes element prints "(empty)" and an element with nothing set prints
// nothing. A file element prints its path as UTF-8, and bytes are copied as they are, NUL
// included.
TEST_F(ClientHandlerTest, TestUrlIsAnsweredWithADumpOfTheRequest)
{
    CefRefPtr<CefPostDataElement> file = CefPostDataElement::CreatePostDataElement();
    file->SetToFile(L"C:\\up\\\x6587\x4EF6.bin");
    CefRequest::HeaderMap headers;
    headers.insert({L"X-Token", L"2"});
    headers.insert({L"Accept", L"*/*"});
    // CefRequest::HeaderMap is a multimap, so a name may appear twice. The dump follows the map's
    // order, sorted by name and then by insertion for equal names, so Accept comes first and
    // X-Token 2 precedes X-Token 1.
    headers.insert({L"X-Token", L"1"});
    // The expected text spells out kTestRequestUrl.
    const std::string url = "http://lumidor.test/request";
    const struct {
        CefRefPtr<CefRequest> request;
        std::string dump;
    } cases[] = {
        {Request(kTestRequestUrl, L"POST", {}, {Bytes("a=b")}),
         "URL: " + url + "\nMethod: POST\nPost Data:\n\tBytes: a=b"},
        {Request(kTestRequestUrl, L"POST", {}, {Bytes("")}), "URL: " + url + "\nMethod: POST\nPost Data:\n\tBytes: (empty)"},
        {Request(kTestRequestUrl, L"GET", {}, {}, false), "URL: " + url + "\nMethod: GET"},
        {Request(kTestRequestUrl, L"POST", {}, {}), "URL: " + url + "\nMethod: POST"},
        {Request(kTestRequestUrl, L"PUT", headers, {Bytes(std::string("x\0y", 3)), file, CefPostDataElement::CreatePostDataElement()}),
         "URL: " + url + "\nMethod: PUT\nHeaders:\n\tAccept: */*\n\tX-Token: 2\n\tX-Token: 1\nPost Data:\n\tBytes: " +
             std::string("x\0y", 3) + "\n\tFile: C:\\up\\\xE6\x96\x87\xE4\xBB\xB6.bin"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i++);
        cef_testing::ResourceResult r = cef_testing::ResourceRequest(page.Browser(), c.request);
        EXPECT_FALSE(r.cancelled) << "the load goes on";
        // The test URL is answered by the client itself with status 200 and text/plain, and the
        // load is not cancelled.
        ASSERT_TRUE(r.servedByClient);
        EXPECT_EQ(r.body, c.dump);
        EXPECT_EQ(r.mimeType.ToWString(), L"text/plain");
        EXPECT_EQ(r.status, 200);
        std::string direct;
        // DumpRequest is static and gives the same text when called directly.
        ClientHandler::DumpRequest(c.request, direct);
        EXPECT_EQ(direct, c.dump);
    }
}

TEST_F(ClientHandlerTest, OtherUrlsAreLoadedNormally)
{
    // Only the exact test URL is served. A query, an extra or missing last character, a capital in
    // the host, https or another host all go to the normal load, with no status or MIME type set
    // by the client.
    for (const wchar_t* url : {L"http://lumidor.test/request?x=1", L"http://lumidor.test/requests", L"http://Lumidor.test/request",
                               L"https://lumidor.test/request", L"http://other.test/request", L"http://lumidor.test/reques"}) {
        SCOPED_TRACE(CefString(url).ToString());
        cef_testing::ResourceResult r = cef_testing::ResourceRequest(page.Browser(), Request(url, L"GET", {}, {}, false));
        EXPECT_FALSE(r.cancelled);
        EXPECT_FALSE(r.servedByClient);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.mimeType.empty());
    }
}

TEST_F(ClientHandlerTest, PrintHeaderAndFooter)
{
    CefString topLeft, topCenter = L"tc", topRight, bottomLeft = L"bl", bottomCenter, bottomRight = L"br";
    // The handler puts the title at top left, the URL at top right, and "Page n of m" built from
    // the page number and count at bottom centre. It leaves the other three strings as they were
    // and returns false.
    EXPECT_FALSE(g_clientHandler->GetPrintHeaderFooter(page.Browser(), page.Browser()->GetMainFrame(), CefPrintInfo(),
                                                       L"file:///C:/a.html", L"\x767B\x5F55", 2, 5, topLeft, topCenter,
                                                       topRight, bottomLeft, bottomCenter, bottomRight));
    EXPECT_EQ(topLeft.ToWString(), L"\x767B\x5F55");
    EXPECT_EQ(topRight.ToWString(), L"file:///C:/a.html");
    EXPECT_EQ(bottomCenter.ToWString(), L"Page 2 of 5");
    EXPECT_EQ(topCenter.ToWString(), L"tc");
    EXPECT_EQ(bottomLeft.ToWString(), L"bl");
    EXPECT_EQ(bottomRight.ToWString(), L"br");
}

// Only pages inside the launcher's own folder may use geolocation.
TEST_F(ClientHandlerTest, GeolocationOnlyForTheLaunchersOwnPages)
{
    std::wstring folderUrl = L"file:///" + GetExecutableDirectory();
    for (wchar_t& c : folderUrl)
        if (c == L'\\')
            c = L'/';
    const std::wstring folder = GetExecutableDirectory();
    // A query, a fragment or a percent-encoded non-ASCII name still count as inside. A .. step,
    // percent-encoded dots, the folder itself, another folder, a UNC share, http and the empty URL
    // are all refused.
    const struct {
        std::wstring url;
        cef_testing::GeolocationAnswer answer;
    } cases[] = {
        {folderUrl + L"startup/login.html", cef_testing::GeolocationAnswer::Granted},
        {folderUrl + L"startup/login.html?x=1#top", cef_testing::GeolocationAnswer::Granted},
        {folder + L"startup/loading.html", cef_testing::GeolocationAnswer::Granted},
        {folderUrl + L"startup/%E7%99%BB.html", cef_testing::GeolocationAnswer::Granted},
        {folderUrl + L"../elsewhere.html", cef_testing::GeolocationAnswer::Refused},
        {folderUrl + L"startup/%2E%2E/%2E%2E/x.html", cef_testing::GeolocationAnswer::Refused},
        {folderUrl, cef_testing::GeolocationAnswer::Refused},
        {L"file:///C:/Windows/page.html", cef_testing::GeolocationAnswer::Refused},
        {L"file://server/share/startup/login.html", cef_testing::GeolocationAnswer::Refused},
        {L"http://maps.example/", cef_testing::GeolocationAnswer::Refused},
        {L"", cef_testing::GeolocationAnswer::Refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cef_testing::RequestGeolocation(page.Browser(), c.url), c.answer) << CefString(c.url).ToString();
}

// --- the fixed proxy, as the runtime applies it -----------------------------

TEST(ClientAppInRuntime, EveryWebRequestGetsTheConfiguredProxy)
{
    // The proxy switches must be on the process command line before GetSettingsFromCommandLine
    // reads them. That call has to hand back an app, which the fixture then uses for its browser.
    InitCommandLine(L"Lumidor.exe --proxy-type=named --proxy-config=127.0.0.1:3128");
    _cef_settings_t settings = {};
    settings.size = sizeof(settings);
    CefRefPtr<CefApp> app;
    GetSettingsFromCommandLine(settings, app);
    ASSERT_NE(app.get(), nullptr);
    BrowserFixture::Options options;
    options.app = app;
    BrowserFixture page(options);
    ASSERT_TRUE(page.Ready());
    // Each outside request asks for a proxy and gets the named type with the configured host and
    // port.
    for (const wchar_t* url : {L"http://sso.example/v1/tickets/", L"http://cdn.example/a.js"}) {
        cef_testing::ResourceResult r = cef_testing::ResourceRequest(page.Browser(), Request(url, L"GET", {}, {}, false));
        EXPECT_TRUE(r.proxyAsked);
        EXPECT_EQ(r.proxy.proxyType, PROXY_TYPE_NAMED);
        EXPECT_EQ(r.proxy.proxyList.ToWString(), L"127.0.0.1:3128");
    }
    // The test URL that the client serves itself never asks for a proxy.
    cef_testing::ResourceResult served = cef_testing::ResourceRequest(page.Browser(),
                                                                      Request(kTestRequestUrl, L"GET", {}, {}, false));
    EXPECT_TRUE(served.servedByClient);
    EXPECT_FALSE(served.proxyAsked) << "what the client serves needs no proxy";
}

// --- the console log, in the root of the current drive -----------------------

TEST(ClientHandlerChild, DISABLED_WritesConsoleMessages)
{
    // Runs only as the child of the next test, which enables disabled tests and sets the working
    // folder on T:. Each console message is expected to return false, and a line of -1 is passed
    // on as it is.
    BrowserFixture page;
    ASSERT_TRUE(page.Ready());
    EXPECT_FALSE(cef_testing::ConsoleMessage(page.Browser(), L"first", L"file:///T:/login.html", 3));
    EXPECT_FALSE(cef_testing::ConsoleMessage(page.Browser(), L"\x767B\x5F55 failed\nagain", L"app.js", -1));
}

TEST(ClientHandler, ConsoleMessagesAreAppendedToConsoleLogInTheDriveRoot)
{
    const std::wstring log = L"T:\\console.log";
    // The folder name carries the process id, so two runs at the same time do not share it.
    const std::wstring folder = L"T:\\console-" + std::to_wstring(GetCurrentProcessId());
    MakeFolders(folder + L"\\deeper");
    // The log is seeded with a line, so the result shows that messages are appended rather than
    // overwriting the file.
    WriteFileBytes(log, "earlier\n");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The child is this same test program, limited to the disabled child test.
    const std::wstring command = Quote(self) + L" --gtest_also_run_disabled_tests"
                                               L" --gtest_filter=ClientHandlerChild.DISABLED_WritesConsoleMessages";
    // The child runs two folders below the drive root, so a log in the root shows that its path
    // comes from the drive, not from the working folder.
    ProcessResult r = RunProcess(command, 60000, true, folder + L"\\deeper");
    std::string text;
    ReadFileBytes(log, &text);
    // Cleanup happens before the asserts, so a failing child leaves no files behind.
    DeleteFileW(log.c_str());
    RemoveTree(folder);
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    const std::string rule = "-----------------------";
    // Each message becomes Message, Source and Line lines plus a rule line, compared byte for
    // byte. A newline inside a message is written as "\r\n".
    EXPECT_EQ(text, "earlier\n"
                    "Message: first\r\r\nSource: file:///T:/login.html\r\r\nLine: 3\r\r\n" + rule + "\r\r\n"
                    "Message: \xE7\x99\xBB\xE5\xBD\x95 failed\r\nagain\r\r\nSource: app.js\r\r\nLine: -1\r\r\n" +
                        rule + "\r\r\n");
}

} // namespace
