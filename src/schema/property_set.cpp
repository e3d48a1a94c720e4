/*
 * Keeps named VARIANT values in an array of heap entries that the set owns, and stores them in a
 * stream as a version, a count and then each name with its typed value. Lookups by name go through
 * one linear, case-insensitive search, which is also how setting a property decides between
 * replacing and adding. The value writers and readers mirror each other, so a type added to one
 * side needs the same bytes on the other. The clone helper builds on that persistence: it copies
 * and compares objects by saving them to memory streams, so it sees only what Save writes.
 * Allocation failures inside the set's operations are turned into error codes before they reach a
 * caller.
 */
#include "schema/property_set.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "com/typed_array.h"
#include "ole/bstr.h"
#include "ole/dispatch.h"
#include "ole/safearray.h"
#include "wendle/hand_out.h"
#include "com/out_of_memory_guard.h"
#include "schema/persisted_classes.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"

namespace {

// Save writes this number first and Load refuses a higher one, so it has to rise when the layout
// changes in a way that this reader cannot follow.
constexpr int16_t kPropertySetVersion = 1;
// The least a stored property takes: the count of its name and its VARTYPE.
constexpr ULONGLONG kSmallestStoredProperty = sizeof(int32_t) + sizeof(VARTYPE);

// Bytes of one value of a fixed-size type that the layout stores raw; 0 for any other type.
ULONG FixedValueSize(VARTYPE vt) noexcept {
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    default: return 0;
  }
}

// A scalar's value area: every member of the VARIANT value union starts there.
const void* ValueArea(const VARIANT& value) noexcept { return &value.llVal; }
void* ValueArea(VARIANT& value) noexcept { return &value.llVal; }

// --- Writing values ---

// An array value: its element count, then its elements. Arrays of more than one dimension, and
// element types the layout lacks, give E_INVALIDARG.
HRESULT WriteArray(IStream* stream, const VARIANT& value) {
  // The mask strips VT_ARRAY and leaves the element type, for example VT_ARRAY|VT_I4 gives VT_I4
  // with a size of 4.
  const VARTYPE elementType = VARTYPE(value.vt & VT_TYPEMASK);
  const ULONG size = FixedValueSize(elementType);
  if ((elementType != VT_BSTR && size == 0) || (value.parray && value.parray->cDims > 1)) return E_INVALIDARG;
  TypedArray array(value);
  const int32_t count = array.Count();
  // Only the count and the elements are stored, not the lower bound; ReadArray rebuilds the array
  // from bound 0. Three VT_I4 elements take 4 + 12 bytes, after the 2 bytes of VARTYPE that
  // WriteVariant wrote.
  HRESULT hr = WriteValue<int32_t>(stream, count);
  if (FAILED(hr) || count == 0) return hr;
  void* data = array.Data();
  if (!data) return E_FAIL;
  if (elementType != VT_BSTR) {
    hr = WriteBytes(stream, data, ULONG(count) * size);
  } else {
    const BSTR* texts = static_cast<const BSTR*>(data);
    for (int32_t i = 0; i < count && SUCCEEDED(hr); ++i) hr = WriteString(stream, texts[i]);
  }
  // Every path that obtained the data pointer comes through here, also after a failed write, so
  // the array does not stay locked.
  array.Unaccess();
  return hr;
}

// The value's VARTYPE, then its data. A type the layout lacks fails after the type was written.
HRESULT WriteVariant(IStream* stream, const VARIANT& value) {
  HRESULT hr = WriteValue<uint16_t>(stream, value.vt);
  if (FAILED(hr)) return hr;
  // Arrays must be told apart before the scalar sizes are tried, because the VT_ARRAY bit makes
  // the type match none of the cases below.
  if (value.vt & VT_ARRAY) return WriteArray(stream, value);
  if (const ULONG size = FixedValueSize(value.vt)) return WriteBytes(stream, ValueArea(value), size);
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: return S_OK;
    case VT_BSTR: return TextOf(value.bstrVal).Write(stream);
    case VT_UNKNOWN:
    case VT_DISPATCH: return SaveObject(value.punkVal, stream, TRUE);
    default: return E_FAIL;
  }
}

// --- Reading values ---

