// The browser's settings from the launcher's switches, as tables.
#include "launcher/BrowserSettings.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <climits>

using namespace testsupport;

namespace {

// Builds a command line from a fixed program name and the switches. It reads into a zero-filled
// record, so any field the reader leaves alone stays 0. Without app, a local null reference takes
// any app the reader makes, and the caller never sees it.
_cef_settings_t ReadSettings(const std::wstring& switches, CefRefPtr<CefApp>* app = nullptr)
{
    InitCommandLine(L"Lumidor.exe " + switches);
    _cef_settings_t settings = {};
    settings.size = sizeof(settings);
    CefRefPtr<CefApp> none;
    GetSettingsFromCommandLine(settings, app ? *app : none);
    return settings;
}

// Same as ReadSettings, for the per-browser record, which takes no app.
_cef_browser_settings_t ReadBrowserSettings(const std::wstring& switches)
{
    InitCommandLine(L"Lumidor.exe " + switches);
    _cef_browser_settings_t settings = {};
    settings.size = sizeof(settings);
    GetBrowserSettingsFromCommandLine(settings);
    return settings;
}

// Pairs a switch name with a pointer to its bool field, so that one loop can check every field.
struct BrowserFlag {
    const wchar_t* name;
    bool _cef_browser_settings_t::*field;
};

// The presence switches, each with the field it must set.
const BrowserFlag kBrowserFlags[] = {
    {L"drag-drop-disabled", &_cef_browser_settings_t::drag_drop_disabled},
    {L"load-drops-disabled", &_cef_browser_settings_t::load_drops_disabled},
    {L"history-disabled", &_cef_browser_settings_t::history_disabled},
    {L"remote-fonts-disabled", &_cef_browser_settings_t::remote_fonts_disabled},
    {L"encoding-detector-enabled", &_cef_browser_settings_t::encoding_detector_enabled},
    {L"javascript-disabled", &_cef_browser_settings_t::javascript_disabled},
    {L"javascript-open-windows-disallowed", &_cef_browser_settings_t::javascript_open_windows_disallowed},
    {L"javascript-close-windows-disallowed", &_cef_browser_settings_t::javascript_close_windows_disallowed},
    {L"javascript-access-clipboard-disallowed", &_cef_browser_settings_t::javascript_access_clipboard_disallowed},
    {L"dom-paste-disabled", &_cef_browser_settings_t::dom_paste_disabled},
    {L"caret-browsing-enabled", &_cef_browser_settings_t::caret_browsing_enabled},
    {L"java-disabled", &_cef_browser_settings_t::java_disabled},
    {L"plugins-disabled", &_cef_browser_settings_t::plugins_disabled},
    {L"universal-access-from-file-urls-allowed", &_cef_browser_settings_t::universal_access_from_file_urls_allowed},
    {L"file-access-from-file-urls-allowed", &_cef_browser_settings_t::file_access_from_file_urls_allowed},
    {L"web-security-disabled", &_cef_browser_settings_t::web_security_disabled},
    {L"xss-auditor-enabled", &_cef_browser_settings_t::xss_auditor_enabled},
    {L"image-load-disabled", &_cef_browser_settings_t::image_load_disabled},
    {L"shrink-standalone-images-to-fit", &_cef_browser_settings_t::shrink_standalone_images_to_fit},
    {L"site-specific-quirks-disabled", &_cef_browser_settings_t::site_specific_quirks_disabled},
    {L"text-area-resize-disabled", &_cef_browser_settings_t::text_area_resize_disabled},
    {L"page-cache-disabled", &_cef_browser_settings_t::page_cache_disabled},
    {L"tab-to-links-disabled", &_cef_browser_settings_t::tab_to_links_disabled},
    {L"hyperlink-auditing-disabled", &_cef_browser_settings_t::hyperlink_auditing_disabled},
    {L"user-style-sheet-enabled", &_cef_browser_settings_t::user_style_sheet_enabled},
    {L"author-and-user-styles-disabled", &_cef_browser_settings_t::author_and_user_styles_disabled},
    {L"local-storage-disabled", &_cef_browser_settings_t::local_storage_disabled},
    {L"databases-disabled", &_cef_browser_settings_t::databases_disabled},
    {L"application-cache-disabled", &_cef_browser_settings_t::application_cache_disabled},
    {L"webgl-disabled", &_cef_browser_settings_t::webgl_disabled},
    {L"accelerated-compositing-enabled", &_cef_browser_settings_t::accelerated_compositing_enabled},
    {L"accelerated-layers-disabled", &_cef_browser_settings_t::accelerated_layers_disabled},
    {L"accelerated-video-disabled", &_cef_browser_settings_t::accelerated_video_disabled},
    {L"accelerated-2d-canvas-disabled", &_cef_browser_settings_t::accelerated_2d_canvas_disabled},
    {L"accelerated-painting-disabled", &_cef_browser_settings_t::accelerated_painting_disabled},
    {L"accelerated-filters-disabled", &_cef_browser_settings_t::accelerated_filters_disabled},
    {L"accelerated-plugins-disabled", &_cef_browser_settings_t::accelerated_plugins_disabled},
    {L"developer-tools-disabled", &_cef_browser_settings_t::developer_tools_disabled},
    {L"fullscreen-enabled", &_cef_browser_settings_t::fullscreen_enabled},
};

// Counts the table's fields that are set. A switch that set some other table field as well would
// push the count above 1.
int FlagsSet(const _cef_browser_settings_t& s)
{
    int count = 0;
    for (const BrowserFlag& flag : kBrowserFlags)
        count += (s.*flag.field) ? 1 : 0;
    return count;
}

TEST(BrowserSettings, NoSwitches)
{
    CefRefPtr<CefApp> app;
    _cef_settings_t s = ReadSettings(L"", &app);
    EXPECT_FALSE(s.multi_threaded_message_loop);
    // The reader sets error when no switch is given, since the record started at zero.
    EXPECT_EQ(s.log_severity, LOGSEVERITY_ERROR);
    for (const CefString* text : {&s.cache_path, &s.user_agent, &s.product_version, &s.locale, &s.log_file,
                                  &s.javascript_flags, &s.resources_dir_path, &s.locales_dir_path})
        EXPECT_TRUE(text->empty());
    EXPECT_FALSE(s.release_dcheck_enabled);
    EXPECT_FALSE(s.pack_loading_disabled);
    EXPECT_EQ(s.graphics_implementation, ANGLE_IN_PROCESS);
    EXPECT_EQ(s.local_storage_quota, 0);
    EXPECT_EQ(s.session_storage_quota, 0);
    EXPECT_EQ(s.uncaught_exception_stack_size, 0);
    EXPECT_EQ(s.context_safety_implementation, 0);
    EXPECT_EQ(s.size, sizeof(s));
    // Without proxy switches the reader leaves the app reference null.
    EXPECT_EQ(app.get(), nullptr) << "no ClientApp";

    _cef_browser_settings_t b = ReadBrowserSettings(L"");
    EXPECT_EQ(FlagsSet(b), 0);
    EXPECT_EQ(b.animation_frame_rate, 0);
    EXPECT_TRUE(b.default_encoding.empty());
    EXPECT_TRUE(b.user_style_sheet_location.empty());
}

TEST(BrowserSettings, LogSeverity)
{
    const struct {
        const wchar_t* switches;
        cef_log_severity_t severity;
    } cases[] = {
        {L"--log-severity=verbose", LOGSEVERITY_VERBOSE}, {L"--log-severity=info", LOGSEVERITY_INFO},
        {L"--log-severity=warning", LOGSEVERITY_WARNING}, {L"--log-severity=error", LOGSEVERITY_ERROR},
        {L"--log-severity=error-report", LOGSEVERITY_ERROR_REPORT}, {L"--log-severity=disable", LOGSEVERITY_DISABLE},
        {L"--log-severity=ERROR", LOGSEVERITY_ERROR}, {L"--log-severity=Disable", LOGSEVERITY_ERROR},
        {L"--log-severity", LOGSEVERITY_ERROR}, {L"--log-severity=", LOGSEVERITY_ERROR},
        {L"--log-severity=loud", LOGSEVERITY_ERROR}, {L"--log-severity=info --log-severity=warning", LOGSEVERITY_WARNING},
    };
    // The cases show that values match case-sensitively ("Disable" falls back to error), that a
    // missing, empty or unknown value gives error, and that the last of two switches wins.
    for (const auto& c : cases)
        EXPECT_EQ(ReadSettings(c.switches).log_severity, c.severity) << CefString(c.switches).ToString();
}

TEST(BrowserSettings, GraphicsImplementationKnownNamesOnly)
{
    const struct {
        const wchar_t* switches;
        cef_graphics_implementation_t expected;
    } cases[] = {
        {L"--graphics-implementation=angle", ANGLE_IN_PROCESS},
        {L"--graphics-implementation=angle-command-buffer", ANGLE_IN_PROCESS_COMMAND_BUFFER},
        {L"--graphics-implementation=desktop", DESKTOP_IN_PROCESS},
        {L"--graphics-implementation=desktop-command-buffer", DESKTOP_IN_PROCESS_COMMAND_BUFFER},
        {L"--graphics-implementation=Desktop", DESKTOP_IN_PROCESS_COMMAND_BUFFER},   // unchanged
        {L"--graphics-implementation=opengl", DESKTOP_IN_PROCESS_COMMAND_BUFFER},
        {L"--graphics-implementation", DESKTOP_IN_PROCESS_COMMAND_BUFFER},
        {L"", DESKTOP_IN_PROCESS_COMMAND_BUFFER},
    };
    // Each case starts from a preset of DESKTOP_IN_PROCESS_COMMAND_BUFFER. Only the four exact
    // lowercase names change it; a wrong case, an unknown name or no value leaves it as it was.
    for (const auto& c : cases) {
        InitCommandLine(std::wstring(L"Lumidor.exe ") + c.switches);
        _cef_settings_t s = {};
        s.size = sizeof(s);
        s.graphics_implementation = DESKTOP_IN_PROCESS_COMMAND_BUFFER;   // so that "unchanged" shows
        CefRefPtr<CefApp> app;
        GetSettingsFromCommandLine(s, app);
        EXPECT_EQ(s.graphics_implementation, c.expected) << CefString(c.switches).ToString();
    }
    EXPECT_EQ(ReadSettings(L"--graphics-implementation=webgl").graphics_implementation, ANGLE_IN_PROCESS)
        << "from a zero-filled record an unknown name stays 0";
}

TEST(BrowserSettings, IntegerSwitches)
{
    const struct {
        const wchar_t* value;
        int expected;
    } cases[] = {
        {L"5242880", 5242880}, {L"12abc", 12}, {L"abc", 0}, {L"", 0}, {L"  -42", -42}, {L"+7", 7},
        {L"-", 0}, {L"99999999999", INT_MAX}, {L"-99999999999", INT_MIN}, {L"3.9", 3}, {L"\x0661", 0},
    };
    // The cases show the parse: leading spaces and one sign are accepted, digits are read until
    // the first other character ("12abc" gives 12, "3.9" gives 3), no digit gives 0, and
    // out-of-range values are clamped to INT_MAX or INT_MIN.
    for (const auto& c : cases) {
        const std::wstring v = c.value;
        // Each switch is quoted, so that an empty value or one that starts with spaces reaches the
        // reader as a single argument.
        _cef_settings_t s = ReadSettings(L"\"--local-storage-quota=" + v + L"\" \"--session-storage-quota=" + v +
                                         L"\" \"--uncaught-exception-stack-size=" + v +
                                         L"\" \"--context-safety-implementation=" + v + L"\"");
        SCOPED_TRACE(CefString(v).ToString());
        EXPECT_EQ(s.local_storage_quota, c.expected);
        EXPECT_EQ(s.session_storage_quota, c.expected);
        EXPECT_EQ(s.uncaught_exception_stack_size, c.expected);
        EXPECT_EQ(s.context_safety_implementation, c.expected);
        // StringToInt itself must give the same result as every integer switch, and so must the
        // browser's frame rate.
        EXPECT_EQ(StringToInt(v), c.expected);
        EXPECT_EQ(ReadBrowserSettings(L"\"--animation-frame-rate=" + v + L"\"").animation_frame_rate, c.expected);
    }
}

TEST(BrowserSettings, TextAndPresenceSwitches)
{
    // Covers values with backslashes, a quoted path with non-ASCII characters, and a value that
    // itself begins with "--".
    _cef_settings_t s = ReadSettings(
        L"--cache-path=C:\\cache --user-agent=Agent/1 --product-version=Lumidor/1.0 --locale=zh-CN "
        L"\"--log-file=C:\\logs\\\x65E5\x5FD7.log\" --javascript-flags=--harmony --resources-dir-path=C:\\res "
        L"--locales-dir-path=C:\\loc --multi-threaded-message-loop=0 --release-dcheck-enabled --pack-loading-disabled");
    EXPECT_EQ(s.cache_path.ToWString(), L"C:\\cache");
    EXPECT_EQ(s.user_agent.ToWString(), L"Agent/1");
    EXPECT_EQ(s.product_version.ToWString(), L"Lumidor/1.0");
    EXPECT_EQ(s.locale.ToWString(), L"zh-CN");
    EXPECT_EQ(s.log_file.ToWString(), L"C:\\logs\\\x65E5\x5FD7.log");
    EXPECT_EQ(s.javascript_flags.ToWString(), L"--harmony");
    EXPECT_EQ(s.resources_dir_path.ToWString(), L"C:\\res");
    EXPECT_EQ(s.locales_dir_path.ToWString(), L"C:\\loc");
    EXPECT_TRUE(s.multi_threaded_message_loop) << "a presence switch with a value is still present";
    EXPECT_TRUE(s.release_dcheck_enabled);
    EXPECT_TRUE(s.pack_loading_disabled);
    // Switch names match case-sensitively, and a single leading dash does not make a switch.
    EXPECT_FALSE(ReadSettings(L"--Multi-Threaded-Message-Loop -multi-threaded-message-loop").multi_threaded_message_loop);
}

TEST(BrowserSettings, EachBrowserPresenceSwitchSetsItsOwnSetting)
{
    for (const BrowserFlag& flag : kBrowserFlags) {
        SCOPED_TRACE(CefString(flag.name).ToString());
        // Each switch given alone must set its own field and no other field in the table.
        _cef_browser_settings_t alone = ReadBrowserSettings(std::wstring(L"--") + flag.name);
        EXPECT_TRUE(alone.*flag.field);
        EXPECT_EQ(FlagsSet(alone), 1);
        EXPECT_TRUE(ReadBrowserSettings(std::wstring(L"--") + flag.name + L"=0").*flag.field)
            << "given a value it still counts as present";
    }
    // Pins the table at 39 entries, so that a dropped or added entry shows here.
    EXPECT_EQ(sizeof kBrowserFlags / sizeof kBrowserFlags[0], 39u);
}

TEST(BrowserSettings, BrowserValueSwitchesAndUntouchedFonts)
{
    InitCommandLine(L"Lumidor.exe --animation-frame-rate=30 --default-encoding=GBK "
                    L"\"--user-style-sheet-location=file:///C:/a b.css\" --standard-font-family=Arial");
    _cef_browser_settings_t s = {};
    s.size = sizeof(s);
    // Font fields are preset, so that the check can show the reader leaves them alone even when a
    // font switch is given.
    s.standard_font_family = L"SimSun";
    s.default_font_size = 16;
    s.minimum_font_size = 9;
    GetBrowserSettingsFromCommandLine(s);
    EXPECT_EQ(s.animation_frame_rate, 30);
    EXPECT_EQ(s.default_encoding.ToWString(), L"GBK");
    EXPECT_EQ(s.user_style_sheet_location.ToWString(), L"file:///C:/a b.css");
    EXPECT_EQ(s.standard_font_family.ToWString(), L"SimSun") << "fonts are never read from switches";
    EXPECT_EQ(s.default_font_size, 16);
    EXPECT_EQ(s.minimum_font_size, 9);

    // Absent value switches: the frame rate is set to 0, the texts emptied.
    s.animation_frame_rate = 60;
    s.default_encoding = L"UTF-8";
    InitCommandLine(L"Lumidor.exe");
    GetBrowserSettingsFromCommandLine(s);
    EXPECT_EQ(s.animation_frame_rate, 0);
    EXPECT_TRUE(s.default_encoding.empty());
}

// A CefApp that only counts references, to see whether the caller's is replaced.
class PlaceholderApp : public CefRefCounted<CefApp> {};

// Cases with appMade false give only the switches; the rest stays zero and is never read.
struct ProxyCase {
    const wchar_t* switches;
    bool appMade;
    cef_proxy_type_t type;
    const wchar_t* list;   // what GetProxyForUrl leaves in a list that held "runtime"
};

TEST(BrowserSettings, ProxySwitchesAndGetProxyForUrl)
{
    // A proxy app is made only for the exact lowercase types named or pac with a non-empty config,
    // or for direct, whatever its config. The list left after GetProxyForUrl is the config, or
    // "runtime" for direct.
    const ProxyCase cases[] = {
        {L"", false},
        {L"--proxy-config=proxy:8080", false},
        {L"--proxy-type=named", false},
        {L"--proxy-type=named --proxy-config=", false},
        {L"--proxy-type=named --proxy-config=proxy:8080", true, PROXY_TYPE_NAMED, L"proxy:8080"},
        {L"\"--proxy-type=pac\" \"--proxy-config=function FindProxyForURL(u, h) { return 'PROXY p:1'; }\"", true,
         PROXY_TYPE_PAC_STRING, L"function FindProxyForURL(u, h) { return 'PROXY p:1'; }"},
        {L"--proxy-type=pac", false},
        {L"--proxy-type=direct", true, PROXY_TYPE_DIRECT, L"runtime"},
        {L"--proxy-type=direct --proxy-config=proxy:8080", true, PROXY_TYPE_DIRECT, L"runtime"},
        {L"--proxy-type=Named --proxy-config=proxy:8080", false},
        {L"--proxy-type=socks --proxy-config=proxy:1080", false},
        {L"--proxy-type --proxy-config=proxy:8080", false},
    };
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(CefString(c.switches).ToString());
        // The placeholder is held both here and by app. Once the reader replaces app, only this
        // reference is left, so the count of 1 shows that the old reference was released.
        CefRefPtr<PlaceholderApp> placeholder = new PlaceholderApp();
        CefRefPtr<CefApp> app = placeholder.get();
        ReadSettings(c.switches, &app);
        if (!c.appMade) {
            EXPECT_EQ(app.get(), placeholder.get()) << "the caller's reference stays";
            continue;
        }
        ASSERT_NE(app.get(), placeholder.get());
        EXPECT_EQ(placeholder->GetRefCt(), 1) << "the old reference was released";
        CefRefPtr<CefProxyHandler> handler = app->GetProxyHandler();
        ASSERT_NE(handler.get(), nullptr);
        for (const wchar_t* url : {L"http://sso.example/v1/tickets/", L"https://other.example:8443/x?y"}) {
            CefProxyInfo info;
            // The preset of named and "runtime" shows what the handler overwrites; for direct, the
            // list must keep "runtime".
            info.proxyType = PROXY_TYPE_NAMED;
            info.proxyList = L"runtime";
            handler->GetProxyForUrl(url, info);
            EXPECT_EQ(info.proxyType, c.type);
            EXPECT_EQ(info.proxyList.ToWString(), c.list);
        }
    }
}

// --- the real process command line ------------------------------------------

TEST(BrowserSettingsChild, DISABLED_ReadsTheProcessCommandLine)
{
    // With no argument, InitCommandLine reads this process's own command line, which the parent
    // test below fills with switches.
    InitCommandLine();
    _cef_settings_t s = {};
    s.size = sizeof(s);
    CefRefPtr<CefApp> app;
    GetSettingsFromCommandLine(s, app);
    EXPECT_TRUE(s.multi_threaded_message_loop);
    EXPECT_EQ(s.locale.ToWString(), L"zh-CN");
    EXPECT_EQ(s.cache_path.ToWString(), L"C:\\a b");
}

TEST(BrowserSettings, InitCommandLineReadsTheProcessCommandLine)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Starts this executable again with only the disabled child test selected. The quoted cache
    // path with a space checks that quoting survives to the setting.
    ProcessResult r = RunProcess(Quote(self) +
                                     L" --gtest_also_run_disabled_tests"
                                     L" --gtest_filter=BrowserSettingsChild.DISABLED_ReadsTheProcessCommandLine"
                                     L" --multi-threaded-message-loop --locale=zh-CN \"--cache-path=C:\\a b\"",
                                 60000);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

} // namespace
