// Persistence: the byte forms that objects share when they write themselves into streams (GUIDs,
// BSTR texts, whole objects), the exact-size reads and writes they are built on, and the memory
// stream they are usually written into. Any code that persists itself into an IStream calls these.
//
// Byte forms (little-endian, field by field; fixed for good, stored streams depend on them):
//   GUID        Data1 uint32, Data2 uint16, Data3 uint16, Data4 8 bytes (16 bytes)
//   WriteString int32 count of UTF-16 units, then the units (UTF-16LE), no terminator;
//               a null BSTR is the count -1 and nothing else (the String stream form, string.h)
//   SaveObject  the class ID (GUID form), int32 1, then the object's IPersistStream::Save data;
//               a null object is 16 zero bytes and int32 0
// Every count read from a stream is checked against the bytes the stream still holds before any
// memory is allocated for it; a stream that ends early or announces more than it holds gives an
// error code, never a crash or a large allocation. After a failed read the stream position is
// undefined. The functions keep no state and may be called from any thread on distinct streams.
#pragma once

#include <bit>
#include <span>
#include <type_traits>

#include "ole/stream.h"

// Writes exactly `bytes` bytes. S_OK; E_POINTER for a null stream; the stream's failure code;
// STG_E_MEDIUMFULL when the stream takes fewer bytes than given.
HRESULT WriteBytes(IStream* stream, const void* data, ULONG bytes);
// Reads exactly `bytes` bytes. S_OK; E_POINTER for a null stream; the stream's failure code;
// STG_E_READFAULT when the stream ends first (the bytes read so far are in `data`).
HRESULT ReadBytes(IStream* stream, void* data, ULONG bytes);

// The bytes between the stream's position and its end (0 when positioned beyond the end), learnt
// from Stat, or from seeking to the end and back for a stream without Stat.
// S_OK; E_POINTER for a null argument; the stream's failure code (*bytes untouched then).
HRESULT StreamRemaining(IStream* stream, ULONGLONG* bytes);
// S_OK when at least `bytes` bytes remain; STG_E_READFAULT when fewer do; StreamRemaining's failures.
HRESULT CheckRemaining(IStream* stream, ULONGLONG bytes);

// For stream implementations: the position Seek(move, origin) reaches from `current` in a stream of
// `end` bytes (beyond the end is allowed). S_OK; STG_E_INVALIDFUNCTION for an unknown origin or a
// position before the start or past 2^63 - 1 (*target untouched then).
HRESULT SeekTarget(uint64_t current, uint64_t end, LARGE_INTEGER move, DWORD origin, uint64_t* target);

// One arithmetic value in its little-endian byte form (int16, int32, double, ...); codes as
// WriteBytes / ReadBytes. *value is untouched when the read fails.
template <class T>
  requires std::is_arithmetic_v<T>
HRESULT WriteValue(IStream* stream, T value) {
  static_assert(std::endian::native == std::endian::little, "stream forms are little-endian");
  return WriteBytes(stream, &value, sizeof value);
}
template <class T>
  requires std::is_arithmetic_v<T>
HRESULT ReadValue(IStream* stream, T* value) {
  static_assert(std::endian::native == std::endian::little, "stream forms are little-endian");
  if (!value) return E_POINTER;
  T read{};
  HRESULT hr = ReadBytes(stream, &read, sizeof read);
  if (SUCCEEDED(hr)) *value = read;
  return hr;
}

// A GUID in its 16-byte form. Codes as WriteBytes / ReadBytes; *guid is untouched on failure.
HRESULT WriteGuid(IStream* stream, REFGUID guid);
HRESULT ReadGuid(IStream* stream, GUID* guid);

// A BSTR in the text form; null writes the count -1. Codes as WriteBytes.
HRESULT WriteString(IStream* stream, BSTR text);
// Reads the text form into a new BSTR the caller frees; the count -1 gives a null BSTR, 0 an empty
// one. S_OK; E_POINTER for a null argument; STG_E_READFAULT for a count below -1 or one that
// announces more units than the stream holds (checked before allocating) and for a stream that
// ends early; E_OUTOFMEMORY; the stream's failure code. *text is null on failure.
HRESULT ReadString(IStream* stream, BSTR* text);

// Writes `object` in the object form: its class ID (IPersist::GetClassID), int32 1, then its own
// IPersistStream::Save(stream, clearDirty) (IPersistStreamInit serves as well). A null object
// writes the null element. S_OK; E_POINTER for a null stream; E_NOINTERFACE for an object that
// cannot save itself into a stream; the failure of GetClassID (nothing written then), of a write
// or of the object's Save (a partial element is left behind).
HRESULT SaveObject(IUnknown* object, IStream* stream, BOOL clearDirty);

// Reads one object element: creates its class through the class table (only classes linked into
// the process; the registry is never asked), aggregated in `outer` when given, lets it Load the
// rest (IPersistStream, else IPersistStreamInit) and answers its `iid` in *out. The null element
// gives S_OK and *out null. Codes: E_POINTER for a null `out` or stream; the read codes above;
// E_FAIL for a malformed element (a marker other than 0 or 1, a class ID of zero with an object
// following, objects nested more than 64 deep); REGDB_E_CLASSNOTREG for a class not in the class
// table; E_NOINTERFACE when the object cannot load from a stream or lacks `iid`; the object's Load
// failure. *out is null on every failure and nothing created survives it.
HRESULT LoadObject(void** out, REFIID iid, IStream* stream, IUnknown* outer);
// The same, creating only the classes listed in `allowed`: the element of any other class gives
// E_ACCESSDENIED and nothing is created. The null element is always accepted.
HRESULT LoadObject(void** out, REFIID iid, IStream* stream, IUnknown* outer, std::span<const CLSID> allowed);

// A new, empty memory stream (MemoryBlobStream, memory_blob_stream.h) with one reference owned by
// the caller; null when memory runs out.
IStream* CreateMemoryStream();