// The element count of an array value, checked against what the stream holds.
HRESULT ReadArrayCount(IStream* stream, ULONG smallestElement, LONG* count) {
  HRESULT hr = ReadValue<int32_t>(stream, count);
  if (FAILED(hr)) return hr;
  if (*count < 0) return STG_E_READFAULT;
  // The product is formed in 64 bits and checked before any array is created, so a damaged count
  // cannot cause a huge allocation. A count of 1,000,000 VT_R8 values, for instance, needs
  // 8,000,000 bytes still in the stream.
  return CheckRemaining(stream, ULONGLONG(*count) * smallestElement);
}

HRESULT ReadArray(IStream* stream, VARTYPE elementType, Variant* value) {
  const ULONG size = FixedValueSize(elementType);
  if (elementType != VT_BSTR && size == 0) return E_INVALIDARG;
  LONG count = 0;
  // A text has no fixed size, so the bound uses the 4 bytes of its count, the least that even an
  // empty text takes.
  HRESULT hr = ReadArrayCount(stream, elementType == VT_BSTR ? sizeof(int32_t) : size, &count);
  if (FAILED(hr)) return hr;
  SAFEARRAY* created = SafeArrayCreateVector(elementType, 0, ULONG(count));
  if (!created) return E_FAIL;
  VARIANT read;
  VariantInit(&read);
  read.vt = VARTYPE(VT_ARRAY | elementType);
  read.parray = created;
  value->Attach(read);  // the value owns the array from here, also when a read below fails
  // An empty array is complete once it is created; WriteArray likewise stops after the count.
  if (count == 0) return S_OK;
  TypedArray array(*value);
  void* data = array.Data();
  if (!data) return E_FAIL;
  if (elementType != VT_BSTR) {
    hr = ReadBytes(stream, data, ULONG(count) * size);
  } else {
    BSTR* texts = static_cast<BSTR*>(data);
    // A failed read stops the loop; the elements not reached are still the null BSTRs of a new
    // array, which can be freed with it.
    for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) hr = ReadString(stream, &texts[i]);
  }
  array.Unaccess();
  return hr;
}

HRESULT ReadObject(IStream* stream, VARTYPE vt, Variant* value) {
  void* object = nullptr;
  // The pointer is stored in pdispVal for VT_DISPATCH, so the object must be asked for IDispatch
  // itself and not merely for IUnknown.
  const IID& iid = vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
  // The class list limits what a stream can have created here. It includes CLSID_PropertySet, so a
  // set may hold further sets, which are loaded through this same path.
  HRESULT hr = LoadObject(&object, iid, stream, nullptr, PropertyValueClasses());
  if (FAILED(hr)) return hr;
  VARIANT read;
  VariantInit(&read);
  read.vt = vt;
  if (vt == VT_DISPATCH)
    read.pdispVal = static_cast<IDispatch*>(object);
  else
    read.punkVal = static_cast<IUnknown*>(object);
  // The reference that LoadObject returned passes to *value, so there is no Release here.
  value->Attach(read);
  return S_OK;
}

// One value in the layout's form. *value is whatever was read before a failure.
HRESULT ReadVariant(IStream* stream, Variant* value) {
  uint16_t vt = VT_EMPTY;
  HRESULT hr = ReadValue(stream, &vt);
  if (FAILED(hr)) return hr;
  // Only VT_ARRAY is removed, so any other flag stays in the element type, and ReadArray refuses
  // it as a type without a size.
  if (vt & VT_ARRAY) return ReadArray(stream, VARTYPE(vt & ~VT_ARRAY), value);
  if (const ULONG size = FixedValueSize(vt)) {
    VARIANT read;
    VariantInit(&read);
    read.vt = vt;
    // The bytes land in a local VARIANT and are attached only when the read succeeded, so a short
    // stream leaves *value as it was.
    if (FAILED(hr = ReadBytes(stream, ValueArea(read), size))) return hr;
    value->Attach(read);
    return S_OK;
  }
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: {
      VARIANT read;
      VariantInit(&read);
      read.vt = vt;
      value->Attach(read);
      return S_OK;
    }
    case VT_BSTR: {
      String text;
      if (FAILED(hr = text.Read(stream))) return hr;
      *value = Variant(text.View());
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: return ReadObject(stream, vt, value);
    default: return E_FAIL;
  }
}

// --- Comparing values ---

