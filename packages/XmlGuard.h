#pragma once
// Limits on the XML that Quorvane hands to TinyXML. TinyXML parses nested
// elements recursively, so a deeply nested description file or catalogue runs
// the thread out of stack; and it checks every new attribute of an element
// against all the earlier ones, so one element with tens of thousands of
// attributes takes seconds. Every description file and catalogue is checked
// here first and refused before TinyXML sees it when it goes past a limit.
#include <cstddef>
#include <string>

class TiXmlDocument;

struct XmlLimits {
    size_t maxBytes;          // the text as TinyXML reads it (up to its first 0 byte)
    unsigned maxDepth;        // elements inside one another, the outermost counting 1
    unsigned maxAttributes;   // on any one element
};

// Far above any real file, and low enough to bound TinyXML's cost: real files
// are at most three levels deep with four attributes on an element. A real
// description file is under a kilobyte; a real catalogue holds some 300 bytes per
// package, so 2 MiB is some 7,000 packages. At these limits the costliest text
// takes TinyXML about half a second (a catalogue of empty elements, 80 MB in
// memory; bench/XmlGuardBench.cpp).
const XmlLimits kDescriptionFileLimits = {1024 * 1024, 256, 256};
const XmlLimits kCatalogueLimits = {2 * 1024 * 1024, 256, 256};

// Nothing (an empty string) when TinyXML may parse the zero-terminated `text`,
// otherwise why not, worded like TinyXML's own error descriptions. The depth and
// the attributes are counted along the very path that TinyXML's parser takes
// through the bytes (its rules for comments, CDATA, declarations, other "<!" and
// "<?" nodes, quoted values, entities and UTF-8 sequences), up to where its
// parse would end; so no well-formed document within the limits is refused, and
// none that would take TinyXML past them is let through. A text on which TinyXML
// would step over a 0 byte inside a UTF-8 sequence (and read past the text) is
// refused too.
std::string CheckXmlLimits(const char* text, const XmlLimits& limits);
// The refusal of a text longer than limits.maxBytes, as CheckXmlLimits words it.
std::string XmlTooLargeError(const XmlLimits& limits);

// TiXmlDocument::Parse of `text` (no previous state, encoding left to TinyXML)
// when the text is within the limits. False when it is refused or TinyXML
// reports an error; then `error`, when given, says why (a refused text leaves
// the document empty).
bool ParseXmlWithinLimits(TiXmlDocument& document, const char* text, const XmlLimits& limits,
                          std::string* error = nullptr);

// TiXmlDocument::LoadFile of the file at `path`, the same way (opened by its
// path in the ANSI code page, read in binary, line breaks made line feeds), but
// with the limits checked in between and the file read only once. A file larger
// than the limit is not read at all. A path that has no exact form in the ANSI
// code page is a file that cannot be opened: a best-fit look-alike ("a" for
// U+00AA) would open another file. False with `error` as above; a file that
// cannot be opened or read gives TinyXML's own description for that.
bool LoadXmlFileWithinLimits(TiXmlDocument& document, const std::wstring& path, const XmlLimits& limits,
                             std::string* error);
