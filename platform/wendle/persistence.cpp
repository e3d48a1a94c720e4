/*
 * Turns values, GUIDs, texts and whole objects into stream bytes and back. The byte forms rest on
 * WriteBytes and ReadBytes, which turn a short transfer into an error, so the functions above them
 * only chain HRESULTs. SaveObject writes class ID, marker and the object's own data; both
 * LoadObject forms go through LoadElement, which reads in the same order, checks what it read and
 * has CreateAndLoad build the object. An object's Load may call LoadObject again, so a per-thread
 * depth counter is the one state shared between calls.
 */
#include "wendle/persistence.h"

#include <algorithm>

#include "ole/bstr.h"
#include "ole/held_ref.h"
#include "ole/object_creation.h"
#include "ole/task_memory.h"

namespace {

// Markers after the class ID of an object element.
constexpr int32_t kNoObject = 0;
constexpr int32_t kObjectFollows = 1;
// The count that stands for a null BSTR in the text form.
constexpr int32_t kNullText = -1;

// How deeply object elements may nest (an object whose data holds objects, ...): a hostile stream
// of nested elements must not exhaust the stack.
constexpr int kMaxNesting = 64;
// Per thread because nested loads run on the caller's stack; loads on other threads do not count.
thread_local int loadNesting = 0;

// Counts one level for as long as it lives, so each return from LoadElement restores the depth; a
// copy would decrement twice.
struct NestingGuard {
  NestingGuard() { ++loadNesting; }
  ~NestingGuard() { --loadNesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// An object's stream persistence: IPersistStream, else IPersistStreamInit (the same operations).
class Persistence {
 public:
  // Neither reference is set when the object supports neither interface; Call would then use a
  // null init_, so Available must be checked first.
  explicit Persistence(IUnknown* object) {
    IPersistStream* stream = nullptr;
    IPersistStreamInit* init = nullptr;
    if (SUCCEEDED(QueryInterfaceOf(object, &stream)))
      stream_.reset(stream);
    else if (SUCCEEDED(QueryInterfaceOf(object, &init)))
      init_.reset(init);
  }

  bool Available() const { return stream_ || init_; }
  HRESULT GetClassID(CLSID* clsid) {
    return Call([&](auto* p) { return p->GetClassID(clsid); });
  }
  HRESULT Save(IStream* stream, BOOL clearDirty) {
    return Call([&](auto* p) { return p->Save(stream, clearDirty); });
  }
  HRESULT Load(IStream* stream) {
    return Call([&](auto* p) { return p->Load(stream); });
  }

 private:
  template <class F>
  HRESULT Call(F f) {
    return stream_ ? f(stream_.get()) : f(init_.get());
  }

  ole::HeldRef<IPersistStream> stream_;
  ole::HeldRef<IPersistStreamInit> init_;
};

// A null pointer means no restriction, while an empty list allows no class at all.
bool IsAllowed(REFCLSID clsid, const std::span<const CLSID>* allowed) {
  return !allowed || std::find(allowed->begin(), allowed->end(), clsid) != allowed->end();
}

// Creates the object of `clsid`, loads it from the stream and answers `iid`.
HRESULT CreateAndLoad(REFCLSID clsid, REFIID iid, IStream* stream, IUnknown* outer, void** out) {
  IUnknown* raw = nullptr;
  // An aggregated object must be asked for its own IUnknown first.
  HRESULT hr = CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&raw));
  if (FAILED(hr)) return hr;
  ole::HeldRef<IUnknown> object(raw);
  Persistence persistence(object.get());
  if (!persistence.Available()) return E_NOINTERFACE;
  if (FAILED(hr = persistence.Load(stream))) return hr;
  // QueryInterface takes the caller's reference; the HeldRef then drops the creating one, so the
  // object does not outlive a refused iid.
  return object->QueryInterface(iid, out);
}

HRESULT LoadElement(void** out, REFIID iid, IStream* stream, IUnknown* outer, const std::span<const CLSID>* allowed) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!stream) return E_POINTER;
  CLSID clsid{};
  int32_t marker = 0;
  HRESULT hr = ReadGuid(stream, &clsid);
  if (SUCCEEDED(hr)) hr = ReadValue(stream, &marker);
  if (FAILED(hr)) return hr;
  // Decided by the marker alone and before the allowed list, so a null element passes whatever the
  // list holds.
  if (marker == kNoObject) return S_OK;
  if (marker != kObjectFollows || clsid == CLSID_NULL) return E_FAIL;
  if (!IsAllowed(clsid, allowed)) return E_ACCESSDENIED;
  // The outermost element sees 0 and the 64th level sees 63; the 65th sees 64 and is refused
  // before its object is created.
  if (loadNesting >= kMaxNesting) return E_FAIL;
  NestingGuard nesting;
  hr = CreateAndLoad(clsid, iid, stream, outer, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

}  // namespace

