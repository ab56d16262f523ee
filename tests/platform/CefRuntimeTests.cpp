// The runtime stand-in's life cycle with a real window: asynchronous browser
// creation in a child window, loads of local documents (and of the web
// documents a test publishes) into new script contexts or load errors, the
// page that makes a call, closing, the log, and the multi-threaded mode.
#include "platform/cef/CefClient.h"
#include "platform/cef/CefRuntime.h"
#include "platform/cef/CefTestPage.h"
#include "platform/cef/CefTestPageChannel.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace testsupport;

namespace {

// Records what the runtime reports, with the thread it reported on.
class RecordingClient : public CefRefCounted<CefClient>,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefV8ContextHandler {
public:
    // The three reference-count members forward to the CefRefCounted base, so a single count
    // governs the object whichever of its four interface bases a CefRefPtr holds it through.
    int AddRef() override { return CefRefCounted<CefClient>::AddRef(); }
    int Release() override { return CefRefCounted<CefClient>::Release(); }
    int GetRefCt() override { return CefRefCounted<CefClient>::GetRefCt(); }

    // Each getter returns the client itself, so every life-span, load and context callback lands
    // in this one recorder.
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefV8ContextHandler> GetV8ContextHandler() override { return this; }

    // The browser is stored under the lock because in the multi-threaded mode this runs on the
    // runtime's user-interface thread while WaitForBrowser reads `browser` on the test thread.
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override
    {
        Note("created");
        std::lock_guard<std::mutex> hold(lock);
        this->browser = browser;
    }
    // The return value is what the close test steers: true (keepOnClose) keeps the window, false
    // lets the close go on to OnBeforeClose and the window's destruction.
    bool DoClose(CefRefPtr<CefBrowser> browser) override
    {
        Note("doclose");
        return keepOnClose;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { Note("closed"); }
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override { Note("start"); }
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int status) override
    {
        Note("end " + std::to_string(status));
    }
    // Notes the code and the failed address; the replacement errorText is what the
    // missing-document test later reads back as the page's error text.
    bool OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_handler_errorcode_t code,
                     const CefString& failedUrl, CefString& errorText) override
    {
        Note("error " + std::to_string(code) + " " + failedUrl.ToString());
        errorText = L"<p>sorry</p>";
        return false;
    }
    // Checks that, while the client is told, the new context is already the entered one and
    // belongs to this frame; a mismatch becomes an event that CallsKnowThePageThatMadeThem expects
    // never to see. The "marker" global lets a test prove the client saw the context before the
    // page's own script.
    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override
    {
        Note("context " + frame->GetURL().ToString());
        CefRefPtr<CefV8Context> entered = CefV8Context::GetEnteredContext();
        if (!entered || !entered->IsSame(context) || entered->GetFrame().get() != frame.get())
            Note("the new context is not the entered one");
        context->GetGlobal()->SetValue(L"marker", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE);
        std::lock_guard<std::mutex> hold(lock);
        created.push_back(context);
    }
    // Each released context is kept so Releases can count it, and a frame mismatch becomes the
    // event that the release test expects never to see.
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override
    {
        Note("released");
        if (!context || context->GetFrame().get() != frame.get())
            Note("a context released with another frame");
        std::lock_guard<std::mutex> hold(lock);
        released.push_back(context);
    }
    // How often `context` was reported released.
    int Releases(CefRefPtr<CefV8Context> context)
    {
        std::lock_guard<std::mutex> hold(lock);
        int count = 0;
        // Matches with IsSame, so a context reached again through another reference still counts;
        // a count above 1 means a double release.
        for (const CefRefPtr<CefV8Context>& r : released)
            count += r->IsSame(context) ? 1 : 0;
        return count;
    }

