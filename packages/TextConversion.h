#pragma once
// Conversions between the ANSI code page (CP_ACP), UTF-8 and UTF-16. Quorvane
// keeps its texts wide and narrows them only where libcurl, TinyXML, the C file
// functions or minizip need bytes.
#include <string>
#include <cstddef>

// Converts `length` bytes of ANSI text; the result holds no terminator.
std::wstring AnsiToWide(const char* text, size_t length);
inline std::wstring AnsiToWide(const std::string& text) { return AnsiToWide(text.data(), text.size()); }

// Converts `length` wide characters to the ANSI code page; characters that the
// code page lacks become its default character.
std::string WideToAnsi(const wchar_t* text, size_t length);
inline std::string WideToAnsi(const std::wstring& text) { return WideToAnsi(text.data(), text.size()); }

// Converts to the code page only when nothing is lost, for texts such as paths
// where a best-fit look-alike ("a" for U+00AA) or the default character would
// name something else. The result is accepted only when converting it back
// gives `text` again; that test works for every code page, also for UTF-8
// (65001) and the others that take no conversion flags. False, with `out`
// untouched, when the text has no exact form there.
bool WideToCodePageExact(unsigned codePage, const std::wstring& text, std::string* out);
// The same for the ANSI code page (CP_ACP).
bool WideToAnsiExact(const std::wstring& text, std::string* out);

// Writes the ANSI form of `length` UTF-8 bytes to `destination`, then a zero
// byte. The output is never longer than the input, so `destination` needs
// length + 1 bytes. Ill-formed bytes each become one '?' and never swallow the
// byte after them.
void Utf8ToAnsi(char* destination, const char* source, size_t length);
