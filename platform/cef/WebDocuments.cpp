/*
 * Keeps documents keyed by URL in one process-wide map. Publishing replaces any earlier document
 * for the same URL, a lookup copies it out, and forgetting drops them all.
 */
#include "platform/cef/RuntimeInternal.h"

#include <map>

namespace cefimpl {
namespace {

std::map<std::wstring, std::string> g_webDocuments;   // user-interface thread only

} // namespace

void PublishWebDocument(const std::wstring& url, const std::string& document)
{
    g_webDocuments[url] = document;
}

bool FindWebDocument(const std::wstring& url, std::string* document)
{
    auto found = g_webDocuments.find(url);
    if (found == g_webDocuments.end())
        return false;
    *document = found->second;
    return true;
}

void ForgetWebDocuments()
{
    g_webDocuments.clear();
}

} // namespace cefimpl
