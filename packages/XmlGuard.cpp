#include "packages/XmlGuard.h"

#include "packages/FileOwners.h"
#include "platform/mfc/CodePageText.h"

#include <tinyxml.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Walks the bytes the way TiXmlDocument::Parse of TinyXML 2.6.2 does, building
// nothing: each step below mirrors the TinyXML function of the same name and
// moves over exactly the bytes that it moves over, so that what is counted as an
// element or an attribute here is one there. The walk cannot follow the XML
// standard instead: TinyXML ends a "<?...>" or "<!...>" node at its first '>',
// lets an entity such as "&#x...x1;" run to the next ';', and takes a UTF-8 lead
// byte with the bytes after it whatever they are; a walk that read those
// differently would lose step with the parser, and elements that it took for the
// inside of a comment could be real ones to TinyXML. Each step returns where it
// ends, or null where TinyXML's parse ends (an error or the end of the text).
class XmlWalk {
public:
    XmlWalk(const char* text, const XmlLimits& limits) : m_text(text), m_limits(limits) {}

    std::string Run();

private:
    enum class Node { None, Declaration, Comment, CData, Unknown, Element };

    bool Utf8() const { return m_encoding == Encoding::Utf8; }
    const char* Refuse(std::string reason)
    {
        if (m_refusal.empty())
            m_refusal = std::move(reason);
        return nullptr;
    }

    // The character classes are the C runtime's, called as TinyXML calls them,
    // so that both agree in every locale.
    static bool IsWhiteSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r'; }
    static bool IsAlpha(unsigned char c) { return c < 127 ? std::isalpha(c) != 0 : true; }
    static bool IsAlphaNum(unsigned char c) { return c < 127 ? std::isalnum(c) != 0 : true; }
    int ToLower(char c) const
    {
        const int v = c;
        if (Utf8())
            return v < 128 ? std::tolower(v) : v;
        return std::tolower(v);
    }

    const char* SkipWhiteSpace(const char* p) const;
    bool StringEqual(const char* p, const char* tag, bool ignoreCase) const;
    static const char* ReadName(const char* p);
    const char* GetEntity(const char* p, std::string* value) const;
    const char* GetChar(const char* p, std::string* value);
    const char* ReadText(const char* p, bool trimWhiteSpace, const char* endTag, std::string* value);
    Node Identify(const char* p) const;
    const char* ParseNode(Node node, const char* p, unsigned depth);
    const char* ParseElement(const char* p, unsigned depth);
    const char* ReadValue(const char* p, unsigned depth);
    const char* ParseAttribute(const char* p, std::string* value);
    const char* ParseDeclaration(const char* p, std::string* encoding);
    const char* ParseComment(const char* p) const;
    const char* ParseCData(const char* p);
    const char* ParseText(const char* p);
    const char* ParseUnknown(const char* p) const;

    // TinyXML's encoding: unknown until a byte-order mark or the first
    // declaration at the top level settles it; only UTF-8 changes the walk.
    enum class Encoding { Unknown, Utf8, Legacy };

    const char* m_text;
    XmlLimits m_limits;
    Encoding m_encoding = Encoding::Unknown;
    std::string m_refusal;
};

const char* XmlWalk::SkipWhiteSpace(const char* p) const
{
    if (!p || !*p)
        return nullptr;
    if (Utf8()) {
        while (*p) {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            // Byte-order marks and the two UTF-8 non-characters count as space.
            if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
                p += 3;
                continue;
            }
            if (!IsWhiteSpace(*p))
                break;
            ++p;
        }
    } else {
        while (*p && IsWhiteSpace(*p))
            ++p;
    }
    return p;
}

// True when the text at p begins with tag.
bool XmlWalk::StringEqual(const char* p, const char* tag, bool ignoreCase) const
{
    if (!p || !*p)
        return false;
    while (*p && *tag && (ignoreCase ? ToLower(*p) == ToLower(*tag) : *p == *tag)) {
        ++p;
        ++tag;
    }
    return *tag == 0;
}

const char* XmlWalk::ReadName(const char* p)
{
    if (!p || !*p || !(IsAlpha(static_cast<unsigned char>(*p)) || *p == '_'))
        return nullptr;
    while (*p && (IsAlphaNum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '.' || *p == ':'))
        ++p;
    return p;
}