HRESULT WriteBytes(IStream* stream, const void* data, ULONG bytes) {
  if (!stream) return E_POINTER;
  if (!bytes) return S_OK;
  ULONG written = 0;
  HRESULT hr = stream->Write(data, bytes, &written);
  if (FAILED(hr)) return hr;
  return written == bytes ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadBytes(IStream* stream, void* data, ULONG bytes) {
  if (!stream) return E_POINTER;
  if (!bytes) return S_OK;
  ULONG read = 0;
  HRESULT hr = stream->Read(data, bytes, &read);
  if (FAILED(hr)) return hr;
  return read == bytes ? S_OK : STG_E_READFAULT;
}

HRESULT StreamRemaining(IStream* stream, ULONGLONG* bytes) {
  if (!stream || !bytes) return E_POINTER;
  ULARGE_INTEGER position{};
  HRESULT hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &position);
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  uint64_t size = 0;
  if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
    CoTaskMemFree(stat.pwcsName);  // a stream that names itself anyway
    size = stat.cbSize.QuadPart;
  } else {
    // Without Stat the end is found by seeking, and the saved position must be restored because
    // callers read on from it.
    ULARGE_INTEGER end{};
    if (FAILED(hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_END, &end))) return hr;
    if (FAILED(hr = stream->Seek(LARGE_INTEGER{int64_t(position.QuadPart)}, STREAM_SEEK_SET, nullptr))) return hr;
    size = end.QuadPart;
  }
  *bytes = size > position.QuadPart ? size - position.QuadPart : 0;
  return S_OK;
}

HRESULT CheckRemaining(IStream* stream, ULONGLONG bytes) {
  ULONGLONG remaining = 0;
  HRESULT hr = StreamRemaining(stream, &remaining);
  if (FAILED(hr)) return hr;
  return remaining >= bytes ? S_OK : STG_E_READFAULT;
}

HRESULT SeekTarget(uint64_t current, uint64_t end, LARGE_INTEGER move, DWORD origin, uint64_t* target) {
  uint64_t base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = current; break;
    case STREAM_SEEK_END: base = end; break;
    default: return STG_E_INVALIDFUNCTION;
  }
  int64_t reached;
  // Rejecting a base above INT64_MAX first keeps the cast to signed exact. From an end of 10, a
  // move of -3 reaches 7, while one of -11 gives -1 and is refused.
  if (base > uint64_t(INT64_MAX) || __builtin_add_overflow(int64_t(base), move.QuadPart, &reached) || reached < 0)
    return STG_E_INVALIDFUNCTION;
  *target = uint64_t(reached);
  return S_OK;
}

// Goes field by field, 4 + 2 + 2 + 8 = 16 bytes, so the struct's layout in memory plays no part.
HRESULT WriteGuid(IStream* stream, REFGUID guid) {
  HRESULT hr = WriteValue(stream, guid.Data1);
  if (SUCCEEDED(hr)) hr = WriteValue(stream, guid.Data2);
  if (SUCCEEDED(hr)) hr = WriteValue(stream, guid.Data3);
  if (SUCCEEDED(hr)) hr = WriteBytes(stream, guid.Data4, sizeof guid.Data4);
  return hr;
}

HRESULT ReadGuid(IStream* stream, GUID* guid) {
  if (!guid) return E_POINTER;
  GUID read{};
  HRESULT hr = ReadValue(stream, &read.Data1);
  if (SUCCEEDED(hr)) hr = ReadValue(stream, &read.Data2);
  if (SUCCEEDED(hr)) hr = ReadValue(stream, &read.Data3);
  if (SUCCEEDED(hr)) hr = ReadBytes(stream, read.Data4, sizeof read.Data4);
  if (SUCCEEDED(hr)) *guid = read;
  return hr;
}

HRESULT WriteString(IStream* stream, BSTR text) {
  if (!text) return WriteValue(stream, kNullText);
  // "ab" is written as the count 2 and 4 bytes of units, 8 bytes in all.
  UINT units = SysStringLen(text);
  HRESULT hr = WriteValue(stream, int32_t(units));
  return SUCCEEDED(hr) ? WriteBytes(stream, text, units * sizeof(OLECHAR)) : hr;
}

HRESULT ReadString(IStream* stream, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  int32_t units = 0;
  HRESULT hr = ReadValue(stream, &units);
  if (FAILED(hr) || units == kNullText) return hr;
  if (units < 0) return STG_E_READFAULT;
  // Cannot overflow 32 bits: the largest count, 2147483647, gives 4294967294 bytes.
  ULONG bytes = ULONG(units) * sizeof(OLECHAR);
  if (FAILED(hr = CheckRemaining(stream, bytes))) return hr;
  // Allocates without copying; a count of 0 still gives a non-null BSTR, which keeps empty text
  // apart from null.
  BSTR read = SysAllocStringLen(nullptr, UINT(units));
  if (!read) return E_OUTOFMEMORY;
  if (FAILED(hr = ReadBytes(stream, read, bytes))) {
    SysFreeString(read);
    return hr;
  }
  *text = read;
  return S_OK;
}

HRESULT SaveObject(IUnknown* object, IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  if (!object) {
    HRESULT hr = WriteGuid(stream, CLSID_NULL);
    return SUCCEEDED(hr) ? WriteValue(stream, kNoObject) : hr;
  }
  Persistence persistence(object);
  if (!persistence.Available()) return E_NOINTERFACE;
  CLSID clsid{};
  // Asked before the first write, so an object that cannot name its class leaves the stream
  // untouched.
  HRESULT hr = persistence.GetClassID(&clsid);
  if (SUCCEEDED(hr)) hr = WriteGuid(stream, clsid);
  if (SUCCEEDED(hr)) hr = WriteValue(stream, kObjectFollows);
  if (SUCCEEDED(hr)) hr = persistence.Save(stream, clearDirty);
  return hr;
}

HRESULT LoadObject(void** out, REFIID iid, IStream* stream, IUnknown* outer) {
  return LoadElement(out, iid, stream, outer, nullptr);
}

HRESULT LoadObject(void** out, REFIID iid, IStream* stream, IUnknown* outer, std::span<const CLSID> allowed) {
  return LoadElement(out, iid, stream, outer, &allowed);
}
