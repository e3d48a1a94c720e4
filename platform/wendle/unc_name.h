// GetUNCName: the form of a path that names the same file from anywhere. On Windows that is the
// network (UNC) form of a path on a mapped drive; here it is the absolute, normalised path (relative
// paths resolved against the current folder, "." and ".." steps and repeated separators removed).
// The metadata documents record dataset locations in this form. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "ole/types.h"

// *text = the absolute, normalised form of `path`. S_OK; E_INVALIDARG for an empty path or one
// holding a NUL (nothing written); E_FAIL when the current folder cannot be read; E_OUTOFMEMORY.
HRESULT GetUNCName(std::u16string_view path, std::u16string* text) noexcept;

// The name some callers use for the same call.
inline HRESULT GetUNCPath(std::u16string_view path, std::u16string* text) noexcept { return GetUNCName(path, text); }