// An entity at p ('&'). Decoded into `value` as a text outside UTF-8 decodes it
// (only the declaration's encoding is ever read).
const char* XmlWalk::GetEntity(const char* p, std::string* value) const
{
    if (p[1] == '#' && p[2]) {
        const bool hex = p[2] == 'x';
        if (hex && !p[3])
            return nullptr;
        // Runs to the next ';' anywhere after it; only the digits between that
        // ';' and the last 'x' or '#' before it are looked at.
        const char* end = std::strchr(p + (hex ? 3 : 2), ';');
        if (!end)
            return nullptr;
        unsigned long code = 0;
        unsigned long unit = 1;
        for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
            unsigned long digit;
            if (*q >= '0' && *q <= '9')
                digit = static_cast<unsigned long>(*q - '0');
            else if (hex && *q >= 'a' && *q <= 'f')
                digit = static_cast<unsigned long>(*q - 'a' + 10);
            else if (hex && *q >= 'A' && *q <= 'F')
                digit = static_cast<unsigned long>(*q - 'A' + 10);
            else
                return nullptr;
            code += unit * digit;
            unit *= hex ? 16 : 10;
        }
        if (value)
            value->push_back(static_cast<char>(code));
        return end + 1;
    }
    static const struct {
        const char* text;
        char character;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& named : kNamed) {
        const size_t length = std::strlen(named.text);
        if (std::strncmp(named.text, p, length) == 0) {
            if (value)
                value->push_back(named.character);
            return p + length;
        }
    }
    // An unknown entity: its '&' is passed over and dropped from the value.
    return p + 1;
}

// One character at p: an entity, a byte, or in UTF-8 a lead byte with as many
// bytes after it as the lead byte announces, whatever they are.
const char* XmlWalk::GetChar(const char* p, std::string* value)
{
    const int length = Utf8() ? TiXmlBase::utf8ByteTable[static_cast<unsigned char>(*p)] : 1;
    if (length == 1) {
        if (*p == '&')
            return GetEntity(p, value);
        if (value)
            value->push_back(*p);
        return p + 1;
    }
    // TinyXML steps over a 0 byte here and reads on past the end of its text.
    for (int i = 1; i < length; ++i) {
        if (p[i] == 0)
            return Refuse("Error document ends inside a UTF-8 sequence.");
    }
    if (value)
        value->append(p, static_cast<size_t>(length));
    return p + length;
}

const char* XmlWalk::ReadText(const char* p, bool trimWhiteSpace, const char* endTag, std::string* value)
{
    if (!trimWhiteSpace || !TiXmlBase::IsWhiteSpaceCondensed()) {
        while (p && *p && !StringEqual(p, endTag, false))
            p = GetChar(p, value);
    } else {
        p = SkipWhiteSpace(p);
        while (p && *p && !StringEqual(p, endTag, false))
            p = IsWhiteSpace(*p) ? p + 1 : GetChar(p, value);
    }
    if (p && *p)
        p += std::strlen(endTag);
    return p && *p ? p : nullptr;
}