bool TextsEqual(BSTR a, BSTR b, bool ignoreCase) {
  // SysStringLen gives 0 for a null BSTR, so null and empty texts are equal. Taking the stored
  // length also brings characters after an embedded null into the comparison.
  const std::u16string_view left(a ? a : u"", SysStringLen(a));
  const std::u16string_view right(b ? b : u"", SysStringLen(b));
  return ignoreCase ? CompareNoCase(left, right) == 0 : left == right;
}

// Whether two arrays of one element type hold equal elements over their first dimension (texts
// always compared exactly).
HRESULT ArraysMatch(const VARIANT& a, const VARIANT& b, bool* same) {
  // ValuesMatch has already found both types equal, so the element type of `a` serves for both
  // arrays.
  const VARTYPE elementType = VARTYPE(a.vt & VT_TYPEMASK);
  const ULONG size = FixedValueSize(elementType);
  if (elementType != VT_BSTR && size == 0) return E_INVALIDARG;
  TypedArray left(a), right(b);
  const int32_t count = left.Count();
  *same = count == right.Count();
  if (!*same || count == 0) return S_OK;
  void* leftData = left.Data();
  void* rightData = right.Data();
  HRESULT hr = leftData && rightData ? S_OK : E_FAIL;
  // Fixed-size elements are compared by their bytes. In an array 0.0 and -0.0 therefore differ,
  // while the scalar comparison in ValuesMatch finds them equal.
  if (SUCCEEDED(hr) && elementType != VT_BSTR) {
    *same = std::memcmp(leftData, rightData, size_t(count) * size) == 0;
  } else if (SUCCEEDED(hr)) {
    const BSTR* leftTexts = static_cast<const BSTR*>(leftData);
    const BSTR* rightTexts = static_cast<const BSTR*>(rightData);
    for (int32_t i = 0; i < count && *same; ++i) *same = TextsEqual(leftTexts[i], rightTexts[i], false);
  }
  // Each side is unlocked only if its own data was obtained, since one may have succeeded where
  // the other failed.
  if (leftData) left.Unaccess();
  if (rightData) right.Unaccess();
  return hr;
}

// Whether two values are equal: the same type and the same value. S_OK with *same; E_INVALIDARG
// for a type that cannot be compared; E_FAIL when array data cannot be had.
HRESULT ValuesMatch(const VARIANT& a, const VARIANT& b, bool ignoreCase, bool* same) {
  *same = false;
  // Nothing is converted: a VT_I2 of 5 and a VT_I4 of 5 are unequal, and the answer is still S_OK.
  if (a.vt != b.vt) return S_OK;
  if (a.vt & VT_ARRAY) return ArraysMatch(a, b, same);
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: *same = true; return S_OK;
    case VT_UI1: *same = a.bVal == b.bVal; return S_OK;
    case VT_I2:
    case VT_BOOL: *same = a.iVal == b.iVal; return S_OK;
    case VT_I4:
    case VT_ERROR: *same = a.lVal == b.lVal; return S_OK;
    case VT_R4: *same = a.fltVal == b.fltVal; return S_OK;
    case VT_R8:
    case VT_DATE: *same = a.dblVal == b.dblVal; return S_OK;
    case VT_CY: *same = a.llVal == b.llVal; return S_OK;
    case VT_UNKNOWN:
    // Objects match only when the two pointers are the same; their contents are not looked at.
    case VT_DISPATCH: *same = a.punkVal == b.punkVal; return S_OK;
    case VT_BSTR: *same = TextsEqual(a.bstrVal, b.bstrVal, ignoreCase); return S_OK;
    default: return E_INVALIDARG;
  }
}

// --- Building arrays for the caller ---

