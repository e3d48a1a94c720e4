/*
 * Converts GUIDs to and from their braced text, orders them for use as map keys and makes random
 * ones. One formatter feeds the string, UTF-8 and caller-buffer forms through a callback, and one
 * parser stands behind the conversions from text.
 */
#include "ole/guid.h"

#include <cstring>
#include <random>

// The first three fields compare as numbers and Data4 as unsigned bytes, so neither GUID is less
// exactly when all fields are equal, in agreement with operator==.
bool operator<(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  return std::memcmp(a.Data4, b.Data4, 8) < 0;
}

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Writes the 38 units of the braced form (no terminator) through `put`.
template <class Put>
void FormatGuid(REFGUID g, Put put) {
  // Highest digit first, with leading zeros kept: 0x1A2 in 4 digits gives 01A2.
  auto hex = [&](uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) put(kHex[(value >> (4 * i)) & 0xF]);
  };
  put('{');
  hex(g.Data1, 8);
  put('-');
  hex(g.Data2, 4);
  put('-');
  hex(g.Data3, 4);
  put('-');
  hex(g.Data4[0], 2);
  hex(g.Data4[1], 2);
  put('-');
  for (int i = 2; i < 8; ++i) hex(g.Data4[i], 2);
  put('}');
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The caller must have checked that `at + digits` lies within the text. Up to 8 digits fit `out`,
// which is written only when all of them are valid.
bool ParseHex(std::u16string_view text, size_t at, int digits, uint32_t& out) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexValue(text[at + i]);
    if (d < 0) return false;
    v = v * 16 + uint32_t(d);
  }
  out = v;
  return true;
}

size_t TextLength(LPCOLESTR text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

namespace ole {

std::u16string GuidToText(REFGUID guid) {
  std::u16string s;
  s.reserve(kGuidTextLength);
  FormatGuid(guid, [&](char c) { s.push_back(char16_t(c)); });
  return s;
}

std::string GuidToUtf8(REFGUID guid) {
  std::string s;
  s.reserve(kGuidTextLength);
  FormatGuid(guid, [&](char c) { s.push_back(c); });
  return s;
}

bool GuidFromText(std::u16string_view t, GUID& out) {
  // The length test comes first because it makes the fixed indexes after it valid.
  if (t.size() != size_t(kGuidTextLength) || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' ||
      t[19] != u'-' || t[24] != u'-')
    return false;
  GUID g{};
  uint32_t v = 0;
  if (!ParseHex(t, 1, 8, g.Data1)) return false;
  if (!ParseHex(t, 10, 4, v)) return false;
  g.Data2 = uint16_t(v);
  if (!ParseHex(t, 15, 4, v)) return false;
  g.Data3 = uint16_t(v);
  // Offsets of the Data4 digit pairs; the jump from 22 to 25 steps over the dash at 24.
  static constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(t, kByteAt[i], 2, v)) return false;
    g.Data4[i] = uint8_t(v);
  }
  out = g;
  return true;
}

}  // namespace ole

int StringFromGUID2(REFGUID guid, LPOLESTR out, int cch) {
  // `cch` must count the terminator too, so 39 units are the least accepted, and 39 is the answer
  // on success.
  if (!out || cch < kGuidTextLength + 1) return 0;
  int n = 0;
  FormatGuid(guid, [&](char c) { out[n++] = char16_t(c); });
  out[n++] = 0;
  return n;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out) {
  if (!out) return E_POINTER;
  if (!text || !ole::GuidFromText(std::u16string_view(text, TextLength(text)), *out)) return CO_E_CLASSSTRING;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* out) { return CLSIDFromString(text, out); }

HRESULT CoCreateGuid(GUID* out) {
  if (!out) return E_POINTER;
  // One engine per thread, seeded at that thread's first call, so no lock is needed.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  uint64_t hi = engine(), lo = engine();
  GUID g{};
  g.Data1 = uint32_t(hi >> 32);
  g.Data2 = uint16_t(hi >> 16);
  // The top four bits are replaced: 0xABCD becomes 0x4BCD.
  g.Data3 = uint16_t((hi & 0x0FFF) | 0x4000);  // version 4
  for (int i = 0; i < 8; ++i) g.Data4[i] = uint8_t(lo >> (8 * i));
  // The top two bits become 10, so 0xFF turns into 0xBF and the fourth text group starts with 8,
  // 9, A or B.
  g.Data4[0] = uint8_t((g.Data4[0] & 0x3F) | 0x80);  // variant 1
  *out = g;
  return S_OK;
}
