// HashProc: the deterministic 32-bit hash of a text that the hash tables of the library use.
// FNV-1a over the UTF-16LE bytes of the text. Its value fixes bucket and chain order, so it never changes.
#pragma once

#include <string_view>

#include "ole/types.h"

uint32_t HashProc(std::u16string_view text);
// The NUL-terminated form; a null text hashes as empty.
uint32_t HashProc(const OLECHAR* text);