// A new VT_ARRAY|elementType VARIANT of `count` elements from lower bound 0, each filled by
// `fill(index, element)`, which answers an HRESULT. E_OUTOFMEMORY or fill's failure, with *out VT_EMPTY.
template <class Fill>
HRESULT NewArrayVariant(VARTYPE elementType, int32_t count, VARIANT* out, Fill&& fill) {
  // VariantInit overwrites without freeing, so *out must not own anything when it comes in.
  VariantInit(out);
  SAFEARRAY* created = SafeArrayCreateVector(elementType, 0, ULONG(count));
  if (!created) return E_OUTOFMEMORY;
  out->vt = VARTYPE(VT_ARRAY | elementType);
  out->parray = created;
  HRESULT hr = S_OK;
  {
    // The inner block ends the array access before the VariantClear below, because a SAFEARRAY
    // that is still locked cannot be destroyed.
    TypedArray array(*out);
    char* data = static_cast<char*>(array.Data());
    if (!data) hr = E_OUTOFMEMORY;
    // The element's address comes from the array's own element size, so one loop serves BSTR and
    // VARIANT elements; with 8-byte BSTR pointers, element 2 starts at byte 16.
    for (int32_t i = 0; i < count && SUCCEEDED(hr); ++i) hr = fill(i, data + size_t(i) * SafeArrayGetElemsize(created));
    if (data) array.Unaccess();
  }
  if (FAILED(hr)) VariantClear(out);
  return hr;
}

HRESULT CopyInto(const VARIANT& value, void* element) {
  // VariantCopy clears its destination first, so the element must already be a valid VARIANT;
  // those of a new array are VT_EMPTY.
  return VariantCopy(static_cast<VARIANT*>(element), &value);
}

// The clone streams of StreamCloneHelper.
HRESULT NewMemoryStream(InterfacePtr<IStream>* stream) {
  stream->Attach(CreateMemoryStream());
  return *stream ? S_OK : E_OUTOFMEMORY;
}

HRESULT SeekTo(IStream* stream, int64_t position) {
  return stream->Seek(LARGE_INTEGER{position}, STREAM_SEEK_SET, nullptr);
}

// The object saved into a new memory stream, left at the start.
HRESULT SaveToMemory(IUnknown* object, InterfacePtr<IStream>* stream) {
  HRESULT hr = NewMemoryStream(stream);
  if (SUCCEEDED(hr)) hr = SaveObject(object, stream->Get(), FALSE);
  // Saving leaves the position at the end, so without this step a following load would find
  // nothing to read.
  if (SUCCEEDED(hr)) hr = SeekTo(stream->Get(), 0);
  return hr;
}

// The bytes of a memory stream.
HRESULT StreamBytes(IStream* stream, const void** bytes, uint32_t* size) {
  InterfacePtr<IMemoryBlobStream> blob;
  HRESULT hr = blob.QueryFrom(stream);
  void* block = nullptr;
  if (SUCCEEDED(hr)) hr = blob->GetBuffer(&block, size);
  *bytes = block;
  return hr;
}

}  // namespace

// ---------------------------------------------------------------- StreamCloneHelper

HRESULT StreamCloneHelper::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT StreamCloneHelper::GetSizeMax(ULARGE_INTEGER*) { return S_OK; }

// Copies by saving this object to memory and loading a new one from it, so state that Save does
// not write is missing from the copy. The allow-list holds only this object's own class ID, the
// one class the stream can rightly name.
HRESULT StreamCloneHelper::Duplicate(IUnknown** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  CLSID own = CLSID_NULL;
  HRESULT hr = GetClassID(&own);
  InterfacePtr<IStream> stream;
  // The cast picks one of the object's interfaces, which gives an unambiguous IUnknown to save.
  if (SUCCEEDED(hr)) hr = SaveToMemory(static_cast<IPersistStream*>(this), &stream);
  if (FAILED(hr)) return hr;
  return LoadObject(reinterpret_cast<void**>(copy), IID_IDuplicable, stream.Get(), nullptr, std::span(&own, 1));
}

HRESULT StreamCloneHelper::CopyFrom(IUnknown* other) {
  if (!other) return E_INVALIDARG;
  CLSID own = CLSID_NULL;
  HRESULT hr = GetClassID(&own);
  if (FAILED(hr)) return hr;
  InterfacePtr<IPersist> persist;
  CLSID theirs = CLSID_NULL;
  // Load understands only its own class's layout, so an object of another class, or one that
  // cannot tell its class, is refused before anything here changes.
  if (FAILED(persist.QueryFrom(other)) || FAILED(persist->GetClassID(&theirs)) || theirs != own) return E_FAIL;
  InterfacePtr<IStream> stream;
  if (FAILED(hr = SaveToMemory(other, &stream))) return hr;
  // The object element starts with the class ID and one int32; this object's own data follows.
  if (FAILED(hr = SeekTo(stream.Get(), sizeof(GUID) + sizeof(int32_t)))) return hr;
  // The data is read straight into this object, so what a failure leaves behind depends on the
  // class's Load. PropertySet::Load keeps the old contents, and since it clears the dirty flag
  // when it succeeds, the flag is set afterwards.
  if (FAILED(hr = Load(stream.Get()))) return hr;
  SetDirty(true);  // changed, and not yet saved
  return S_OK;
}