    // Every callback passes through here, so events and threads grow together and threads[i] is
    // the thread that reported events[i].
    void Note(const std::string& event)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(event);
        threads.push_back(GetCurrentThreadId());
    }
    // Returns a copy taken under the lock, so callers may iterate while callbacks keep appending.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }
    // Takes its own copy through Events, so it is usable as a PumpUntil condition from the test
    // thread.
    bool Saw(const std::string& event)
    {
        for (const std::string& e : Events())
            if (e == event)
                return true;
        return false;
    }

    // Guards events, threads, browser, created and released; keepOnClose is set by the test and
    // read in DoClose.
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<DWORD> threads;
    CefRefPtr<CefBrowser> browser;
    bool keepOnClose = false;
    std::vector<CefRefPtr<CefV8Context>> created;
    std::vector<CefRefPtr<CefV8Context>> released;
};

// Never shown: under Xvfb without a window manager Wine spends two seconds on
// destroying each shown top-level window.
HWND CreateParentWindow()
{
    // RegisterClassW is called in every SetUp and its result is unchecked: from the second test on
    // the class already exists, and CreateWindowExW still finds it by name.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CefTestParent";
    RegisterClassW(&wc);
    // WS_POPUP without WS_VISIBLE keeps the parent hidden, as the comment above requires.
    return CreateWindowExW(0, wc.lpszClassName, L"parent", WS_POPUP | WS_BORDER, 50, 50, 400, 300,
                           nullptr, nullptr, wc.hInstance, nullptr);
}

// The size field must be exact: InitialisationRefusals shows CefInitialize refusing a size one
// byte short. The log path defaults to empty for tests that read no log.
_cef_settings_t Settings(bool multiThreaded, const std::wstring& log = std::wstring())
{
    _cef_settings_t settings = {};
    settings.size = sizeof(settings);
    settings.multi_threaded_message_loop = multiThreaded;
    settings.log_file = log;
    settings.log_severity = LOGSEVERITY_INFO;
    return settings;
}

// CreateBrowser refuses browser settings whose size is 0, so the size is always filled in.
_cef_browser_settings_t BrowserSettings()
{
    _cef_browser_settings_t settings = {};
    settings.size = sizeof(settings);
    return settings;
}

// Each test runs twice, once per message-loop mode: false keeps callbacks on the test's thread,
// true gives the runtime a user-interface thread of its own, as the first test checks.
class RuntimeTest : public ::testing::TestWithParam<bool> {
protected:
    // Order matters: the page exists before any browser loads it, the runtime is initialised
    // before windows and browsers, and its log goes into the test's folder for
    // DestroyingTheParent... to read. The spaces around the title are expected trimmed in the
    // first test.
    void SetUp() override
    {
        WriteFileBytes(dir / L"page.html", "<html><head><title> Hello \xE4\xB8\x96\xE7\x95\x8C </title></head></html>");
        ASSERT_TRUE(CefInitialize(Settings(GetParam(), dir / L"runtime.log"), nullptr));
        parent = CreateParentWindow();
        ASSERT_NE(parent, nullptr);
        client = new RecordingClient();
    }
    // The parent is destroyed first so its browser closes, and the 50 ms pump lets the close
    // callbacks run before CefShutdown; the client is dropped last, once the runtime can no longer
    // call it. IsWindow skips tests that already destroyed it.
    void TearDown() override
    {
        if (IsWindow(parent))
            DestroyWindow(parent);
        cef_testing::PumpFor(50);
        CefShutdown();
        client = nullptr;
    }
    // Returns only whether creation was accepted; the browser itself arrives later through
    // OnAfterCreated. The 300 by 200 rectangle is read back as the client area in the first test.
    bool Create(const std::wstring& url)
    {
        CefWindowInfo info;
        RECT rect = {0, 0, 300, 200};
        info.SetAsChild(parent, rect);
        return CefBrowser::CreateBrowser(info, client.get(), url, BrowserSettings());
    }
    // Pumps messages for at most 10000 ms until the load ends with 200 or any three events have
    // come, which lets a failed load end the wait too; returns null if no browser was created by
    // then.
    CefRefPtr<CefBrowser> WaitForBrowser()
    {
        cef_testing::PumpUntil([&] { return client->Saw("end 200") || client->Events().size() >= 3; }, 10000);
        std::lock_guard<std::mutex> hold(client->lock);
        return client->browser;
    }
    // A browser showing page.html with a frame showing frame.html beside it;
    // each member is null when it did not come.
    struct PageWithFrame {
        // All four stay null when creation fails; callers catch that with ASSERT_TRUE(main &&
        // side).
        CefRefPtr<CefBrowser> browser;
        CefRefPtr<CefFrame> frame;
        CefRefPtr<CefV8Context> main;
        CefRefPtr<CefV8Context> side;
    };
    // frame.html is written before the browser exists; if creation or the wait fails, the page
    // returns at once with every member null.
    PageWithFrame OpenPageWithFrame()
    {
        PageWithFrame page;
        WriteFileBytes(dir / L"frame.html", "<html></html>");
        if (!Create(dir / L"page.html") || !(page.browser = WaitForBrowser()))
            return page;
        page.frame = cef_testing::AddFrame(page.browser, L"side", dir / L"frame.html");
        page.main = cef_testing::MainContext(page.browser);
        page.side = cef_testing::ContextOf(page.frame);
        return page;
    }

