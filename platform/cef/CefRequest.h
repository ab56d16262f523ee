#pragma once
// Resource loads as the runtime hands them to its client: the request with its
// headers and post data, the response that the client may describe, and the
// stream from which a client-supplied body is read.
#include "platform/cef/CefBase.h"
#include "platform/cef/CefString.h"
#include "platform/cef/CefTypes.h"

#include <cstdio>
#include <map>
#include <vector>

class CefPostDataElement : public virtual CefBase {
public:
    static CefRefPtr<CefPostDataElement> CreatePostDataElement();

    virtual void SetToEmpty() = 0;
    virtual void SetToFile(const CefString& fileName) = 0;
    virtual void SetToBytes(size_t size, const void* bytes) = 0;
    virtual cef_postdataelement_type_t GetType() = 0;
    virtual CefString GetFile() = 0;
    virtual size_t GetBytesCount() = 0;
    // Copies at most `size` bytes; returns how many were copied.
    virtual size_t GetBytes(size_t size, void* bytes) = 0;
};

class CefPostData : public virtual CefBase {
public:
    typedef std::vector<CefRefPtr<CefPostDataElement>> ElementVector;

    static CefRefPtr<CefPostData> CreatePostData();

    virtual size_t GetElementCount() = 0;
    virtual void GetElements(ElementVector& elements) = 0;
    virtual bool AddElement(CefRefPtr<CefPostDataElement> element) = 0;
    virtual bool RemoveElement(CefRefPtr<CefPostDataElement> element) = 0;
    virtual void RemoveElements() = 0;
};

class CefRequest : public virtual CefBase {
public:
    // Names in ascending order; equal names keep their order of insertion.
    typedef std::multimap<CefString, CefString> HeaderMap;

    // Method "GET", everything else empty.
    static CefRefPtr<CefRequest> CreateRequest();

    virtual CefString GetURL() = 0;
    virtual void SetURL(const CefString& url) = 0;
    virtual CefString GetMethod() = 0;
    virtual void SetMethod(const CefString& method) = 0;
    // Null when the request has no post data.
    virtual CefRefPtr<CefPostData> GetPostData() = 0;
    virtual void SetPostData(CefRefPtr<CefPostData> postData) = 0;
    virtual void GetHeaderMap(HeaderMap& headers) = 0;
    virtual void SetHeaderMap(const HeaderMap& headers) = 0;
};

class CefResponse : public virtual CefBase {
public:
    // Status 0, everything else empty.
    static CefRefPtr<CefResponse> CreateResponse();

    virtual int GetStatus() = 0;
    virtual void SetStatus(int status) = 0;
    virtual CefString GetStatusText() = 0;
    virtual void SetStatusText(const CefString& text) = 0;
    virtual CefString GetMimeType() = 0;
    virtual void SetMimeType(const CefString& mimeType) = 0;
    virtual CefString GetHeader(const CefString& name) = 0;
    virtual void GetHeaderMap(CefRequest::HeaderMap& headers) = 0;
    virtual void SetHeaderMap(const CefRequest::HeaderMap& headers) = 0;
};

class CefStreamReader : public virtual CefBase {
public:
    // A stream over its own copy of `size` bytes.
    static CefRefPtr<CefStreamReader> CreateForData(const void* data, size_t size);

    // Reads up to n items of `size` bytes; returns the number of whole items read.
    virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
    // whence: SEEK_SET, SEEK_CUR or SEEK_END; 0 on success.
    virtual int Seek(long offset, int whence) = 0;
    virtual long Tell() = 0;
    virtual int Eof() = 0;
};