// Compares the saved bytes, so order counts: property sets holding A, B and B, A differ here
// although PropertiesEqual finds them equal. An object that cannot be saved or read back counts as
// unequal, with S_OK.
HRESULT StreamCloneHelper::ContentEquals(IUnknown* other, VARIANT_BOOL* equal) {
  if (!equal) return E_INVALIDARG;
  *equal = VARIANT_FALSE;
  if (!other) return S_OK;
  InterfacePtr<IStream> mine, theirs;
  if (FAILED(SaveToMemory(static_cast<IPersistStream*>(this), &mine)) || FAILED(SaveToMemory(other, &theirs)))
    return S_OK;
  const void *myBytes = nullptr, *theirBytes = nullptr;
  uint32_t mySize = 0, theirSize = 0;
  if (FAILED(StreamBytes(mine.Get(), &myBytes, &mySize)) || FAILED(StreamBytes(theirs.Get(), &theirBytes, &theirSize)))
    return S_OK;
  // The test for size 0 keeps memcmp away from block pointers that may be null for empty streams.
  if (mySize == theirSize && (mySize == 0 || std::memcmp(myBytes, theirBytes, mySize) == 0)) *equal = VARIANT_TRUE;
  return S_OK;
}

HRESULT StreamCloneHelper::SameInstance(IUnknown* other, VARIANT_BOOL* same) {
  if (!other || !same) return E_INVALIDARG;
  // Compares COM identity, so two different interface pointers to one object still count as the
  // same. The result is given twice, in *same and as S_OK or S_FALSE.
  const bool identical = UnknownRef(static_cast<IPersistStream*>(this)).EqualIdentity(other);
  *same = identical ? VARIANT_TRUE : VARIANT_FALSE;
  return identical ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------- PropertySet

struct PropertySet::Entry {
  String name;  // spelled as first given
  Variant value;
};

ComObjectBase* CreatePropertySet(IUnknown* outer) {
  try {
    return new PropertySet(outer);
  } catch (const std::bad_alloc&) {
  } catch (char*) {  // the entry array could not be allocated
  }
  return nullptr;
}

PropertySet::PropertySet(IUnknown* outer) : ComObjectOn(outer) {}

PropertySet::~PropertySet() { DestroyEntries(); }

// The array holds plain pointers, so the entries have to be deleted before Reset forgets them.
void PropertySet::DestroyEntries() noexcept {
  for (Entry* entry : entries_) delete entry;
  entries_.Reset();
}

// Returns the entry's index or -1. A null name is looked up as the empty name. The index holds
// only until the next change, as RemoveProperty moves entries.
int32_t PropertySet::Find(BSTR name) const noexcept {
  const std::u16string_view wanted(name ? name : u"", SysStringLen(name));
  for (int32_t i = 0; i < entries_.count; ++i)
    if (CompareNoCase(entries_[i]->name.View(), wanted) == 0) return i;
  return -1;
}

HRESULT PropertySet::PropertyCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = entries_.count;
  return S_OK;
}

HRESULT PropertySet::GetProperty(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  const int32_t at = Find(name);
  if (at < 0) return E_FAIL;
  // The caller receives its own copy and must clear it; later changes to the set do not affect it.
  return VariantCopy(value, &entries_[at]->value);
}

