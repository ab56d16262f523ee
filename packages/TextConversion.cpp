/*
 * Converts text between UTF-16 and the ANSI code page, and UTF-8 into the ANSI code page.
 * Malformed or unconvertible input becomes a one-byte replacement, so the output is never longer
 * than the input.
 */
#include "packages/TextConversion.h"

#include <windows.h>

std::wstring AnsiToWide(const char* text, size_t length)
{
    if (length == 0)
        return std::wstring();
    // The first call, with no buffer, asks for the count of UTF-16 units; the second fills the
    // string, which is then cut to what was written.
    int n = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    n = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), &out[0], n);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string WideToAnsi(const wchar_t* text, size_t length)
{
    if (length == 0)
        return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

namespace {
// Written once for each malformed byte or unconvertible sequence.
const char kReplacement = '?';

// Decodes one well-formed UTF-8 sequence (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF) starting at s[0]. Returns its length, or 0
// when the bytes there do not start a well-formed sequence.
size_t DecodeUtf8(const unsigned char* s, size_t left, unsigned long* codePoint)
{
    unsigned char b = s[0];
    size_t need;
    unsigned long cp;
    unsigned long min;
    // C0, C1 and bytes from F5 up cannot lead. For example, E4 B8 AD gives 4, then 0x138, then
    // 0x4E2D, with length 3.
    if (b >= 0xC2 && b <= 0xDF) { need = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { need = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { need = 4; cp = b & 0x07; min = 0x10000; }
    else return 0;
    if (left < need)
        return 0;
    for (size_t i = 1; i < need; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return need;
}
} // namespace

void Utf8ToAnsi(char* destination, const char* source, size_t length)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
    size_t in = 0;
    size_t out = 0;
    while (in < length) {
        if (s[in] < 0x80) {
            destination[out++] = static_cast<char>(s[in++]);
            continue;
        }
        unsigned long cp = 0;
        size_t used = DecodeUtf8(s + in, length - in, &cp);
        // One replacement per bad byte; decoding resumes at the next byte.
        if (used == 0) {
            destination[out++] = kReplacement;
            ++in;
            continue;
        }
        wchar_t wide[2];
        int units = 1;
        // Splits into a surrogate pair: U+1F600 gives 0xF600, then D83D and DE00.
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            wide[0] = static_cast<wchar_t>(0xD800 + (cp >> 10));
            wide[1] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
            units = 2;
        } else {
            wide[0] = static_cast<wchar_t>(cp);
        }
        char bytes[8];
        int n = WideCharToMultiByte(CP_ACP, 0, wide, units, bytes, sizeof(bytes), nullptr, nullptr);
        // The bound of at most two bytes per sequence is what callers size their
        // buffers by; a code page that would need more gets the replacement.
        if (n <= 0 || n > 2 || static_cast<size_t>(n) > used) {
            // Also taken when the result would be longer than the sequence consumed, so the output
            // never outgrows the input.
            destination[out++] = kReplacement;
        } else {
            for (int i = 0; i < n; ++i)
                destination[out++] = bytes[i];
        }
        in += used;
    }
    // The destination needs length + 1 bytes at most.
    destination[out] = '\0';
}
