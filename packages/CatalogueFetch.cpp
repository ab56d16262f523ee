// The catalogue fetch: one HTTP GET of the catalogue URL into memory, the XML
// well-formedness check, then the merge (CatalogueMerge.cpp) on the same worker.
#include "packages/PackagesUpdater.h"

#include "manager_app/QuorvaneApp.h"
#include "packages/DebugLog.h"
#include "packages/TextConversion.h"
#include "packages/TransferBounds.h"
#include "packages/XmlGuard.h"

#include <curl/curl.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

size_t WriteMemoryCallback(void* contents, size_t size, size_t nmemb, void* userp)
{
    CatalogueBuffer* buffer = static_cast<CatalogueBuffer*>(userp);
    const size_t kMax = std::numeric_limits<uint32_t>::max();
    // A piece whose size, or the block it would need, cannot even be counted is
    // as unplaceable as one that realloc refuses.
    bool countable = size == 0 || nmemb <= kMax / size;
    size_t n = countable ? size * nmemb : 0;
    char* grown = nullptr;
    if (countable && n < kMax - buffer->size)
        grown = static_cast<char*>(std::realloc(buffer->data, static_cast<size_t>(buffer->size) + n + 1));
    if (grown == nullptr) {
        std::printf("not enough memory (realloc returned NULL)\n");
        std::fflush(stdout);
        return 0;
    }
    buffer->data = grown;
    std::memcpy(buffer->data + buffer->size, contents, n);
    buffer->size += static_cast<uint32_t>(n);
    buffer->data[buffer->size] = '\0';
    return n;
}

namespace {

// The catalogue's body on its way into memory. Only a 2xx reply's body is
// taken, and only up to the catalogue's size limit: the transfer stops at the
// piece that would pass it, rather than gather what the XML check would refuse.
struct CatalogueTransfer {
    CTransferBounds* bounds;
    CatalogueBuffer* buffer;
};

size_t WriteCatalogue(void* contents, size_t size, size_t nmemb, void* userp)
{
    CatalogueTransfer* transfer = static_cast<CatalogueTransfer*>(userp);
    if (!transfer->bounds->Admit(size * nmemb))
        return 0;
    return WriteMemoryCallback(contents, size, nmemb, transfer->buffer);
}

} // namespace

void CPackagesUpdater::FetchXmlFile()
{
    if (IsStopping())
        return;
    CatalogueBuffer buffer;
    buffer.data = static_cast<char*>(std::malloc(1));
    buffer.size = 0;
    if (buffer.data)
        buffer.data[0] = '\0';

    curl_global_init(CURL_GLOBAL_ALL);
    // Not tested: without a handle every call below fails with libcurl's
    // bad-argument error, and that failure is what gets logged.
    CURL* curl = curl_easy_init();
    const std::wstring url = GetCatalogueUrl();
    DebugLog(theApp.m_hConsole, L"FetchXmlFile: %s\n", url.c_str());

    const std::string ansiUrl = WideToAnsi(url);
    CTransferBounds bounds(curl, m_transferLimits, static_cast<long long>(kCatalogueLimits.maxBytes));
    CatalogueTransfer transfer = {&bounds, &buffer};
    TransferWatch watch = {&m_stopping, &bounds};
    // Small, and the window's filters wait for it: whatever the server does,
    // the catalogue has arrived by then or failed.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, m_transferLimits.catalogueSeconds);
    curl_easy_setopt(curl, CURLOPT_URL, ansiUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCatalogue);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    // So that the end of the program can cut the transfer short, and the
    // floor end one too slow.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenStopping);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);

    CURLcode result = buffer.data ? bounds.Perform() : CURLE_OUT_OF_MEMORY;
    if (result == CURLE_FILESIZE_EXCEEDED) {
        // Stopped at the size limit: the check fails as it does for any text
        // past it. What arrived is never checked, since it may end early at a
        // 0 byte and pass.
        DebugLog(theApp.m_hConsole, L"ValidateXML: %s\n", AnsiToWide(XmlTooLargeError(kCatalogueLimits)).c_str());
    } else if (result != CURLE_OK) {
        const std::wstring error = AnsiToWide(std::string(curl_easy_strerror(result)));
        DebugLog(theApp.m_hConsole, L"curl_easy_perform() failed: %s\n", error.c_str());
    } else {
        ValidateXML(buffer.data);
    }

    curl_easy_cleanup(curl);
    curl_global_cleanup();
    std::free(buffer.data);
}

void CPackagesUpdater::ValidateXML(const char* text)
{
    // The catalogue comes over plain HTTP: a text past the XML limits fails the
    // check like one that is not well-formed, before TinyXML parses it.
    TiXmlDocument document;
    std::string error;
    if (!ParseXmlWithinLimits(document, text, kCatalogueLimits, &error)) {
        DebugLog(theApp.m_hConsole, L"ValidateXML: %s\n", AnsiToWide(error).c_str());
        return;
    }
    const std::wstring url = GetCatalogueUrl();
    DebugLog(theApp.m_hConsole, L"ValidateXML: %s\n", url.c_str());
    ParseXML(text);
}