HRESULT PropertySet::GetProperties(VARIANT names, VARIANT* values) {
  if (!values) return E_POINTER;
  // The type is checked before *values is touched, so after E_INVALIDARG the caller's VARIANT is
  // unchanged.
  if (FAILED(TypedArray::CheckType(names, VT_BSTR))) return E_INVALIDARG;
  VariantInit(values);
  return GuardOutOfMemory(IID_IPropertyCollection, [&]() -> HRESULT {
    TypedArray array(names);
    const int32_t count = array.Count();
    if (count == 0) return S_OK;
    // All names are resolved before any value is copied, so one unknown name fails the whole call
    // with *values left VT_EMPTY. The pointers are borrowed from the set, which nothing changes
    // until the copies are made. Results follow the order of `names`, and a name given twice
    // yields its value twice.
    std::vector<const Entry*> found(static_cast<size_t>(count));
    const BSTR* wanted = static_cast<const BSTR*>(array.Data());
    for (int32_t i = 0; i < count; ++i) {
      const int32_t at = Find(wanted[i]);
      if (at < 0) {
        array.Unaccess();
        return ReportError(kPropertyNotFound, &IID_IPropertyCollection, nullptr);
      }
      found[size_t(i)] = entries_[at];
    }
    array.Unaccess();
    return NewArrayVariant(VT_VARIANT, count, values,
                           [&](int32_t i, void* element) { return CopyInto(found[size_t(i)]->value, element); });
  });
}

HRESULT PropertySet::GetAllProperties(VARIANT* names, VARIANT* values) {
  if (!names || !values) return E_POINTER;
  // Set to empty at once, so that a failure while building the names leaves a VARIANT the caller
  // can clear.
  VariantInit(values);
  HRESULT hr = NewArrayVariant(VT_BSTR, entries_.count, names, [&](int32_t i, void* element) {
    return HandOutText(entries_[i]->name, static_cast<BSTR*>(element));
  });
  if (SUCCEEDED(hr)) {
    hr = NewArrayVariant(VT_VARIANT, entries_.count, values,
                         [&](int32_t i, void* element) { return CopyInto(entries_[i]->value, element); });
    // The two arrays belong together by index, so the names are taken back when the values fail.
    if (FAILED(hr)) VariantClear(names);
  }
  return hr;
}

HRESULT PropertySet::SetProperty(BSTR name, VARIANT value) {
  return GuardOutOfMemory(IID_IPropertyCollection, [&]() -> HRESULT {
    Variant copy;
    // VariantCopyInd follows VT_BYREF, so the set stores the value itself and no pointer into the
    // caller's memory. Copying before the lookup means that a failed copy changes nothing.
    HRESULT hr = VariantCopyInd(&copy, &value);
    if (FAILED(hr)) return hr;
    const int32_t at = Find(name);
    if (at >= 0) {
      // Only the value is replaced and the first spelling of the name stays: setting "Server" and
      // then "SERVER" leaves one entry, called "Server".
      entries_[at]->value = std::move(copy);
    } else {
      // The unique_ptr owns the entry until Add has succeeded, so it is freed if the array cannot
      // grow.
      auto entry = std::make_unique<Entry>(Entry{TextOf(name), std::move(copy)});
      entries_.Add(entry.get());
      entry.release();  // the array owns it now
    }
    SetDirty(true);
    return S_OK;
  });
}