    // Declared first, so the folder exists before SetUp writes page.html into it.
    TempDir dir{L"cef"};
    HWND parent = nullptr;
    CefRefPtr<RecordingClient> client;
};

// The event list is still empty right after Create returns, which is what shows creation is
// asynchronous.
TEST_P(RuntimeTest, BrowserArrivesLaterInAChildWindowAndLoadsTheDocument)
{
    ASSERT_TRUE(Create(dir / L"page.html"));
    EXPECT_TRUE(client->Events().empty()) << "creation is reported asynchronously";
    CefRefPtr<CefBrowser> browser = WaitForBrowser();
    ASSERT_NE(browser.get(), nullptr);

    // The browser window must be a visible child of the hidden parent, with the runtime's class
    // and the requested 300 by 200 client area.
    HWND window = browser->GetWindowHandle();
    EXPECT_EQ(GetParent(window), parent);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    EXPECT_STREQ(name, kBrowserWindowClass);
    RECT rect;
    GetClientRect(window, &rect);
    EXPECT_EQ(rect.right, 300);
    EXPECT_EQ(rect.bottom, 200);
    EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE);

    std::wstring url = L"file:///" + dir.Path() + L"page.html";
    for (wchar_t& c : url)
        if (c == L'\\')
            c = L'/';
    // Each UTF-16 unit is narrowed on its own, matching how events store addresses only for an
    // ASCII path.
    const std::string narrowUrl(url.begin(), url.end());
    // The exact order shows the context is reported after the load starts and before it ends.
    EXPECT_EQ(client->Events(), (std::vector<std::string>{"created", "start", "context " + narrowUrl, "end 200"}));
    cef_testing::PageState page = cef_testing::PageOf(browser->GetMainFrame());
    EXPECT_EQ(page.url.ToWString(), url);
    EXPECT_EQ(page.title.ToWString(), L"Hello \x4E16\x754C");
    EXPECT_EQ(page.loadError, 0);
    CefRefPtr<CefV8Context> context = cef_testing::MainContext(browser);
    ASSERT_NE(context.get(), nullptr);
    EXPECT_TRUE(context->GetGlobal()->HasValue(L"marker")) << "the client saw the context before the page";

    // In both modes every callback ran on the runtime's user-interface thread; only in the
    // multi-threaded mode is that a different thread from the test's.
    const std::vector<DWORD> threads = client->threads;
    for (DWORD thread : threads)
        EXPECT_EQ(thread, cef_testing::UiThreadId());
    EXPECT_EQ(cef_testing::UiThreadId() != GetCurrentThreadId(), GetParam())
        << "the multi-threaded mode has a user-interface thread of its own";

    // Reloading releases the old context and creates one that IsSame tells apart from it.
    cef_testing::Reload(browser);
    EXPECT_TRUE(client->Saw("released"));
    CefRefPtr<CefV8Context> reloaded = cef_testing::MainContext(browser);
    EXPECT_FALSE(reloaded->IsSame(context)) << "a new document, a new context";
}

