// The catalogue fetch and check over real HTTP from the loopback server: what
// reaches the log and the window on every way the fetch can end.
#include "EngineTestSupport.h"

#include "packages/Folders.h"

#include "ImportPatch.h"
#include "TempDir.h"
#include "XmlFixtures.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <io.h>
#include <fcntl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

using namespace testsupport;

namespace {

// The lines a finished merge logs after ParseXML. They are compared character for character.
const wchar_t kMergeLines[] =
    L"ParseTools...\nParseProject...\nParsePage...\nParseContorl...\nParseQel...\nParseInterface...\n"
    L"ParseAndroidPlugins...\nParseIosPlugins...\nParseUpdater...\n";

std::wstring FailureLog(const std::wstring& url, CURLcode code)
{
    // A failed transfer logs the fetch line and then libcurl's own text for the code, and nothing
    // else.
    return L"FetchXmlFile: " + url + L"\ncurl_easy_perform() failed: " + Widen(curl_easy_strerror(code)) + L"\n";
}

std::wstring MergedLog(const std::wstring& url)
{
    return L"FetchXmlFile: " + url + L"\nValidateXML: " + url + L"\nParseXML: " + url + L"\n" + kMergeLines;
}

// One installed plug-in, which a failed fetch must leave as it is.
CPackages* AddInstalledPlugin(EngineUnderTest& e)
{
    // Version 1.0.4, installed, with no download URL. Catalogues that offer 1.0.5 turn it into an
    // available update.
    return e.AddRecord(L"camera", PackageCategory::AndroidPlugin, PackageState::Installed, L"1.0.4",
                       GetModuleDir() + L"plugins\\android\\");
}

void ExpectUntouched(EngineUnderTest& e, CPackages* plugin)
{
    // Exactly one record, and still the same object. A failed check neither adds nor replaces
    // records.
    std::vector<RecordCopy> records = e.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].record, plugin);
    EXPECT_EQ(records[0].version, L"1.0.4");
    EXPECT_EQ(records[0].state, PackageState::Installed);
    EXPECT_TRUE(records[0].url.empty());
    EXPECT_TRUE(e.Window().Operations().empty()) << "the window is not touched";
    EXPECT_FALSE(e.Window().Shown().filtersEnabled);
}

// The operations of a finished merge with `syncs` category elements found.
void ExpectMergeOperations(EngineUnderTest& e, size_t syncs)
{
    // The expected order is one sync per category element found, then clear, populate and filters.
    // For example, syncs = 1 gives four operations.
    std::vector<TestUpdateWindow::Operation> ops = e.Window().Operations();
    ASSERT_EQ(ops.size(), syncs + 3);
    for (size_t i = 0; i < syncs; ++i)
        EXPECT_EQ(ops[i].name, L"sync");
    EXPECT_EQ(ops[syncs].name, L"clear");
    EXPECT_EQ(ops[syncs + 1].name, L"populate");
    EXPECT_EQ(ops[syncs + 1].value, 2) << "populated with (true, false)";
    EXPECT_EQ(ops[syncs + 2].name, L"filters");
    for (const TestUpdateWindow::Operation& op : ops)
        EXPECT_NE(op.callerThread, e.Window().UiThreadId()) << "called from the download worker";
    EXPECT_TRUE(e.Window().Shown().filtersEnabled);
}

struct FailureCase {
    const char* what;
    std::string url;
    CURLcode code;
};