XmlWalk::Node XmlWalk::Identify(const char* p) const
{
    p = SkipWhiteSpace(p);
    if (!p || *p != '<')
        return Node::None;
    if (StringEqual(p, "<?xml", true))
        return Node::Declaration;
    if (StringEqual(p, "<!--", false))
        return Node::Comment;
    if (StringEqual(p, "<![CDATA[", false))
        return Node::CData;
    if (StringEqual(p, "<!", false))
        return Node::Unknown;
    if (IsAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_')
        return Node::Element;
    return Node::Unknown;
}

const char* XmlWalk::ParseNode(Node node, const char* p, unsigned depth)
{
    switch (node) {
    case Node::Declaration:
        return ParseDeclaration(p, nullptr);
    case Node::Comment:
        return ParseComment(p);
    case Node::CData:
        return ParseCData(p);
    case Node::Unknown:
        return ParseUnknown(p);
    case Node::Element:
        return ParseElement(p, depth);
    case Node::None:
        break;
    }
    return nullptr;
}

// An element `depth` levels down. Here TinyXML recurses, and here the limits
// are counted.
const char* XmlWalk::ParseElement(const char* p, unsigned depth)
{
    if (depth > m_limits.maxDepth)
        return Refuse("Error elements nested more than " + std::to_string(m_limits.maxDepth) + " deep.");
    p = SkipWhiteSpace(p);
    if (!p || *p != '<')
        return nullptr;
    p = SkipWhiteSpace(p + 1);
    const char* name = p;
    p = ReadName(p);
    if (!p || !*p)
        return nullptr;
    const size_t nameLength = static_cast<size_t>(p - name);
    unsigned attributes = 0;
    while (p && *p) {
        p = SkipWhiteSpace(p);
        if (!p || !*p)
            return nullptr;
        if (*p == '/')
            return p[1] == '>' ? p + 2 : nullptr;
        if (*p == '>') {
            p = ReadValue(p + 1, depth);
            if (!p || !*p)
                return nullptr;
            // "</" and the name, then space and '>'.
            if (p[0] != '<' || p[1] != '/' || std::strncmp(p + 2, name, nameLength) != 0)
                return nullptr;
            p = SkipWhiteSpace(p + 2 + nameLength);
            return p && *p == '>' ? p + 1 : nullptr;
        }
        p = ParseAttribute(p, nullptr);
        if (!p || !*p)
            return nullptr;
        // Counted whether or not TinyXML would then stop at a repeated name.
        if (++attributes > m_limits.maxAttributes)
            return Refuse("Error more than " + std::to_string(m_limits.maxAttributes) +
                          " attributes on one element.");
    }
    return nullptr;
}

// The content of an element, up to its end tag.
const char* XmlWalk::ReadValue(const char* p, unsigned depth)
{
    p = SkipWhiteSpace(p);
    while (p && *p) {
        if (*p != '<') {
            p = ParseText(p);
        } else {
            if (p[1] == '/')
                return p;
            p = ParseNode(Identify(p), p, depth + 1);
        }
        p = SkipWhiteSpace(p);
    }
    return p;
}

const char* XmlWalk::ParseAttribute(const char* p, std::string* value)
{
    p = SkipWhiteSpace(p);
    if (!p || !*p)
        return nullptr;
    p = ReadName(p);
    if (!p || !*p)
        return nullptr;
    p = SkipWhiteSpace(p);
    if (!p || *p != '=')
        return nullptr;
    p = SkipWhiteSpace(p + 1);
    if (!p || !*p)
        return nullptr;
    if (*p == '\'')
        return ReadText(p + 1, false, "'", value);
    if (*p == '"')
        return ReadText(p + 1, false, "\"", value);
    while (*p && !IsWhiteSpace(*p) && *p != '/' && *p != '>') {
        if (*p == '\'' || *p == '"')
            return nullptr;
        if (value)
            value->push_back(*p);
        ++p;
    }
    return p;
}

// "<?xml ...>": its "encoding" goes to `encoding` when asked for (the value as
// TinyXML keeps it: up to a 0 byte that an entity put there).
const char* XmlWalk::ParseDeclaration(const char* p, std::string* encoding)
{
    p = SkipWhiteSpace(p);
    if (!p || !StringEqual(p, "<?xml", true))
        return nullptr;
    p += 5;
    while (p && *p) {
        if (*p == '>')
            return p + 1;
        p = SkipWhiteSpace(p);
        if (!p || !*p)
            break;
        if (StringEqual(p, "version", true) || StringEqual(p, "standalone", true)) {
            p = ParseAttribute(p, nullptr);
        } else if (StringEqual(p, "encoding", true)) {
            std::string value;
            p = ParseAttribute(p, encoding ? &value : nullptr);
            if (encoding)
                encoding->assign(value.c_str());
        } else {
            while (*p && *p != '>' && !IsWhiteSpace(*p))
                ++p;
        }
    }
    return nullptr;
}

const char* XmlWalk::ParseComment(const char* p) const
{
    p = SkipWhiteSpace(p);
    if (!StringEqual(p, "<!--", false))
        return nullptr;
    p += 4;
    while (*p && !StringEqual(p, "-->", false))
        ++p;
    return *p ? p + 3 : p;
}

const char* XmlWalk::ParseCData(const char* p)
{
    if (!StringEqual(p, "<![CDATA[", false))
        return nullptr;
    p += 9;
    while (*p && !StringEqual(p, "]]>", false))
        ++p;
    return ReadText(p, false, "]]>", nullptr);
}

// Text inside an element: ends before the next '<'.
const char* XmlWalk::ParseText(const char* p)
{
    p = ReadText(p, true, "<", nullptr);
    return p && *p ? p - 1 : nullptr;
}

// Any other "<!...>" or "<?...>" node, and a '<' that starts no name: up to the
// first '>'.
const char* XmlWalk::ParseUnknown(const char* p) const
{
    p = SkipWhiteSpace(p);
    if (!p || *p != '<')
        return nullptr;
    ++p;
    while (*p && *p != '>')
        ++p;
    return *p == '>' ? p + 1 : p;
}

std::string XmlWalk::Run()
{
    const char* p = m_text;
    if (!*p)
        return std::string();
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        m_encoding = Encoding::Utf8;
    p = SkipWhiteSpace(p);
    while (p && *p) {
        const Node node = Identify(p);
        if (node == Node::None)
            break;
        if (node == Node::Declaration && m_encoding == Encoding::Unknown) {
            std::string encoding;
            p = ParseDeclaration(p, &encoding);
            const bool utf8 = encoding.empty() || StringEqual(encoding.c_str(), "UTF-8", true) ||
                              StringEqual(encoding.c_str(), "UTF8", true);
            m_encoding = utf8 ? Encoding::Utf8 : Encoding::Legacy;
        } else {
            p = ParseNode(node, p, 1);
        }
        p = SkipWhiteSpace(p);
    }
    return m_refusal;
}

// TinyXML's own description of a file that it cannot open or read.
std::string CannotOpen(TiXmlDocument& document)
{
    document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return document.ErrorDesc();
}

} // namespace