TEST_P(RuntimeTest, MissingDocumentGivesFileNotFoundAndNoContext)
{
    ASSERT_TRUE(Create(dir.Path() + L"startup/login.html"));   // mixed separators, as the launcher gives it
    CefRefPtr<CefBrowser> browser = WaitForBrowser();
    ASSERT_NE(browser.get(), nullptr);
    // The request mixed separators; the error must name the address with every separator forward.
    std::wstring url = L"file:///" + dir.Path() + L"startup/login.html";
    for (wchar_t& c : url)
        if (c == L'\\')
            c = L'/';
    EXPECT_TRUE(client->Saw("error -6 " + std::string(url.begin(), url.end()))) << client->Events().size();
    // A failed load gets no script context, and the page keeps the text OnLoadError put in
    // errorText.
    EXPECT_EQ(cef_testing::MainContext(browser).get(), nullptr);
    cef_testing::PageState page = cef_testing::PageOf(browser->GetMainFrame());
    EXPECT_EQ(page.loadError, ERR_FILE_NOT_FOUND);
    EXPECT_EQ(page.errorText.ToWString(), L"<p>sorry</p>");
}

// The first close is declined by DoClose and the window survives; the second goes through to
// OnBeforeClose and the window's end, after which the runtime lists no browsers and the browser
// holds no client.
TEST_P(RuntimeTest, WindowCloseThatTheClientDeclinesDestroysTheBrowser)
{
    ASSERT_TRUE(Create(dir / L"page.html"));
    CefRefPtr<CefBrowser> browser = WaitForBrowser();
    ASSERT_NE(browser.get(), nullptr);
    HWND window = browser->GetWindowHandle();

    client->keepOnClose = true;
    cef_testing::CloseFromPage(browser);
    EXPECT_TRUE(client->Saw("doclose"));
    EXPECT_TRUE(IsWindow(window)) << "the client closes it itself";

    client->keepOnClose = false;
    cef_testing::CloseFromPage(browser);
    EXPECT_TRUE(cef_testing::PumpUntil([&] { return client->Saw("closed"); }, 5000));
    EXPECT_TRUE(cef_testing::PumpUntil([&] { return !IsWindow(window); }, 5000));
    EXPECT_TRUE(cef_testing::Browsers().empty());
    EXPECT_EQ(browser->GetClient().get(), nullptr) << "a closed browser lets its client go";
}

// Destroying the parent closes its child browser; CefShutdown then writes the log's last line, and
// the log must also name the created page and the message-loop mode.
TEST_P(RuntimeTest, DestroyingTheParentClosesTheBrowserAndShutdownEndsTheRuntime)
{
    ASSERT_TRUE(Create(dir / L"page.html"));
    CefRefPtr<CefBrowser> browser = WaitForBrowser();
    ASSERT_NE(browser.get(), nullptr);
    DestroyWindow(parent);
    EXPECT_TRUE(cef_testing::PumpUntil([&] { return client->Saw("closed"); }, 5000));
    CefShutdown();
    std::string log;
    ReadFileBytes(dir / L"runtime.log", &log);
    EXPECT_NE(log.find("CreateBrowser: " + std::string(dir.Path().begin(), dir.Path().end()) + "page.html"),
              std::string::npos) << log;
    EXPECT_NE(log.find(GetParam() ? "multi-threaded message loop on" : "multi-threaded message loop off"),
              std::string::npos);
    const std::string last = "CefShutdown: the runtime is shut down\n";
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    // After shut-down CreateBrowser is refused even with default window information.
    CefWindowInfo info;
    EXPECT_FALSE(CefBrowser::CreateBrowser(info, client.get(), L"x", BrowserSettings()))
        << "no browsers after shut-down";
}

