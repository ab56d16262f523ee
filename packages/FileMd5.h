#pragma once
// MD5 digest of a whole file (RFC 1321), used to check downloaded archives and
// the downloaded Quorvane against the catalogue's checksums.
#include <memory>

// The digest of the file at `path` (narrow, ANSI code page) as 32 lower-case
// hexadecimal characters and a terminating zero, or null when the file cannot be
// opened. A read error part-way through ends the input there.
std::unique_ptr<char[]> GetFileMd5(const char* path);
