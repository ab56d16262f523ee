/*
 * Saves a window's on-screen area as a PNG file written by hand. SaveWindowScreenshot copies the
 * screen pixels under the window's rectangle into a 32-bit DIB and turns each row into unfiltered
 * RGB bytes. It compresses those bytes with zlib and frames them as PNG chunks through PutChunk
 * and PutBigEndian. ArtifactsFolder places output beside the bin folder.
 */
#include "Screenshot.h"

#include "TempDir.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace testsupport {
namespace {

// Appends the low 32 bits of value as four bytes, most significant first, the byte order PNG uses
// for sizes.
void PutBigEndian(std::string& out, unsigned long value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// Writes the data length, then the type and data, then a CRC-32 taken over the type and data only.
void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutBigEndian(out, static_cast<unsigned long>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

} // namespace

bool SaveWindowScreenshot(HWND window, const std::wstring& pngPath)
{
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;

    // Copying from the screen DC captures whatever is visible there, so windows lying on top
    // appear in the picture.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // Makes sure the blit has finished before the DIB memory is read directly.
    GdiFlush();

    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    const auto* pixels = static_cast<const unsigned char*>(bits);
    // The DIB holds blue, green, red per pixel, so bytes 2, 1, 0 give RGB; a 2×1 window gives 1 +
    // 2×3 = 7 raw bytes.
    for (int y = 0; y < height; ++y) {
        raw += '\0';   // filter: none
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
            raw += static_cast<char>(p[2]);
            raw += static_cast<char>(p[1]);
            raw += static_cast<char>(p[0]);
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    // compress replaces packedSize with the real length, which resize then keeps.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, static_cast<unsigned long>(width));
    PutBigEndian(header, static_cast<unsigned long>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);   // 8-bit RGB, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", std::string());
    return WriteFileBytes(pngPath, png);
}

std::wstring ArtifactsFolder()
{
    std::wstring bin = BinFolder();   // ...\build\main\bin\ .
    // Searching from size-2 skips the trailing backslash: "...\main\bin\" gives
    // "...\main\artifacts\".
    std::wstring folder = bin.substr(0, bin.find_last_of(L'\\', bin.size() - 2) + 1) + L"artifacts\\";
    MakeFolders(folder);
    return folder;
}

} // namespace testsupport