// The runtime here was not started with the test page channel open, so a close command sent over
// it is answered with 0 and never reaches DoClose.
TEST_P(RuntimeTest, TestChannelIsClosedWithoutItsSwitch)
{
    ASSERT_TRUE(Create(dir / L"page.html"));
    CefRefPtr<CefBrowser> browser = WaitForBrowser();
    ASSERT_NE(browser.get(), nullptr);
    const std::wstring command = L"close";
    // cbData counts bytes, two per wchar_t: "close" is 10 bytes, with no terminator.
    COPYDATASTRUCT data = {kTestPageChannelId, static_cast<DWORD>(command.size() * 2), const_cast<wchar_t*>(command.data())};
    EXPECT_EQ(SendMessageW(browser->GetWindowHandle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
    EXPECT_FALSE(client->Saw("doclose"));
}

// Notes the page whose script made each call; "throws" raises an exception.
class CallerRecorder : public CefRefCounted<CefV8Handler> {
public:
    // Records the entered context at call time, which is how the test tells which page's script
    // made a call; both functions give 7, and "throws" also sets an exception.
    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval, CefString& exception) override
    {
        callers.push_back(CefV8Context::GetEnteredContext());
        retval = CefV8Value::CreateInt(7);
        if (name == CefString(L"throws"))
            exception = L"refused";
        return true;
    }
    std::vector<CefRefPtr<CefV8Context>> callers;
};

TEST_P(RuntimeTest, CallsKnowThePageThatMadeThem)
{
    // The binding takes the members in declaration order: browser, frame, main, side.
    const auto [browser, frame, main, side] = OpenPageWithFrame();
    ASSERT_TRUE(main && side);
    EXPECT_FALSE(client->Saw("the new context is not the entered one"));
    EXPECT_EQ(side->GetFrame().get(), frame.get());

    CefRefPtr<CallerRecorder> recorder = new CallerRecorder();
    CefRefPtr<CefV8Value> who = CefV8Value::CreateFunction(L"who", recorder.get());
    main->GetGlobal()->SetValue(L"who", who, V8_PROPERTY_ATTRIBUTE_NONE);
    main->GetGlobal()->SetValue(L"throws", CefV8Value::CreateFunction(L"throws", recorder.get()),
                                V8_PROPERTY_ATTRIBUTE_NONE);
    // Outside any call no context is entered; the same holds again after the calls.
    EXPECT_EQ(CefV8Context::GetEnteredContext().get(), nullptr) << "no script runs";

    cef_testing::CallResult r = cef_testing::Call(main, L"who", {});
    ASSERT_TRUE(r.handled);
    EXPECT_EQ(r.value->GetIntValue(), 7);
    // The frame's script calls the function it reached in its parent.
    r = cef_testing::CallFunction(side, who, {});
    EXPECT_TRUE(r.found && r.handled);
    // A value that is no function is reported not found and records no caller, so callers stays at
    // two.
    EXPECT_FALSE(cef_testing::CallFunction(side, CefV8Value::CreateInt(1), {}).found);
    // Two callers: main through Call, side through CallFunction, even though side reached a
    // function set on main's global.
    ASSERT_EQ(recorder->callers.size(), 2u);
    EXPECT_TRUE(recorder->callers[0] && recorder->callers[0]->IsSame(main));
    EXPECT_TRUE(recorder->callers[1] && recorder->callers[1]->IsSame(side));
    EXPECT_EQ(CefV8Context::GetEnteredContext().get(), nullptr);

    r = cef_testing::Call(main, L"throws", {});
    EXPECT_TRUE(r.handled);
    // The exception text comes through while the value set before it is dropped.
    EXPECT_EQ(r.value.get(), nullptr) << "an exception leaves the call without a value";
    EXPECT_EQ(r.exception.ToWString(), L"refused");
}

// Releases must track frames: a main-frame navigation releases only its own context, a failed load
// still replaces the document, a reload releases every frame's, and closing a pop-up or destroying
// the parent releases the rest.
TEST_P(RuntimeTest, ContextIsReleasedWhenItsFrameMovesOnOrCloses)
{
    const auto [browser, frame, first, side] = OpenPageWithFrame();
    ASSERT_TRUE(first && side);
    EXPECT_TRUE(client->released.empty());

    // The main frame goes on: only its context goes.
    cef_testing::Navigate(browser, dir / L"frame.html");
    EXPECT_EQ(client->Releases(first), 1);
    EXPECT_EQ(client->Releases(side), 0);
    CefRefPtr<CefV8Context> second = cef_testing::MainContext(browser);
    // Nothing is published for this address, so the load fails yet still releases the second
    // context.
    cef_testing::Navigate(browser, L"http://web.example/none.html");
    EXPECT_EQ(client->Releases(second), 1) << "a load that fails replaces the document too";

    // A reload replaces every frame's document.
    cef_testing::Reload(browser);
    EXPECT_EQ(client->Releases(side), 1);
    CefRefPtr<CefV8Context> reloadedSide = cef_testing::ContextOf(frame);

    // A pop-up that closes takes its context with it.
    CefRefPtr<CefBrowser> popup = cef_testing::OpenPopup(browser, dir / L"page.html");
    ASSERT_NE(popup.get(), nullptr);
    CefRefPtr<CefV8Context> popupContext = cef_testing::MainContext(popup);
    cef_testing::CloseFromPage(popup);
    EXPECT_TRUE(cef_testing::PumpUntil([&] { return client->Releases(popupContext) == 1; }, 5000));

    // So does a browser whose window goes with its parent's.
    DestroyWindow(parent);
    EXPECT_TRUE(cef_testing::PumpUntil([&] { return client->Releases(reloadedSide) == 1; }, 5000));
    EXPECT_FALSE(client->Saw("a context released with another frame"));
    // The copy is taken under the lock; then every context created in this test must have been
    // released exactly once.
    std::vector<CefRefPtr<CefV8Context>> created;
    {
        std::lock_guard<std::mutex> hold(client->lock);
        created = client->created;
        EXPECT_EQ(client->released.size(), created.size());
    }
    for (const CefRefPtr<CefV8Context>& context : created)
        EXPECT_EQ(client->Releases(context), 1) << "every context once";
}

// Web addresses load only what ServeWebDocument published for that exact address; anything else
// ends in ERR_NOT_IMPLEMENTED with no context.
TEST_P(RuntimeTest, WebAddressesShowOnlyPublishedDocuments)
{
    ASSERT_TRUE(Create(dir / L"page.html"));
    CefRefPtr<CefBrowser> browser = WaitForBrowser();
    ASSERT_NE(browser.get(), nullptr);
    const std::wstring web = L"http://web.example/a.html";

    cef_testing::Navigate(browser, web);
    cef_testing::PageState page = cef_testing::PageOf(browser->GetMainFrame());
    EXPECT_EQ(page.url.ToWString(), web);
    EXPECT_EQ(page.loadError, ERR_NOT_IMPLEMENTED) << "nothing is fetched from the network";
    EXPECT_EQ(cef_testing::MainContext(browser).get(), nullptr);

    // After publishing, the same navigation succeeds and the page gets a context named by its web
    // address.
    cef_testing::ServeWebDocument(web, "<html><head><title>On the web</title></head></html>");
    cef_testing::Navigate(browser, web);
    page = cef_testing::PageOf(browser->GetMainFrame());
    EXPECT_EQ(page.loadError, 0);
    EXPECT_EQ(page.title.ToWString(), L"On the web");
    CefRefPtr<CefV8Context> context = cef_testing::MainContext(browser);
    ASSERT_NE(context.get(), nullptr);
    EXPECT_EQ(context->GetFrame()->GetURL().ToWString(), web);
    EXPECT_TRUE(client->Saw("context http://web.example/a.html"));

    CefRefPtr<CefFrame> frame = cef_testing::AddFrame(browser, L"ad", web);
    ASSERT_NE(cef_testing::ContextOf(frame).get(), nullptr) << "frames and pop-ups load it too";
    EXPECT_EQ(cef_testing::ContextOf(frame)->GetFrame()->GetURL().ToWString(), web);
    // An address differing only by a query string is not the published one and is refused.
    cef_testing::Navigate(browser, L"http://web.example/a.html?other");
    EXPECT_EQ(cef_testing::PageOf(browser->GetMainFrame()).loadError, ERR_NOT_IMPLEMENTED) << "exactly that address";
}

// The name generator labels the two instances Default and MultiThreaded, so a failure shows its
// mode.
INSTANTIATE_TEST_SUITE_P(Modes, RuntimeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MultiThreaded" : "Default";
                         });

