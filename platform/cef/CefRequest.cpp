/*
 * Implements the header's request objects with private ref-counted classes, each returned by its
 * factory at the end. A PostData holds references to elements, and a Request holds a reference to
 * its PostData and a copy of its header multimap. A Response keeps status, text, MIME type and
 * headers. None of these classes checks one field against another. DataStream copies the given
 * bytes once and reads them from a position that Seek keeps between zero and the size.
 */
#include "platform/cef/CefRequest.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

class PostDataElement : public CefRefCounted<CefPostDataElement> {
public:
    // Each SetTo* passes through here first, so an element holds only bytes or only a file name,
    // never what remains of its former type.
    void SetToEmpty() override
    {
        m_type = PDE_TYPE_EMPTY;
        m_bytes.clear();
        m_file.clear();
    }
    void SetToFile(const CefString& fileName) override
    {
        SetToEmpty();
        m_type = PDE_TYPE_FILE;
        m_file = fileName;
    }
    void SetToBytes(size_t size, const void* bytes) override
    {
        SetToEmpty();
        m_type = PDE_TYPE_BYTES;
        // A zero size or a null pointer leaves a bytes element with no bytes, and GetBytesCount
        // then returns 0.
        if (size && bytes)
            m_bytes.assign(static_cast<const char*>(bytes), size);
    }
    cef_postdataelement_type_t GetType() override { return m_type; }
    CefString GetFile() override { return m_file; }
    size_t GetBytesCount() override { return m_bytes.size(); }
    size_t GetBytes(size_t size, void* bytes) override
    {
        // Example: with 10 bytes stored and a 4-byte buffer, 4 are copied and 4 returned.
        size_t n = std::min(size, m_bytes.size());
        if (n && bytes)
            std::memcpy(bytes, m_bytes.data(), n);
        return n;
    }

private:
    cef_postdataelement_type_t m_type = PDE_TYPE_EMPTY;
    std::string m_bytes;
    CefString m_file;
};

class PostData : public CefRefCounted<CefPostData> {
public:
    size_t GetElementCount() override { return m_elements.size(); }
    void GetElements(ElementVector& elements) override { elements = m_elements; }
    // Null elements are refused, but the same element may be added more than once.
    bool AddElement(CefRefPtr<CefPostDataElement> element) override
    {
        if (!element)
            return false;
        m_elements.push_back(element);
        return true;
    }
    bool RemoveElement(CefRefPtr<CefPostDataElement> element) override
    {
        // Matching is by object identity, not content, and only the first occurrence is erased, so
        // an element added twice remains once.
        auto it = std::find_if(m_elements.begin(), m_elements.end(),
                               [&](const CefRefPtr<CefPostDataElement>& e) { return e.get() == element.get(); });
        if (it == m_elements.end())
            return false;
        m_elements.erase(it);
        return true;
    }
    void RemoveElements() override { m_elements.clear(); }

private:
    ElementVector m_elements;
};

class Request : public CefRefCounted<CefRequest> {
public:
    CefString GetURL() override { return m_url; }
    void SetURL(const CefString& url) override { m_url = url; }
    CefString GetMethod() override { return m_method; }
    void SetMethod(const CefString& method) override { m_method = method; }
    CefRefPtr<CefPostData> GetPostData() override { return m_postData; }
    void SetPostData(CefRefPtr<CefPostData> postData) override { m_postData = postData; }
    void GetHeaderMap(HeaderMap& headers) override { headers = m_headers; }
    void SetHeaderMap(const HeaderMap& headers) override { m_headers = headers; }

private:
    CefString m_url;
    CefString m_method = L"GET";
    CefRefPtr<CefPostData> m_postData;
    HeaderMap m_headers;
};

class Response : public CefRefCounted<CefResponse> {
public:
    int GetStatus() override { return m_status; }
    void SetStatus(int status) override { m_status = status; }
    CefString GetStatusText() override { return m_statusText; }
    void SetStatusText(const CefString& text) override { m_statusText = text; }
    CefString GetMimeType() override { return m_mimeType; }
    void SetMimeType(const CefString& mimeType) override { m_mimeType = mimeType; }
    // Names compare exactly through CefString's operator<, so "Content-Type" and "content-type"
    // differ. With several headers of one name, find returns one of them and only its value is
    // given.
    CefString GetHeader(const CefString& name) override
    {
        auto found = m_headers.find(name);
        return found == m_headers.end() ? CefString() : found->second;
    }
    void GetHeaderMap(CefRequest::HeaderMap& headers) override { headers = m_headers; }
    void SetHeaderMap(const CefRequest::HeaderMap& headers) override { m_headers = headers; }

private:
    int m_status = 0;
    CefString m_statusText;
    CefString m_mimeType;
    CefRequest::HeaderMap m_headers;
};

class DataStream : public CefRefCounted<CefStreamReader> {
public:
    // A null pointer gives an empty stream whatever `size` says. Otherwise the bytes are copied,
    // so the caller's buffer need not outlive the stream.
    DataStream(const void* data, size_t size) : m_data(static_cast<const char*>(data), data ? size : 0) {}

    size_t Read(void* ptr, size_t size, size_t n) override
    {
        // Returning at once for size 0 also keeps the division below from dividing by zero.
        if (!ptr || size == 0)
            return 0;
        // Only whole items are read: with 10 bytes left, size 4 and n 5, items = min(5, 2) = 2 and
        // 8 bytes are copied, leaving 2 for a later read. The subtraction cannot go below zero
        // because Seek never moves the position past the end.
        size_t items = std::min(n, (m_data.size() - m_position) / size);
        std::memcpy(ptr, m_data.data() + m_position, items * size);
        m_position += items * size;
        return items;
    }
    int Seek(long offset, int whence) override
    {
        // An unknown whence yields base -1, and the call fails.
        long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<long long>(m_position)
                         : whence == SEEK_END ? static_cast<long long>(m_data.size()) : -1;
        if (base < 0)
            return -1;
        long long target = base + offset;
        // Example: with 10 bytes, Seek(-3, SEEK_END) moves to 7 and Seek(0, SEEK_END) to the end.
        // Seek(1, SEEK_END) or a negative target returns -1 and leaves the position as it was.
        if (target < 0 || target > static_cast<long long>(m_data.size()))
            return -1;
        m_position = static_cast<size_t>(target);
        return 0;
    }
    long Tell() override { return static_cast<long>(m_position); }
    // An empty stream is at its end from the start.
    int Eof() override { return m_position >= m_data.size() ? 1 : 0; }

private:
    std::string m_data;
    size_t m_position = 0;
};

} // namespace

CefRefPtr<CefPostDataElement> CefPostDataElement::CreatePostDataElement()
{
    return new PostDataElement();
}

CefRefPtr<CefPostData> CefPostData::CreatePostData()
{
    return new PostData();
}

CefRefPtr<CefRequest> CefRequest::CreateRequest()
{
    return new Request();
}

CefRefPtr<CefResponse> CefResponse::CreateResponse()
{
    return new Response();
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(const void* data, size_t size)
{
    return new DataStream(data, size);
}
