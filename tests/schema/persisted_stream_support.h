// Helpers of the tests of persisted schema objects (property sets, filters): expected streams built by
// hand in their little-endian byte form, the bytes an object saves, and loading bytes into an object.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "com/interface_ptr.h"
#include "ole/stream.h"
#include "platform/wendle/stream_fixture.h"

namespace schema_test {

using wendle_test::Bytes;
using wendle_test::BytesOf;
using wendle_test::GuidBytes;
using wendle_test::StreamOf;
using wendle_test::operator+;

// The little-endian bytes of a number (int16, int32, double, ...).
template <class T>
Bytes LittleEndian(T value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// A text in the String / WriteString form: int32 count of UTF-16 units, then the units.
inline Bytes TextBytes(std::u16string_view text) {
  Bytes bytes = LittleEndian<int32_t>(int32_t(text.size()));
  for (char16_t unit : text) bytes = bytes + LittleEndian<uint16_t>(uint16_t(unit));
  return bytes;
}

// The object element SaveObject writes for no object.
inline Bytes NullObjectBytes() { return Bytes(16, 0) + LittleEndian<int32_t>(0); }

// The head of the object element SaveObject writes for an object of class `clsid`.
inline Bytes ObjectHeadBytes(REFCLSID clsid) { return GuidBytes(clsid) + LittleEndian<int32_t>(1); }

// What `object` writes through IPersistStream::Save into an empty stream (empty when it fails).
inline Bytes SavedBytes(IUnknown* object) {
  InterfacePtr<IPersistStream> persist;
  EXPECT_EQ(persist.QueryFrom(object), S_OK);
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  const HRESULT hr = persist->Save(stream.Get(), TRUE);
  EXPECT_EQ(hr, S_OK);
  return SUCCEEDED(hr) ? BytesOf(stream.Get()) : Bytes();
}

// IPersistStream::Load of `object` from `bytes`.
inline HRESULT LoadBytes(IUnknown* object, const Bytes& bytes) {
  InterfacePtr<IPersistStream> persist;
  EXPECT_EQ(persist.QueryFrom(object), S_OK);
  auto stream = StreamOf(bytes);
  return persist->Load(stream.get());
}

}  // namespace schema_test
