#pragma once
// Objects of the page that the runtime hands to the client's handlers: the
// data of a drag, a node of the document, and the answer to a geolocation
// request.
#include "platform/cef/CefBase.h"
#include "platform/cef/CefString.h"

#include <vector>

class CefDragData : public virtual CefBase {
public:
    virtual bool IsLink() = 0;
    virtual bool IsFragment() = 0;
    virtual bool IsFile() = 0;
    virtual CefString GetLinkURL() = 0;
    virtual CefString GetFragmentText() = 0;
    // The first file's name, and its extension with the leading dot ("" without one).
    virtual CefString GetFileName() = 0;
    virtual CefString GetFileExtension() = 0;
    virtual bool GetFileNames(std::vector<CefString>& names) = 0;
};

class CefDOMNode : public virtual CefBase {
public:
    virtual bool IsElement() = 0;
    // input, select, textarea, button and the like.
    virtual bool IsFormControlElement() = 0;
    virtual CefString GetElementTagName() = 0;
};

class CefGeolocationCallback : public virtual CefBase {
public:
    // Grants (true) or refuses (false) the request; later calls change nothing.
    virtual void Continue(bool allow) = 0;
};