HRESULT PropertySet::SetProperties(VARIANT names, VARIANT values) {
  if (FAILED(TypedArray::CheckType(names, VT_BSTR)) || FAILED(TypedArray::CheckType(values, VT_VARIANT)))
    return E_INVALIDARG;
  TypedArray nameArray(names), valueArray(values);
  const int32_t count = nameArray.Count();
  if (count == 0) return S_OK;
  if (valueArray.Count() != count) return E_INVALIDARG;
  const BSTR* texts = static_cast<const BSTR*>(nameArray.Data());
  const VARIANT* items = static_cast<const VARIANT*>(valueArray.Data());
  HRESULT hr = S_OK;
  // Stops at the first failure, and properties set before it stay set. For a name given twice the
  // later value wins. SetProperty lets no exception out, so both arrays are always unlocked below.
  for (int32_t i = 0; i < count && SUCCEEDED(hr); ++i) hr = SetProperty(texts[i], items[i]);
  nameArray.Unaccess();
  valueArray.Unaccess();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT PropertySet::PropertiesEqual(IPropertyCollection* other, VARIANT_BOOL* equal) {
  return CompareWith(other, false, equal);
}

HRESULT PropertySet::PropertiesEqualNoCase(IPropertyCollection* other, VARIANT_BOOL* equal) {
  return CompareWith(other, true, equal);
}

// With equal counts and names that are unique in each set, finding every own entry in `other` is
// enough, whatever the order: {A=1, B=2} equals {B=2, A=1}. ignoreCase applies to text values; how
// names are matched is up to the other set's GetProperty.
HRESULT PropertySet::CompareWith(IPropertyCollection* other, bool ignoreCase, VARIANT_BOOL* equal) {
  if (!other || !equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  LONG otherCount = 0;
  HRESULT hr = other->PropertyCount(&otherCount);
  if (FAILED(hr)) return hr;
  if (otherCount != entries_.count) return S_OK;
  return GuardOutOfMemory(IID_IPropertyCollection, [&]() -> HRESULT {
    for (const Entry* entry : entries_) {
      const BString name(entry->name);
      Variant theirs;
      // A name that `other` cannot supply ends the comparison with the failure of its GetProperty,
      // and *equal stays VARIANT_FALSE.
      if (FAILED(hr = other->GetProperty(name, &theirs))) return hr;
      bool same = false;
      if (FAILED(hr = ValuesMatch(entry->value, theirs, ignoreCase, &same))) return hr;
      if (!same) return S_OK;
    }
    *equal = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT PropertySet::RemoveProperty(BSTR name) {
  const int32_t at = Find(name);
  if (at < 0) return S_FALSE;
  delete entries_[at];
  // The last entry fills the gap, so nothing else moves but the order changes: removing B from A,
  // B, C, D leaves A, D, C. When the removed entry is itself the last, the slot is assigned to
  // itself and then dropped.
  entries_[at] = entries_[entries_.count - 1];
  entries_.RemoveAt(1, -1);  // the last slot, now moved; shrinks when much room is free
  SetDirty(true);
  return S_OK;
}

HRESULT PropertySet::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_PropertySet;
  return S_OK;
}

HRESULT PropertySet::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  HRESULT hr = WriteValue(stream, kPropertySetVersion);
  // The count lets Load know how many name and value pairs follow; an empty set takes 2 + 4 = 6
  // bytes.
  if (SUCCEEDED(hr)) hr = WriteValue<int32_t>(stream, entries_.count);
  for (int32_t i = 0; i < entries_.count && SUCCEEDED(hr); ++i) {
    hr = entries_[i]->name.Write(stream);
    if (SUCCEEDED(hr)) hr = WriteVariant(stream, entries_[i]->value);
  }
  if (FAILED(hr)) return hr;
  // Reached only when everything was written, so a failed save leaves the set marked as changed.
  if (clearDirty) SetDirty(false);
  return S_OK;
}

HRESULT PropertySet::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  int16_t version = 0;
  HRESULT hr = ReadValue(stream, &version);
  if (FAILED(hr)) return hr;
  if (version > kPropertySetVersion) return E_FAIL;
  return GuardOutOfMemory(IID_IPersistStream, [&]() -> HRESULT {
    int32_t count = 0;
    if (FAILED(hr = ReadValue(stream, &count))) return hr;
    if (count < 0) return STG_E_READFAULT;
    // Bounds the reserve below by what the stream can hold: at 6 bytes or more each, 1000
    // properties need at least 6000 bytes.
    if (FAILED(hr = CheckRemaining(stream, ULONGLONG(count) * kSmallestStoredProperty))) return hr;
    std::vector<std::unique_ptr<Entry>> loaded;
    loaded.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      auto entry = std::make_unique<Entry>();
      if (FAILED(hr = entry->name.Read(stream)) || FAILED(hr = ReadVariant(stream, &entry->value))) return hr;
      loaded.push_back(std::move(entry));
    }
    // Swap the loaded entries in only now, so that a failure above leaves the set as it was.
    std::vector<Entry*> fresh;
    fresh.reserve(loaded.size());
    for (auto& entry : loaded) fresh.push_back(entry.get());
    std::vector<Entry*> old(entries_.begin(), entries_.end());
    // The vectors were filled beforehand because they can throw. If Assign throws, `loaded` still
    // owns the new entries and frees them; after it nothing allocates, so ownership can change
    // hands and the old entries can go.
    entries_.Assign(fresh.data(), int32_t(fresh.size()), false);
    for (auto& entry : loaded) entry.release();  // the array owns them now
    for (Entry* entry : old) delete entry;
    SetDirty(false);
    return S_OK;
  });
}
