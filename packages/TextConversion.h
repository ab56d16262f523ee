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

// Writes the ANSI form of `length` UTF-8 bytes to `destination`, then a zero
// byte. The output is never longer than the input, so `destination` needs
// length + 1 bytes. Ill-formed bytes each become one '?' and never swallow the
// byte after them.
void Utf8ToAnsi(char* destination, const char* source, size_t length);