// CefInitialize refuses a wrong settings size, a cache path below an existing file and a second
// call while running; CreateBrowser refuses browser settings of size 0.
TEST(Runtime, InitialisationRefusals)
{
    TempDir dir(L"cef-init");
    _cef_settings_t wrongSize = Settings(false);
    wrongSize.size = sizeof(wrongSize) - 1;
    EXPECT_FALSE(CefInitialize(wrongSize, nullptr));

    WriteFileBytes(dir / L"file", "x");
    _cef_settings_t blockedCache = Settings(false, dir / L"log.txt");
    // The cache folder would sit below a file, so creation fails and the refusal is logged to
    // log.txt, checked at the end.
    blockedCache.cache_path = dir / L"file\\cache";
    EXPECT_FALSE(CefInitialize(blockedCache, nullptr));

    _cef_settings_t withCache = Settings(false);
    // Missing parent folders are created along with the cache folder itself.
    withCache.cache_path = dir / L"a\\b\\cache";
    ASSERT_TRUE(CefInitialize(withCache, nullptr));
    EXPECT_TRUE(FolderExists(dir / L"a\\b\\cache"));
    EXPECT_FALSE(CefInitialize(Settings(false), nullptr)) << "once only";
    _cef_browser_settings_t wrongBrowserSettings = BrowserSettings();
    wrongBrowserSettings.size = 0;
    CefWindowInfo info;
    EXPECT_FALSE(CefBrowser::CreateBrowser(info, nullptr, L"x", wrongBrowserSettings));
    CefShutdown();

    std::string log;
    ReadFileBytes(dir / L"log.txt", &log);
    EXPECT_NE(log.find("cannot create the cache folder"), std::string::npos) << log;
}

