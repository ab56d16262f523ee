/*
 * Reads the launcher's switches from one process-wide command line and copies them into the
 * browser runtime's settings. InitCommandLine parses the text into the global once; the helpers
 * Has and Value read switches from that global; the two Get…FromCommandLine functions write each
 * switch to its field, turning text into a log severity, a graphics implementation or an int on
 * the way. InitCommandLine must run before either fill function, which otherwise returns early and
 * leaves every setting unchanged.
 */
#include "launcher/BrowserSettings.h"

#include "launcher/ClientApp.h"

#include <windows.h>

#include <climits>

namespace {

// Shared by every helper here; each InitCommandLine call replaces it.
CefRefPtr<CefCommandLine> g_commandLine;

// Dereferences the global without checking it, so callers must have seen it non-null first, as
// both fill functions do.
bool Has(const wchar_t* name)
{
    return g_commandLine->HasSwitch(name);
}

CefString Value(const wchar_t* name)
{
    return g_commandLine->GetSwitchValue(name);
}

// Matching is exact and case-sensitive, so "Verbose" or a typo gives LOGSEVERITY_ERROR.
cef_log_severity_t LogSeverity(const std::string& name)
{
    if (name == "verbose")
        return LOGSEVERITY_VERBOSE;
    if (name == "info")
        return LOGSEVERITY_INFO;
    if (name == "warning")
        return LOGSEVERITY_WARNING;
    if (name == "error")
        return LOGSEVERITY_ERROR;
    if (name == "error-report")
        return LOGSEVERITY_ERROR_REPORT;
    if (name == "disable")
        return LOGSEVERITY_DISABLE;
    return LOGSEVERITY_ERROR;
}

// An unknown name leaves the setting as it was.
void GraphicsImplementation(const std::string& name, cef_graphics_implementation_t* setting)
{
    // The comparison is exact, so an absent switch leaves the caller's initial value in place.
    if (name == "angle")
        *setting = ANGLE_IN_PROCESS;
    else if (name == "angle-command-buffer")
        *setting = ANGLE_IN_PROCESS_COMMAND_BUFFER;
    else if (name == "desktop")
        *setting = DESKTOP_IN_PROCESS;
    else if (name == "desktop-command-buffer")
        *setting = DESKTOP_IN_PROCESS_COMMAND_BUFFER;
}

// The fixed proxy the switches ask for, or null.
CefRefPtr<CefApp> ProxyApp()
{
    if (!Has(L"proxy-type"))
        return nullptr;
    // "direct" needs no proxy-config and ignores it; "named" and "pac" need a non-empty one, or no
    // app is made.
    const std::string type = Value(L"proxy-type").ToString();
    if (type == "direct")
        return new ClientApp(PROXY_TYPE_DIRECT, CefString());
    if (type != "named" && type != "pac")
        return nullptr;
    CefString config = Value(L"proxy-config");
    if (config.empty())
        return nullptr;
    // For example, proxy-type=pac passes the proxy-config text on as a PAC script string.
    return new ClientApp(type == "named" ? PROXY_TYPE_NAMED : PROXY_TYPE_PAC_STRING, config);
}

} // namespace

void InitCommandLine()
{
    InitCommandLine(GetCommandLineW());
}

void InitCommandLine(const CefString& commandLine)
{
    // If the runtime gives no command line, the global stays null and both fill functions leave
    // their settings alone.
    g_commandLine = CefCommandLine::CreateCommandLine();
    if (g_commandLine)
        g_commandLine->InitFromString(commandLine);
}

CefRefPtr<CefCommandLine> GetGlobalCommandLine()
{
    return g_commandLine;
}

void GetSettingsFromCommandLine(_cef_settings_t& settings, CefRefPtr<CefApp>& app)
{
    if (!g_commandLine)
        return;
    // Every field is written whether or not its switch is present: an absent flag gives false, an
    // absent value gives an empty string, an absent number gives 0.
    settings.multi_threaded_message_loop = Has(L"multi-threaded-message-loop");
    settings.cache_path = Value(L"cache-path");
    settings.user_agent = Value(L"user-agent");
    settings.product_version = Value(L"product-version");
    settings.locale = Value(L"locale");
    settings.log_file = Value(L"log-file");
    settings.log_severity = LogSeverity(Value(L"log-severity").ToString());
    settings.release_dcheck_enabled = Has(L"release-dcheck-enabled");
    GraphicsImplementation(Value(L"graphics-implementation").ToString(), &settings.graphics_implementation);
    settings.local_storage_quota = StringToInt(Value(L"local-storage-quota"));
    settings.session_storage_quota = StringToInt(Value(L"session-storage-quota"));
    settings.javascript_flags = Value(L"javascript-flags");
    settings.resources_dir_path = Value(L"resources-dir-path");
    settings.locales_dir_path = Value(L"locales-dir-path");
    settings.pack_loading_disabled = Has(L"pack-loading-disabled");
    settings.uncaught_exception_stack_size = StringToInt(Value(L"uncaught-exception-stack-size"));
    settings.context_safety_implementation = StringToInt(Value(L"context-safety-implementation"));

    // The caller's app is kept unless ProxyApp returns one.
    if (CefRefPtr<CefApp> proxyApp = ProxyApp())
        app = proxyApp;
}

