#pragma once
// Where the engine keeps its work in the program folder M: the temp folder, and
// per package name N the downloaded archive and the folders of its install.
#include <string>

// M + "temp\".
std::wstring TempFolder();
// M + "temp\" + N + ".zip": the download of a package's archive.
std::wstring ArchivePath(const std::wstring& name);
// The archive path in the ANSI code page, as the C runtime and minizip open
// it. False for a name that the code page cannot hold exactly: a look-alike
// ("a" for "ª") would name another package's archive.
bool AnsiArchivePath(const std::wstring& name, std::string* path);
// M + "temp\" + N + ".unzip": the folder the install unpacks the archive into.
// The archive's content stays inside it, whatever its layout, so the install
// can remove all of it afterwards; the package's own content is expected in its
// subfolder N. No other file of the temp folder can have this name: archives end
// in ".zip", the self-update's files in ".exe".
std::wstring UnzipFolder(const std::wstring& name);
// M + "temp\" + N + ".replaced": the tool install's copies of the program
// folder's files it overwrites, put back when the copy fails.
std::wstring ReplacedFilesFolder(const std::wstring& name);

// Whether a package name is one valid Windows file name, usable as one file or
// folder name inside the temp folder and the package folders: not empty, at
// most 255 characters, not ending in "." or " " (Windows would drop them, so
// "foo." would name "foo"), none of \ / : * ? " < > | or a control character,
// and not one of the device names (CON, NUL, COM1, COM¹, ...), which would open
// a device instead of a file whatever extension follows them.
bool IsUsableFileName(const std::wstring& name);
