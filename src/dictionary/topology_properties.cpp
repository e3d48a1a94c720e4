/*
 * Converts a topology's settings between separate values and one in-memory blob, with a
 * PropertySet as the go-between. Writing fills a new set, saves it into a memory stream and
 * rewinds that; reading checks that the value holds such a stream, rewinds it, loads a new set
 * from it and takes the entries out by name. Both directions use the same entry name constants, so
 * a name changed there no longer matches blobs already stored. The set lives only for the duration
 * of the call.
 */
#include "dictionary/topology_properties.h"

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_constants.h"
#include "ole/bstr.h"
#include "schema/property_set.h"
#include "wendle/bstring.h"
#include "wendle/persistence.h"
#include "wendle/variant.h"

namespace {

// A new, empty PropertySet of the library's own class (the one whose Load keeps to the allow-list);
// null when memory runs out.
PropertySet* NewPropertySet(InterfacePtr<IPropertyCollection>* held) {
  PropertySet* made = NewComObject<PropertySet>(nullptr);
  // `held` takes over the reference, so the raw pointer returned is usable only as long as `held`
  // keeps the set.
  if (made) held->Attach(static_cast<IPropertyCollection*>(made));
  return made;
}

// The stream of the MemoryBlobStream that `value` holds; empty when it holds none.
InterfacePtr<IStream> BlobStreamOf(const VARIANT* value) {
  // The type is tested before punkVal is read, because that union member is a pointer only for
  // these two types.
  if (!value || (value->vt != VT_UNKNOWN && value->vt != VT_DISPATCH) || !value->punkVal) return {};
  // This query serves only as a test: an object that offers IStream but is no memory blob is
  // refused.
  if (!InterfacePtr<IMemoryBlobStream>::ConstructQuery(value->punkVal)) return {};
  return InterfacePtr<IStream>::ConstructQuery(value->punkVal);
}

// The entry `name` converted to `vt` in *value: S_OK; E_FAIL for a missing entry; the failure of
// the conversion.
HRESULT ReadRequired(IPropertyCollection* set, BSTR name, VARTYPE vt, Variant* value) {
  Variant stored;
  HRESULT hr = set->GetProperty(name, &stored);
  if (FAILED(hr)) return hr;
  // Converting accepts an entry stored in another numeric type: a 32-bit 5 asked for as VT_R8
  // comes out as 5.0.
  return VariantChangeType(value, &stored, 0, vt);
}

// The polygon that the "Trusted area" entry holds; empty when the entry is missing, empty, no
// object or not a polygon.
InterfacePtr<IPolygonShape> TrustedAreaOf(IPropertyCollection* set) {
  Variant stored;
  if (FAILED(set->GetProperty(kTrustedAreaProperty, &stored)) || stored.vt == VT_EMPTY) return {};
  Variant object;
  // The conversion brings both object types to one pointer member; a text entry fails it and
  // counts as no area.
  if (FAILED(VariantChangeType(&object, &stored, 0, VT_UNKNOWN))) return {};
  return InterfacePtr<IPolygonShape>::ConstructQuery(object.punkVal);
}

// Sets the entry `name` to `value`; the set's answer.
HRESULT SetEntry(IPropertyCollection* set, BSTR name, const Variant& value) { return set->SetProperty(name, value); }

}  // namespace

HRESULT ReadTopologyProperties(const VARIANT* properties, IPolygonShape** trustedArea, VARIANT_BOOL* nothingTrusted,
                               double* clusterTolerance, LONG* maxErrorCount, BSTR* keyword) {
  if (!trustedArea) return E_POINTER;
  *trustedArea = nullptr;
  InterfacePtr<IStream> stream = BlobStreamOf(properties);
  if (!stream) return S_OK;

  InterfacePtr<IPropertyCollection> set;
  // `loader` and `set` are the same object: the first gives Load, the second the entries by name.
  PropertySet* loader = NewPropertySet(&set);
  if (!loader) return E_OUTOFMEMORY;
  // The stream keeps the position its last user left, and Load reads from the current position.
  HRESULT hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr) || FAILED(hr = loader->Load(stream.Get()))) return hr;

  Variant value;
  // The required entries are read even when the caller passes null for their outputs, so a blob
  // lacking one fails alike for every caller.
  if (FAILED(hr = ReadRequired(set.Get(), kClusterToleranceProperty, VT_R8, &value))) return hr;
  if (clusterTolerance) *clusterTolerance = value.dblVal;
  if (FAILED(hr = ReadRequired(set.Get(), kMaxErrorCountProperty, VT_I4, &value))) return hr;
  if (maxErrorCount) *maxErrorCount = value.lVal;
  if (FAILED(hr = ReadRequired(set.Get(), kNothingTrustedProperty, VT_BOOL, &value))) return hr;
  if (nothingTrusted) *nothingTrusted = value.boolVal;

  BString keywordText;
  Variant stored;
  if (keyword && SUCCEEDED(set->GetProperty(kConfigurationKeywordProperty, &stored)) && stored.vt == VT_BSTR &&
      SysStringLen(stored.bstrVal)) {
    // The keyword is copied before either pointer output is handed over, so running out of memory
    // leaves nothing for the caller to release. The explicit length keeps null characters inside
    // the text.
    keywordText.Attach(SysAllocStringLen(stored.bstrVal, SysStringLen(stored.bstrVal)));
    if (!keywordText) return E_OUTOFMEMORY;
  }
  *trustedArea = TrustedAreaOf(set.Get()).Detach();
  if (keywordText) *keyword = keywordText.Detach();
  return S_OK;
}

HRESULT WriteTopologyProperties(IUnknown* trustedArea, double clusterTolerance, LONG maxErrorCount,
                                VARIANT_BOOL nothingTrusted, const OLECHAR* keyword, IMemoryBlobStream** blob) {
  if (!blob) return E_POINTER;
  *blob = nullptr;
  InterfacePtr<IPropertyCollection> set;
  PropertySet* saver = NewPropertySet(&set);
  if (!saver) return E_OUTOFMEMORY;

  HRESULT hr;
  // The argument types decide what is stored: the cast gives a 32-bit integer, and the comparison
  // turns a flag such as 1 into a true boolean.
  if (FAILED(hr = SetEntry(set.Get(), kClusterToleranceProperty, clusterTolerance)) ||
      FAILED(hr = SetEntry(set.Get(), kMaxErrorCountProperty, int32_t(maxErrorCount))) ||
      FAILED(hr = SetEntry(set.Get(), kNothingTrustedProperty, nothingTrusted != VARIANT_FALSE)) ||
      (trustedArea && FAILED(hr = SetEntry(set.Get(), kTrustedAreaProperty, trustedArea))))
    return hr;
  // Building the text value can run out of memory, hence the wrapper, which answers that as a
  // result code.
  hr = AnswerOutOfMemory([&] { return set->SetProperty(kConfigurationKeywordProperty, Variant(keyword)); });
  if (FAILED(hr)) return hr;

  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  if (!stream) return E_OUTOFMEMORY;
  // Saving leaves the position behind the last byte; the rewind lets the receiver read the blob
  // from its start.
  if (FAILED(hr = saver->Save(stream.Get(), TRUE)) ||
      FAILED(hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr)))
    return hr;
  // The query gives the caller a reference of its own; the local one ends with `stream`.
  return stream->QueryInterface(IID_IMemoryBlobStream, reinterpret_cast<void**>(blob));
}