// Like the application settings, each field is overwritten, so an absent switch resets its flag to
// false.
void GetBrowserSettingsFromCommandLine(_cef_browser_settings_t& s)
{
    if (!g_commandLine)
        return;
    s.drag_drop_disabled = Has(L"drag-drop-disabled");
    s.load_drops_disabled = Has(L"load-drops-disabled");
    s.history_disabled = Has(L"history-disabled");
    s.animation_frame_rate = StringToInt(Value(L"animation-frame-rate"));
    s.remote_fonts_disabled = Has(L"remote-fonts-disabled");
    s.default_encoding = Value(L"default-encoding");
    s.encoding_detector_enabled = Has(L"encoding-detector-enabled");
    s.javascript_disabled = Has(L"javascript-disabled");
    s.javascript_open_windows_disallowed = Has(L"javascript-open-windows-disallowed");
    s.javascript_close_windows_disallowed = Has(L"javascript-close-windows-disallowed");
    s.javascript_access_clipboard_disallowed = Has(L"javascript-access-clipboard-disallowed");
    s.dom_paste_disabled = Has(L"dom-paste-disabled");
    s.caret_browsing_enabled = Has(L"caret-browsing-enabled");
    s.java_disabled = Has(L"java-disabled");
    s.plugins_disabled = Has(L"plugins-disabled");
    s.universal_access_from_file_urls_allowed = Has(L"universal-access-from-file-urls-allowed");
    s.file_access_from_file_urls_allowed = Has(L"file-access-from-file-urls-allowed");
    s.web_security_disabled = Has(L"web-security-disabled");
    s.xss_auditor_enabled = Has(L"xss-auditor-enabled");
    s.image_load_disabled = Has(L"image-load-disabled");
    s.shrink_standalone_images_to_fit = Has(L"shrink-standalone-images-to-fit");
    s.site_specific_quirks_disabled = Has(L"site-specific-quirks-disabled");
    s.text_area_resize_disabled = Has(L"text-area-resize-disabled");
    s.page_cache_disabled = Has(L"page-cache-disabled");
    s.tab_to_links_disabled = Has(L"tab-to-links-disabled");
    s.hyperlink_auditing_disabled = Has(L"hyperlink-auditing-disabled");
    s.user_style_sheet_enabled = Has(L"user-style-sheet-enabled");
    s.user_style_sheet_location = Value(L"user-style-sheet-location");
    s.author_and_user_styles_disabled = Has(L"author-and-user-styles-disabled");
    s.local_storage_disabled = Has(L"local-storage-disabled");
    s.databases_disabled = Has(L"databases-disabled");
    s.application_cache_disabled = Has(L"application-cache-disabled");
    s.webgl_disabled = Has(L"webgl-disabled");
    s.accelerated_compositing_enabled = Has(L"accelerated-compositing-enabled");
    s.accelerated_layers_disabled = Has(L"accelerated-layers-disabled");
    s.accelerated_video_disabled = Has(L"accelerated-video-disabled");
    s.accelerated_2d_canvas_disabled = Has(L"accelerated-2d-canvas-disabled");
    s.accelerated_painting_disabled = Has(L"accelerated-painting-disabled");
    s.accelerated_filters_disabled = Has(L"accelerated-filters-disabled");
    s.accelerated_plugins_disabled = Has(L"accelerated-plugins-disabled");
    s.developer_tools_disabled = Has(L"developer-tools-disabled");
    s.fullscreen_enabled = Has(L"fullscreen-enabled");
}

int StringToInt(const CefString& text)
{
    if (text.empty())
        return 0;
    const std::string utf8 = text.ToString();
    size_t i = 0;
    // Skips spaces and the characters from tab to carriage return.
    while (i < utf8.size() && (utf8[i] == ' ' || (utf8[i] >= '\t' && utf8[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
        negative = utf8[i++] == '-';
    long long value = 0;
    for (; i < utf8.size() && utf8[i] >= '0' && utf8[i] <= '9'; ++i) {
        value = value * 10 + (utf8[i] - '0');
        // Capping at INT_MAX + 1 keeps the long long from overflowing on long digit runs and still
        // negates to exactly INT_MIN, e.g. "-2147483648" stays 2147483648, becomes -2147483648 and
        // is returned as INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;   // enough to know it is out of range
    }
    if (negative)
        value = -value;
    // For example, "99999999999" is capped at 2147483648 during parsing and ends here as INT_MAX.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
