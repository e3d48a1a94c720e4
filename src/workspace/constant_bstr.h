// ConstantBstr: a BSTR whose storage is a constant of the program, laid out as SysAllocString lays
// out its strings (the 32-bit byte length, then the UTF-16 units and a NUL unit), so that
// SysStringLen and every other reader of BSTRs take it as they take an allocated one. The names of
// the system tables and their columns are such constants. Made at compile time, never freed and
// never changed: callers pass it where a BSTR is read, and copy it where they need a string of their
// own. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ole/types.h"

template <size_t N>
struct ConstantBstr {
  // The text of the literal `text` (N units with its NUL).
  constexpr ConstantBstr(const OLECHAR (&text)[N]) noexcept : byteLength(uint32_t((N - 1) * sizeof(OLECHAR))) {
    for (size_t i = 0; i < N; ++i) units[i] = text[i];
  }

  // The BSTR, for reading only: writing through it is not allowed, nor freeing it.
  constexpr operator BSTR() const noexcept { return const_cast<BSTR>(units); }
  constexpr std::u16string_view View() const noexcept { return {units, N - 1}; }

  // The layout of an allocated BSTR: the length prefix right before the units.
  uint32_t byteLength;
  OLECHAR units[N];
};

static_assert(offsetof(ConstantBstr<4>, units) == sizeof(uint32_t), "the units follow the length prefix");
