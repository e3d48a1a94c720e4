// GUIDs: interface, class and category identifiers, their braced text form, and the way every
// Kestrum header declares an interface with its fixed identifier.
//
//   KES_INTERFACE(IFoo, "0f3c...-....");            // declares IFoo and IID_IFoo
//   struct IFoo : IUnknown { virtual HRESULT Bar() = 0; };
//   uuidof<IFoo>()                                   // answers IID_IFoo
//
// Identifiers are chosen once (uuidgen) and never changed; no two may be equal.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "ole/hresult.h"
#include "ole/types.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Equal when all 16 bytes are: the first four, where unequal identifiers mostly differ, then the
// whole as two 64-bit words (an interface table asks this for each entry of every QueryInterface).
constexpr bool operator==(const GUID& a, const GUID& b) {
  struct Words {
    uint64_t low, high;
  };
  if (a.Data1 != b.Data1) return false;
  const auto x = std::bit_cast<Words>(a);
  const auto y = std::bit_cast<Words>(b);
  return x.low == y.low && x.high == y.high;
}
constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// Orders GUIDs by their 16 bytes, for maps keyed by identifier.
bool operator<(const GUID& a, const GUID& b);

namespace ole_detail {
constexpr uint32_t HexDigit(char c) {
  return c >= '0' && c <= '9'   ? uint32_t(c - '0')
         : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                                : throw "GUID literal: not a hex digit";
}
constexpr uint32_t Hex(const char* s, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) v = v * 16 + HexDigit(s[i]);
  return v;
}
}  // namespace ole_detail

// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (36 characters, no braces) at compile time.
template <size_t N>
consteval GUID MakeGuid(const char (&text)[N]) {
  static_assert(N == 37, "a GUID literal has 36 characters");
  using ole_detail::Hex;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') throw "GUID literal: misplaced dash";
  GUID g{Hex(text, 8), uint16_t(Hex(text + 9, 4)), uint16_t(Hex(text + 14, 4)), {}};
  g.Data4[0] = uint8_t(Hex(text + 19, 2));
  g.Data4[1] = uint8_t(Hex(text + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = uint8_t(Hex(text + 24 + 2 * i, 2));
  return g;
}

inline constexpr GUID GUID_NULL{};
inline constexpr CLSID CLSID_NULL{};

// The identifier of an interface type; specialised by KES_INTERFACE.
template <class I>
struct InterfaceIdOf;

template <class I>
constexpr const IID& uuidof() {
  return InterfaceIdOf<I>::value;
}

#define KES_INTERFACE(Name, text)                   \
  struct Name;                                      \
  inline constexpr IID IID_##Name = MakeGuid(text); \
  template <>                                       \
  struct InterfaceIdOf<Name> {                      \
    static constexpr const IID& value = IID_##Name; \
  }

#define KES_CLSID(Name, text) inline constexpr CLSID CLSID_##Name = MakeGuid(text)
#define KES_CATID(Name, text) inline constexpr CATID CATID_##Name = MakeGuid(text)

// Length of the braced text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" without its terminator.
inline constexpr int kGuidTextLength = 38;

// Writes the braced, upper-case text form with its terminator into `out` (room for `cch` units).
// Answers the units written including the terminator, or 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR out, int cch);

// Parses the braced text form (either case). CO_E_CLASSSTRING for anything else; *out untouched then.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);
HRESULT IIDFromString(LPCOLESTR text, IID* out);

// A new random (version 4) GUID. E_POINTER for a null out-pointer.
HRESULT CoCreateGuid(GUID* out);

namespace ole {
// The braced text form as UTF-16 / UTF-8.
std::u16string GuidToText(REFGUID guid);
std::string GuidToUtf8(REFGUID guid);
// Parses braced text; false (and `out` untouched) when it is not a GUID.
bool GuidFromText(std::u16string_view text, GUID& out);
}  // namespace ole
