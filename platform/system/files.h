// Files and paths: the temporary folder, temporary files, existence and size tests, and log files.
// Paths are UTF-16 here and UTF-8 on disk. A path holding a NUL unit names no file. Every descriptor
// is opened close-on-exec. Thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "ole/types.h"

// Writes the temporary folder ($TMPDIR when it is an absolute path, else "/tmp"), always ending in
// '/', NUL-terminated, and answers its length. When it does not fit, writes nothing and answers the
// units needed including the NUL.
DWORD GetTempPathW(DWORD units, LPWSTR buffer);

// Opens a new read/write file in the temporary folder that no name reaches and that vanishes when its
// descriptor is closed (the prefix names it only while it is being made). -1 on failure.
int OpenTempFileDeleteOnClose(std::u16string_view prefix);

// Creates a new empty file "<folder><prefix>XXXXXX" (mode 0600; a '/' is put after the folder when
// missing) and answers its full path; empty when none can be made. The file stays.
std::u16string CreateUniqueTempFile(std::u16string_view folder, std::u16string_view prefix);

// True when anything (file, folder, link) has this name.
bool FileExists(std::u16string_view path);

// The size in bytes of the regular file at `path`; nullopt when it cannot be opened or is no regular file.
std::optional<uint64_t> FileSize(std::u16string_view path);

// Creates or truncates the log file at `path` for writing (mode 0600 when new) and answers a C stream
// on it. Refuses a symbolic link as the last part of the path and anything but a regular file.
// Null on failure.
FILE* OpenLogFile(std::u16string_view path);