std::string XmlTooLargeError(const XmlLimits& limits)
{
    return "Error document larger than " + std::to_string(limits.maxBytes) + " bytes.";
}

std::string CheckXmlLimits(const char* text, const XmlLimits& limits)
{
    const size_t length = strnlen(text, limits.maxBytes + 1);
    if (length > limits.maxBytes)
        return XmlTooLargeError(limits);
    return XmlWalk(text, limits).Run();
}

bool ParseXmlWithinLimits(TiXmlDocument& document, const char* text, const XmlLimits& limits, std::string* error)
{
    std::string refusal = CheckXmlLimits(text, limits);
    if (refusal.empty()) {
        document.Parse(text, nullptr, TIXML_ENCODING_UNKNOWN);
        if (!document.Error())
            return true;
        refusal = document.ErrorDesc();
    }
    if (error)
        *error = refusal;
    return false;
}

bool LoadXmlFileWithinLimits(TiXmlDocument& document, const std::wstring& path, const XmlLimits& limits,
                             std::string* error)
{
    std::string ansiPath;
    CFileOwner file;
    if (ToCodePageExactly(CP_ACP, path, &ansiPath))
        file.reset(std::fopen(ansiPath.c_str(), "rb"));
    long long size = -1;
    if (file && _fseeki64(file.get(), 0, SEEK_END) == 0)
        size = _ftelli64(file.get());
    if (size < 0 || _fseeki64(file.get(), 0, SEEK_SET) != 0) {
        *error = CannotOpen(document);
        return false;
    }
    if (static_cast<unsigned long long>(size) > limits.maxBytes) {
        *error = XmlTooLargeError(limits);
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    if (size > 0 && std::fread(&text[0], static_cast<size_t>(size), 1, file.get()) != 1) {
        *error = CannotOpen(document);
        return false;
    }
    file.reset();
    // TinyXML's file loader turns CR LF and a lone CR into LF, up to the first
    // 0 byte, before it parses; the check must see the same bytes.
    size_t out = 0;
    for (size_t in = 0; in < text.size() && text[in] != '\0'; ++in) {
        if (text[in] == '\r') {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n')
                ++in;
        } else {
            text[out++] = text[in];
        }
    }
    text.resize(out);
    return ParseXmlWithinLimits(document, text.c_str(), limits, error);
}