TEST(CatalogueFetch, TransferFailuresAreLoggedAndChangeNothing)
{
    const std::string prefix = UniquePrefix();
    // A 4000-byte reply cut off after 1000 bytes, which libcurl reports as a partial transfer.
    ScriptedReply cut;
    cut.path = prefix + "/cut.xml";
    cut.body = std::string(4000, 'x');
    cut.mode = "drop";
    cut.dropAfter = 1000;
    Script(cut);

    // Port 1 has no listener, and names under .invalid never resolve. An empty URL fails as a
    // malformed one.
    const FailureCase cases[] = {
        {"server unreachable", "http://127.0.0.1:1/updateinfo.xml", CURLE_COULDNT_CONNECT},
        {"name not resolved", "http://catalogue.invalid/updateinfo.xml", CURLE_COULDNT_RESOLVE_HOST},
        {"transfer broken", ServerUrl() + prefix + "/cut.xml", CURLE_PARTIAL_FILE},
        {"malformed URL", "http://[127.0.0.1/updateinfo.xml", CURLE_URL_MALFORMAT},
        {"empty URL", "", CURLE_URL_MALFORMAT},
        // libcurl speaks HTTP only here.
        {"another protocol", "ftp://127.0.0.1/updateinfo.xml", CURLE_UNSUPPORTED_PROTOCOL},
        {"https", "https://127.0.0.1/updateinfo.xml", CURLE_UNSUPPORTED_PROTOCOL},
    };
    // Each case gets a fresh engine with its own installed plug-in, so no case sees another's
    // state.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring url = Widen(c.url);
        EngineUnderTest e(url);
        CPackages* plugin = AddInstalledPlugin(e);
        e.QueueFetch();
        e.WaitIdle();
        EXPECT_EQ(e.Log().Text(), FailureLog(url, c.code));
        ExpectUntouched(e, plugin);
    }
}