// With LOGSEVERITY_WARNING the run produces only information lines, below that severity, so no log
// file appears; LOGSEVERITY_DISABLE likewise leaves none.
TEST(Runtime, LogKeepsTheLinesOfTheChosenSeverity)
{
    TempDir dir(L"cef-log");
    _cef_settings_t settings = Settings(false, dir / L"warn.log");
    settings.log_severity = LOGSEVERITY_WARNING;
    ASSERT_TRUE(CefInitialize(settings, nullptr));
    CefShutdown();
    EXPECT_FALSE(FileExists(dir / L"warn.log")) << "only information lines were due";

    settings.log_file = dir / L"off.log";
    settings.log_severity = LOGSEVERITY_DISABLE;
    ASSERT_TRUE(CefInitialize(settings, nullptr));
    CefShutdown();
    EXPECT_FALSE(FileExists(dir / L"off.log"));
}

// In the default mode the loop must return on the posted WM_QUIT; in the multi-threaded mode no
// quit is posted and the call must still return at once.
TEST(Runtime, MessageLoopEndsOnTheQuitMessage)
{
    ASSERT_TRUE(CefInitialize(Settings(false), nullptr));
    PostQuitMessage(0);
    CefRunMessageLoop();   // returns, or the test hangs
    CefShutdown();

    ASSERT_TRUE(CefInitialize(Settings(true), nullptr));
    CefRunMessageLoop();   // the runtime's own thread runs the loop: returns at once
    CefShutdown();
}

} // namespace
