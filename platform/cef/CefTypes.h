#pragma once
// The runtime's plain records and codes: application and browser settings,
// window information, proxy and print information, error, key and drag codes.
#include "platform/cef/CefString.h"

#include <windows.h>

#include <cstddef>

enum cef_log_severity_t {
    LOGSEVERITY_VERBOSE = -1,
    LOGSEVERITY_INFO = 0,
    LOGSEVERITY_WARNING = 1,
    LOGSEVERITY_ERROR = 2,
    LOGSEVERITY_ERROR_REPORT = 3,
    LOGSEVERITY_DISABLE = 99,
};

enum cef_graphics_implementation_t {
    ANGLE_IN_PROCESS = 0,
    ANGLE_IN_PROCESS_COMMAND_BUFFER = 1,
    DESKTOP_IN_PROCESS = 2,
    DESKTOP_IN_PROCESS_COMMAND_BUFFER = 3,
};

// Application settings, given once to CefInitialize. Callers value-initialise
// the record (every field false, 0 or empty) and set `size` to its size.
struct _cef_settings_t {
    size_t size = 0;
    // The runtime runs its user interface on a thread of its own; the caller
    // then runs its own message loop instead of CefRunMessageLoop.
    bool multi_threaded_message_loop = false;
    // A folder the runtime creates and keeps its cache in; empty: no cache folder.
    CefString cache_path;
    CefString user_agent;
    CefString product_version;
    CefString locale;
    // The runtime's log: lines of at least `log_severity` are appended there.
    CefString log_file;
    cef_log_severity_t log_severity = LOGSEVERITY_INFO;
    bool release_dcheck_enabled = false;
    cef_graphics_implementation_t graphics_implementation = ANGLE_IN_PROCESS;
    int local_storage_quota = 0;
    int session_storage_quota = 0;
    CefString javascript_flags;
    CefString resources_dir_path;
    CefString locales_dir_path;
    bool pack_loading_disabled = false;
    int uncaught_exception_stack_size = 0;
    int context_safety_implementation = 0;
};
typedef _cef_settings_t CefSettings;

// Browser settings, given to the creation of each browser; same conventions.
struct _cef_browser_settings_t {
    size_t size = 0;
    bool drag_drop_disabled = false;
    bool load_drops_disabled = false;
    bool history_disabled = false;
    int animation_frame_rate = 0;
    CefString standard_font_family;
    CefString fixed_font_family;
    CefString serif_font_family;
    CefString sans_serif_font_family;
    CefString cursive_font_family;
    CefString fantasy_font_family;
    int default_font_size = 0;
    int default_fixed_font_size = 0;
    int minimum_font_size = 0;
    int minimum_logical_font_size = 0;
    bool remote_fonts_disabled = false;
    CefString default_encoding;
    bool encoding_detector_enabled = false;
    bool javascript_disabled = false;
    bool javascript_open_windows_disallowed = false;
    bool javascript_close_windows_disallowed = false;
    bool javascript_access_clipboard_disallowed = false;
    bool dom_paste_disabled = false;
    bool caret_browsing_enabled = false;
    bool java_disabled = false;
    bool plugins_disabled = false;
    bool universal_access_from_file_urls_allowed = false;
    bool file_access_from_file_urls_allowed = false;
    bool web_security_disabled = false;
    bool xss_auditor_enabled = false;
    bool image_load_disabled = false;
    bool shrink_standalone_images_to_fit = false;
    bool site_specific_quirks_disabled = false;
    bool text_area_resize_disabled = false;
    bool page_cache_disabled = false;
    bool tab_to_links_disabled = false;
    bool hyperlink_auditing_disabled = false;
    bool user_style_sheet_enabled = false;
    CefString user_style_sheet_location;
    bool author_and_user_styles_disabled = false;
    bool local_storage_disabled = false;
    bool databases_disabled = false;
    bool application_cache_disabled = false;
    bool webgl_disabled = false;
    bool accelerated_compositing_enabled = false;
    bool accelerated_layers_disabled = false;
    bool accelerated_video_disabled = false;
    bool accelerated_2d_canvas_disabled = false;
    bool accelerated_painting_disabled = false;
    bool accelerated_filters_disabled = false;
    bool accelerated_plugins_disabled = false;
    bool developer_tools_disabled = false;
    bool fullscreen_enabled = false;
};
typedef _cef_browser_settings_t CefBrowserSettings;

// Where and how the browser's window is created.
struct CefWindowInfo {
    DWORD ex_style = 0;
    CefString window_name;
    DWORD style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    HWND parent_window = nullptr;
    HMENU menu = nullptr;
    // Filled by the runtime once the window exists.
    HWND window = nullptr;

    // A visible child window covering `rect` of `parent`.
    void SetAsChild(HWND parent, const RECT& rect)
    {
        style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
        parent_window = parent;
        x = rect.left;
        y = rect.top;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
};

enum cef_proxy_type_t {
    PROXY_TYPE_DIRECT = 0,
    PROXY_TYPE_NAMED = 1,
    PROXY_TYPE_PAC_STRING = 2,
};

// The proxy the runtime uses for one request.
struct CefProxyInfo {
    cef_proxy_type_t proxyType = PROXY_TYPE_DIRECT;
    CefString proxyList;
};

struct CefPrintInfo {
    HDC hdc = nullptr;
    RECT rect = {};
    double scale = 1.0;
};

// Network and load error codes of the runtime.
enum cef_handler_errorcode_t {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_FILE_NOT_FOUND = -6,
    ERR_NOT_IMPLEMENTED = -11,
    ERR_CONNECTION_REFUSED = -102,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_UNKNOWN_URL_SCHEME = -302,
    ERR_CACHE_MISS = -400,
};

enum cef_handler_keyevent_type_t {
    KEYEVENT_RAWKEYDOWN = 0,
    KEYEVENT_KEYDOWN = 1,
    KEYEVENT_KEYUP = 2,
    KEYEVENT_CHAR = 3,
};

enum cef_handler_keyevent_modifiers_t {
    KEY_SHIFT = 1 << 0,
    KEY_CTRL = 1 << 1,
    KEY_ALT = 1 << 2,
    KEY_META = 1 << 3,
};

enum cef_drag_operations_mask_t {
    DRAG_OPERATION_NONE = 0,
    DRAG_OPERATION_COPY = 1,
    DRAG_OPERATION_LINK = 2,
    DRAG_OPERATION_MOVE = 16,
    DRAG_OPERATION_EVERY = 0x7fffffff,
};

enum cef_v8_propertyattribute_t {
    V8_PROPERTY_ATTRIBUTE_NONE = 0,
    V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
    V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
    V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,
};

enum cef_postdataelement_type_t {
    PDE_TYPE_EMPTY = 0,
    PDE_TYPE_BYTES = 1,
    PDE_TYPE_FILE = 2,
};