TEST(CatalogueFetch, BodyThatIsNotXmlIsLoggedWithTheParsersError)
{
    const std::string prefix = UniquePrefix();
    struct Case {
        const char* what;
        int status;
        std::string body;
        const wchar_t* error;
    } cases[] = {
        {"empty body", 200, "", L"Error document empty."},
        {"HTML page", 200,
         "<!DOCTYPE html>\n<html><head><title>Catalogue</title></head>\n<body><p>Moved<br></body></html>",
         L"Error reading end tag."},
        {"text", 200, "no catalogue today", L"Error document empty."},
        {"cut document", 200, "<tools><package><name>x</name>", L"Error reading Element value."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring url = Widen(ServeText(prefix, "/bad" + std::to_string(++n) + ".xml", c.body, c.status));
        EngineUnderTest e(url);
        CPackages* plugin = AddInstalledPlugin(e);
        e.QueueFetch();
        e.WaitIdle();
        // A body that fails validation stops the log at ValidateXML with the parser's message. No
        // ParseXML line follows, and nothing is merged.
        EXPECT_EQ(e.Log().Text(), L"FetchXmlFile: " + url + L"\nValidateXML: " + c.error + L"\n");
        ExpectUntouched(e, plugin);
    }
}

// Only a 2xx reply is the catalogue: an error page or the body of a redirect
// (which is not followed) fails the transfer, however well-formed, and is not
// even received: an endless one ends at once.
TEST(CatalogueFetch, OnlyA2xxReplyIsTakenAsTheCatalogue)
{
    const std::string prefix = UniquePrefix();
    const std::string catalogue =
        CategoryXml("androidplugins", {{"camera", "new camera", "1.0.5", "C5", "http://host/camera.zip"}});
    struct Case {
        const char* what;
        int status;
        std::string body;
        const char* mode;
        bool merges;
    } cases[] = {
        {"200", 200, catalogue, "normal", true},
        {"203", 203, catalogue, "normal", true},
        {"302 with a catalogue", 302, catalogue, "normal", false},
        {"302 without a body", 302, "", "normal", false},
        {"404 with a catalogue", 404, catalogue, "normal", false},
        {"404 page", 404, "<html><body><h1>404 Not Found</h1></body></html>", "normal", false},
        {"500 with a catalogue, without a length", 500, catalogue, "no-length", false},
        {"404 without end", 404, catalogue, "endless", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/any" + std::to_string(++n) + ".xml";
        ScriptedReply reply;
        reply.path = prefix + path;
        reply.status = c.status;
        reply.body = c.body;
        reply.mode = c.mode;
        // Every reply carries a Location header. If a redirect were followed, the server would
        // record extra requests, and the count below would fail.
        reply.headers = {{"Location", ServerUrl() + prefix + "/elsewhere.xml"}};
        Script(reply);
        const std::wstring url = Widen(ServerUrl() + prefix + path);
        EngineUnderTest e(url);
        CPackages* plugin = AddInstalledPlugin(e);
        e.QueueFetch();
        e.WaitIdle();
        if (c.merges) {
            EXPECT_EQ(e.Log().Text(), MergedLog(url));
            ExpectMergeOperations(e, 1);
            RecordCopy r = e.Records().at(0);
            EXPECT_EQ(r.version, L"1.0.5");
            EXPECT_EQ(r.state, PackageState::UpdateAvailable);
        } else {
            EXPECT_EQ(e.Log().Text(), FailureLog(url, CURLE_HTTP_RETURNED_ERROR));
            ExpectUntouched(e, plugin);
        }
    }
    std::vector<RecordedRequest> seen = Requests(prefix);
    // The server records the requests under this test's prefix: exactly one per case.
    ASSERT_EQ(seen.size(), std::size(cases)) << "one GET each, no redirect followed";
    for (const RecordedRequest& r : seen) {
        EXPECT_EQ(r.method, "GET");
        // Every fetch sends this fixed User-Agent.
        EXPECT_EQ(r.Header("User-Agent"), "libcurl-agent/1.0");
    }
}

TEST(CatalogueFetch, BodyInManyPiecesIsJoinedWhole)
{
    const std::string prefix = UniquePrefix();
    std::vector<CatalogueItem> items;
    // 40 items with non-ASCII descriptions. In 7-byte pieces, a multibyte character can be split
    // across pieces, and it must still arrive whole.
    for (int i = 0; i < 40; ++i)
        items.push_back({"plugin" + std::to_string(i), "第" + std::to_string(i) + "个", "1.0." + std::to_string(i),
                         "SUM" + std::to_string(i), "http://host/p" + std::to_string(i) + ".zip"});
    const std::string catalogue = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + CategoryXml("iosplugins", items);
    for (const char* mode : {"chunked", "slow"}) {
        SCOPED_TRACE(mode);
        ScriptedReply reply;
        reply.path = prefix + "/" + mode + ".xml";
        reply.body = catalogue;
        reply.mode = mode;
        reply.piece = 7;
        // Half a millisecond between pieces in slow mode.
        reply.delay = 0.0005;
        Script(reply);
        const std::wstring url = Widen(ServerUrl() + reply.path);
        EngineUnderTest e(url);
        e.QueueFetch();
        e.WaitIdle();
        EXPECT_EQ(e.Log().Text(), MergedLog(url));
        std::vector<RecordCopy> records = e.Records();
        // Records follow catalogue order, so the i-th record must match the i-th item.
        ASSERT_EQ(records.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(records[i].name, Widen(items[i].name));
            EXPECT_EQ(records[i].description, Widen(items[i].description));
            EXPECT_EQ(records[i].url, Widen(items[i].url));
        }
    }
}

TEST(CatalogueFetch, WellFormedDocumentWithoutCategoriesStillRebuildsTheTree)
{
    const std::string prefix = UniquePrefix();
    // The category elements under one enclosing root are not at the top level.
    const std::string body = "<?xml version=\"1.0\"?>\n<!-- catalogue -->\n<catalogue>" +
                             CategoryXml("androidplugins", {{"camera", "d", "9.9", "C", "http://host/c.zip"}}) +
                             "</catalogue>";
    const std::wstring url = Widen(ServeText(prefix, "/rooted.xml", body));
    EngineUnderTest e(url);
    AddInstalledPlugin(e);
    e.QueueFetch();
    e.WaitIdle();
    EXPECT_EQ(e.Log().Text(), MergedLog(url));
    // The merge still runs and rebuilds the tree with no sync, and the plug-in keeps its installed
    // version.
    ExpectMergeOperations(e, 0);
    RecordCopy r = e.Records().at(0);
    EXPECT_EQ(r.version, L"1.0.4");
    EXPECT_EQ(r.state, PackageState::Installed);
}

// --- the XML limits ---------------------------------------------------------

const char kTooLarge[] = "Error document larger than 2097152 bytes.";

// A catalogue that offers the installed plug-in in a newer version, followed by
// `rest` at the top level.
std::string CatalogueWith(const std::string& rest)
{
    // Categories are siblings at the top level, so `rest` follows the category element as another
    // top-level node.
    return CategoryXml("androidplugins", {{"camera", "new camera", "1.0.5", "C5", "http://host/camera.zip"}}) + rest;
}

// The same, padded with a comment to `size` bytes.
std::string CatalogueOfSize(size_t size)
{
    const std::string head = CatalogueWith("<!--"), tail = "-->";
    // Fills the comment with x so the total is exactly `size`. For example, a 150-byte head, the
    // 3-byte tail and size 1000 give 847 x's. `size` must be at least the head and tail together.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// 2 MiB, the limit named in kTooLarge.
const size_t kCatalogueMaxBytes = 2 * 1024 * 1024;

struct LimitCase {
    const char* what;
    std::string body;
    // The ValidateXML message expected when the catalogue is refused, or empty when it is merged.
    std::string refusal;
    // How the body is sent: with its length, or without ("no-length").
    const char* mode = "normal";
};

std::wstring ServeCatalogue(const std::string& prefix, const std::string& path, const LimitCase& c)
{
    ScriptedReply reply;
    reply.path = prefix + path;
    reply.body = c.body;
    reply.mode = c.mode;
    Script(reply);
    return Widen(ServerUrl() + reply.path);
}

// Runs in a process of its own, since the old parser ran the download worker
// out of stack on the deep catalogues.
PROGRAM_FOLDER_TEST(CatalogueFetch, CataloguesPastTheXmlLimitsFailTheCheckAndMergeNothing)
{
    const std::string prefix = UniquePrefix();
    // <deep> adds one level, so NestedElements(256) inside it makes 257 levels. The item case
    // shows the depth limit also holds inside a package.
    const LimitCase cases[] = {
        {"60,000 levels", CatalogueWith("<deep>" + NestedElements(kStackBreakingDepth) + "</deep>"), kTooDeep},
        {"60,000 levels, unclosed", CatalogueWith(NestedElements(kStackBreakingDepth, false)), kTooDeep},
        {"257 levels", CatalogueWith("<deep>" + NestedElements(256) + "</deep>"), kTooDeep},
        {"deep inside an item", "<androidplugins><package><name>camera</name><version>1.0.5</version>" +
                                    NestedElements(300) + "</package></androidplugins>",
         kTooDeep},
        {"257 attributes", CatalogueWith("<many" + Attributes(0, 257) + "/>"), kTooManyAttributes},
        // TinyXML would take the 0 byte into a UTF-8 character and read on into
        // the rest of the body.
        {"a 0 byte inside a UTF-8 sequence",
         "\xEF\xBB\xBF" + CatalogueWith("<deep>" + std::string("\xE4\0x", 3) + NestedElements(kStackBreakingDepth) +
                                        "</deep>"),
         "Error document ends inside a UTF-8 sequence."},
        {"one byte past 2 MiB", CatalogueOfSize(kCatalogueMaxBytes + 1), kTooLarge},
        // The transfer itself stops at the limit.
        {"one byte past 2 MiB, without a length", CatalogueOfSize(kCatalogueMaxBytes + 1), kTooLarge, "no-length"},
    };
    int n = 0;
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring url = ServeCatalogue(prefix, "/past" + std::to_string(++n) + ".xml", c);
        EngineUnderTest e(url);
        CPackages* plugin = AddInstalledPlugin(e);
        e.QueueFetch();
        e.WaitIdle();
        // Each refusal logs only up to ValidateXML, with the limit's message, and leaves the
        // plug-in and window as they were.
        EXPECT_EQ(e.Log().Text(), L"FetchXmlFile: " + url + L"\nValidateXML: " + Widen(c.refusal) + L"\n");
        ExpectUntouched(e, plugin);
    }
}

TEST(CatalogueFetch, CataloguesAtTheXmlLimitsAreMerged)
{
    const std::string prefix = UniquePrefix();
    // The boundary values one step below the refusals above: 256 levels, 256 attributes and
    // exactly 2 MiB, with and without a length.
    const LimitCase cases[] = {
        {"256 levels", CatalogueWith("<deep>" + NestedElements(255) + "</deep>"), ""},
        {"256 attributes", CatalogueWith("<many" + Attributes(0, 256) + "/>"), ""},
        {"2 MiB", CatalogueOfSize(kCatalogueMaxBytes), ""},
        {"2 MiB, without a length", CatalogueOfSize(kCatalogueMaxBytes), "", "no-length"},
    };
    int n = 0;
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring url = ServeCatalogue(prefix, "/at" + std::to_string(++n) + ".xml", c);
        EngineUnderTest e(url);
        AddInstalledPlugin(e);
        e.QueueFetch();
        e.WaitIdle();
        EXPECT_EQ(e.Log().Text(), MergedLog(url));
        ExpectMergeOperations(e, 1);
        RecordCopy r = e.Records().at(0);
        EXPECT_EQ(r.version, L"1.0.5");
        EXPECT_EQ(r.state, PackageState::UpdateAvailable);
    }
}

// A server that sends without end: the transfer stops at the piece that passes
// the size limit, and the check fails as for any catalogue past it. What came
// before is not merged, not even a whole catalogue that a 0 byte ends early.
TEST(CatalogueFetch, EndlessCatalogueStopsAtTheSizeLimit)
{
    const std::string prefix = UniquePrefix();
    // A complete catalogue, then a 0 byte, then 64 KiB of spaces, repeated endlessly by the
    // server. A reader that stopped at the 0 would find a whole catalogue.
    const std::string catalogue = CatalogueWith(std::string("\0", 1)) + std::string(64 * 1024, ' ');
    struct Case {
        const char* what;
        HeaderList headers;
    } cases[] = {
        {"without a length", {}},
        // Refused before the first byte of the body.
        {"announcing 3 GiB", {{"Content-Length", "3221225472"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedReply reply;
        reply.path = prefix + "/endless" + std::to_string(++n) + ".xml";
        reply.body = catalogue;
        reply.mode = "endless";
        reply.headers = c.headers;
        Script(reply);
        const std::wstring url = Widen(ServerUrl() + reply.path);
        EngineUnderTest e(url);
        CPackages* plugin = AddInstalledPlugin(e);
        e.QueueFetch();
        e.WaitIdle();
        // Both ways end in the size refusal: one after the body passes 2 MiB, the other at the
        // announced length.
        EXPECT_EQ(e.Log().Text(), L"FetchXmlFile: " + url + L"\nValidateXML: " + Widen(kTooLarge) + L"\n");
        ExpectUntouched(e, plugin);
    }
}

// --- the write callback -------------------------------------------------------

TEST(WriteMemoryCallback, JoinsPiecesBehindOneTerminator)
{
    // The buffer starts as one byte holding only the terminator, with size 0, as the callback
    // expects.
    CatalogueBuffer buffer;
    buffer.data = static_cast<char*>(std::malloc(1));
    buffer.data[0] = '\0';
    buffer.size = 0;
    char piece1[] = "<tools>";
    char piece2[] = {'a', '\0', 'b'}; // bytes, not text: a 0 inside is kept
    EXPECT_EQ(WriteMemoryCallback(piece1, 1, 7, &buffer), 7u);
    EXPECT_EQ(WriteMemoryCallback(piece2, 3, 1, &buffer), 3u);
    EXPECT_EQ(WriteMemoryCallback(piece1, 0, 5, &buffer), 0u) << "an empty piece is taken";
    ASSERT_EQ(buffer.size, 10u);
    // 7 + 3 bytes, followed by one terminator. The 0 inside the second piece is kept as data.
    EXPECT_EQ(std::string(buffer.data, 11), std::string("<tools>a\0b\0", 11));
    std::free(buffer.data);
}

// Runs `call` with standard output going to a file; gives what was written.
template <typename Call>
std::string CaptureStdout(Call call)
{
    TempDir dir(L"stdout");
    const std::wstring file = dir / L"out.txt";
    // Flushes before redirecting, so earlier output stays on the real stdout, and again before
    // restoring, so the call's output reaches the file.
    std::fflush(stdout);
    int saved = _dup(1);
    int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    _dup2(fd, 1);
    call();
    std::fflush(stdout);
    // Restores descriptor 1 from the saved duplicate before closing the file and that duplicate.
    _dup2(saved, 1);
    _close(fd);
    _close(saved);
    return ReadFileBytes(file);
}

void* __cdecl RefusedRealloc(void*, size_t) { return nullptr; }

TEST(WriteMemoryCallback, MemoryThatCannotGrowEndsTheTransferAndKeepsTheBytes)
{
    CatalogueBuffer buffer;
    buffer.data = static_cast<char*>(std::malloc(4));
    std::memcpy(buffer.data, "abc", 4);
    buffer.size = 3;
    char byte = 'x';
    std::string out = CaptureStdout([&] {
        {
            // realloc refuses: this program's own import of it answers NULL.
            ImportPatch refusal("msvcrt.dll", "realloc", reinterpret_cast<void*>(&RefusedRealloc));
            ASSERT_TRUE(refusal.Installed());
            // The refused growth returns 0, which libcurl takes as a failed write, and leaves the
            // bytes already held.
            EXPECT_EQ(WriteMemoryCallback(&byte, 1, 1, &buffer), 0u);
        }
        // A block beyond what the 32-bit size can count, and counts whose
        // product does not fit: refused alike, whatever the process could hold.
        EXPECT_EQ(WriteMemoryCallback(&byte, 1, 0xFFFFFFFDu, &buffer), 0u);
        EXPECT_EQ(WriteMemoryCallback(&byte, 0x10000, 0x10000, &buffer), 0u);
    });
    // One message for each of the three refusals.
    EXPECT_EQ(out, "not enough memory (realloc returned NULL)\nnot enough memory (realloc returned NULL)\n"
                   "not enough memory (realloc returned NULL)\n");
    EXPECT_EQ(buffer.size, 3u);
    EXPECT_STREQ(buffer.data, "abc");
    EXPECT_EQ(WriteMemoryCallback(&byte, 1, 1, &buffer), 1u) << "and grows again once memory is there";
    EXPECT_STREQ(buffer.data, "abcx");
    std::free(buffer.data);
}

// --- a transfer without a handle ------------------------------------------------

// libcurl's own allocator, failing on request, so that curl_easy_init finds no
// memory for a handle. Installed by the first curl_global_init of the process.
std::atomic<bool> g_refuseMemory{false};
void* RefusingMalloc(size_t n) { return g_refuseMemory ? nullptr : std::malloc(n); }
// Freeing is never refused, so blocks taken before the refusal can still be released.
void RefusingFree(void* p) { std::free(p); }
void* RefusingRealloc(void* p, size_t n) { return g_refuseMemory ? nullptr : std::realloc(p, n); }
char* RefusingStrdup(const char* s) { return g_refuseMemory ? nullptr : _strdup(s); }
void* RefusingCalloc(size_t n, size_t size) { return g_refuseMemory ? nullptr : std::calloc(n, size); }

PROGRAM_FOLDER_TEST(CatalogueFetch, NoTransferHandleIsLoggedAsLibcurlsBadArgument)
{
    // Hands libcurl the refusing allocators. They pass every request through until g_refuseMemory
    // is set.
    ASSERT_EQ(curl_global_init_mem(CURL_GLOBAL_ALL, RefusingMalloc, RefusingFree, RefusingRealloc, RefusingStrdup,
                                   RefusingCalloc),
              CURLE_OK);
    const std::string prefix = UniquePrefix();
    const std::wstring url = Widen(ServeText(prefix, "/catalogue.xml", CategoryXml("tools", {})));
    EngineUnderTest e(url);
    CPackages* plugin = AddInstalledPlugin(e);
    // Memory is refused only around the fetch, so setup and the check below allocate normally.
    g_refuseMemory = true;
    e.QueueFetch();
    e.WaitIdle();
    g_refuseMemory = false;
    // With no handle, the fetch logs libcurl's bad-argument text and never reaches the server.
    EXPECT_EQ(e.Log().Text(), FailureLog(url, CURLE_BAD_FUNCTION_ARGUMENT));
    ExpectUntouched(e, plugin);
    EXPECT_TRUE(Requests(prefix).empty());
    // Balances this test's curl_global_init_mem.
    curl_global_cleanup();
}

} // namespace
