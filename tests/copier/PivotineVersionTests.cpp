// What Pivotine.exe says about itself: its version resource and its subsystem.
#include "TempDir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace testsupport;

namespace {

// Loads a file's version resource once into a byte buffer and answers queries against it; the
// pointers VerQueryValueW hands back point into that buffer.
class VersionResource {
public:
    explicit VersionResource(const std::wstring& file)
    {
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        // A size of zero means the file has no version resource or could not be read; the buffer
        // stays empty and Loaded reports false.
        if (size == 0)
            return;
        m_data.resize(size);
        // On failure the buffer is emptied, so Loaded reports false rather than queries running on
        // garbage.
        if (!GetFileVersionInfoW(file.c_str(), 0, size, m_data.data()))
            m_data.clear();
    }

    bool Loaded() const { return !m_data.empty(); }

    // The root block "\\" holds the fixed part, and the length check refuses a block too short to
    // be read as VS_FIXEDFILEINFO. The result points into m_data and is valid only while this
    // object lives.
    const VS_FIXEDFILEINFO* Fixed()
    {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(m_data.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // The first language and code page of the translation table, as "080404b0".
    std::wstring FirstTranslation()
    {
        void* value = nullptr;
        UINT length = 0;
        // The table is a list of WORD pairs, language then code page; fewer than four bytes means
        // not even one pair.
        if (!VerQueryValueW(m_data.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4)
            return std::wstring();
        const WORD* pair = static_cast<const WORD*>(value);
        wchar_t text[16];
        // Each WORD is printed as four lower-case hex digits, so the eight characters and the
        // terminator fit the 16-slot buffer.
        swprintf(text, 16, L"%04x%04x", pair[0], pair[1]);
        return text;
    }

    std::wstring String(const std::wstring& translation, const std::wstring& name)
    {
        void* value = nullptr;
        UINT length = 0;
        std::wstring key = L"\\StringFileInfo\\" + translation + L"\\" + name;
        if (!VerQueryValueW(m_data.data(), key.c_str(), &value, &length) || length == 0)
            return L"<none>";
        return static_cast<const wchar_t*>(value);
    }

private:
    std::vector<BYTE> m_data;
};

TEST(PivotineExecutable, VersionResource)
{
    VersionResource version(BinFolder() + L"Pivotine.exe");
    ASSERT_TRUE(version.Loaded());

    const VS_FIXEDFILEINFO* fixed = version.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);

    const std::wstring translation = version.FirstTranslation();
    // ASSERT rather than EXPECT, because every string key below is built from this translation.
    ASSERT_EQ(translation, L"080404b0");
    EXPECT_EQ(version.String(translation, L"FileDescription"), L"Pivotine");
    EXPECT_EQ(version.String(translation, L"InternalName"), L"Pivotine");
    EXPECT_EQ(version.String(translation, L"ProductName"), L"Pivotine");
    EXPECT_EQ(version.String(translation, L"FileVersion"), L"1.0.0.0");
    EXPECT_EQ(version.String(translation, L"ProductVersion"), L"1.0.0.0");
}

// Pivotine is built for the same machine as this test program (i386 for the
// shipped build, x86-64 where the tests run on the 64-bit build).
TEST(PivotineExecutable, IsAWindowsGuiProgramForThisMachine)
{
#ifdef _WIN64
    const WORD machine = IMAGE_FILE_MACHINE_AMD64;
    const WORD optionalMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
#else
    const WORD machine = IMAGE_FILE_MACHINE_I386;
    const WORD optionalMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
#endif
    const std::string image = ReadFileBytes(BinFolder() + L"Pivotine.exe");
    // The file must be longer than the 0x40-byte DOS header, so the LONG read at 0x3C stays inside
    // it.
    ASSERT_GT(image.size(), 0x40u);
    LONG headerOffset = 0;
    // Offset 0x3C of the DOS header holds the file offset of the NT headers.
    std::memcpy(&headerOffset, image.data() + 0x3C, sizeof headerOffset);
    // Checks that the whole IMAGE_NT_HEADERS fits in the file before copying it out.
    ASSERT_GT(image.size(), static_cast<size_t>(headerOffset) + sizeof(IMAGE_NT_HEADERS));
    // IMAGE_NT_HEADERS takes its 32- or 64-bit form from this build, the same choice that sets
    // optionalMagic above.
    IMAGE_NT_HEADERS headers;
    std::memcpy(&headers, image.data() + headerOffset, sizeof headers);
    EXPECT_EQ(headers.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    EXPECT_EQ(headers.FileHeader.Machine, machine);
    EXPECT_EQ(headers.OptionalHeader.Magic, optionalMagic);
    // IMAGE_SUBSYSTEM_WINDOWS_GUI means Windows starts the program without a console window.
    EXPECT_EQ(headers.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

} // namespace
