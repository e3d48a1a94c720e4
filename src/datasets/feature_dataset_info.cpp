/*
 * Keeps the description of a feature dataset in one Content value that the setters write and the
 * getters hand out. Classes and networks share the same two helpers, one appending to a list and
 * one reading by index. Duplicating makes an empty info and runs CopyFrom on it, which reads the
 * source through its public interface, so any implementation of that interface can serve as the
 * source. CopyFrom works on a scratch Content and moves it in only after every read has succeeded.
 */
#include "datasets/feature_dataset_info.h"

#include <utility>

#include "com/method_bodies.h"
#include "dictionary/answer_out_of_memory.h"
#include "wendle/bstring.h"
#include "wendle/duplicable_helpers.h"
#include "wendle/hand_out.h"

HRESULT FeatureDatasetInfo::Create(IFeatureDatasetInfoSetup** info) noexcept {
  if (!info) return E_POINTER;
  *info = NewComObject<FeatureDatasetInfo>();
  return *info ? S_OK : E_OUTOFMEMORY;
}

// Helpers

void FeatureDatasetInfo::HoldSpatialReference(Content& content, LONG srid, IUnknown* reference) noexcept {
  // Clearing both fields first keeps the pair consistent: the SRID is stored only once the
  // duplicate exists. With srid 7 and a null reference, the content ends with SRID -1 and no
  // reference.
  content.srid = -1;
  content.spatialReference.Release();
  if (reference && SUCCEEDED(DuplicateAs(reference, content.spatialReference.Reset()))) content.srid = srid;
}

HRESULT FeatureDatasetInfo::AddMember(std::vector<Member>& members, LONG id, BSTR name) noexcept {
  if (id < 0 || !name) return E_INVALIDARG;
  // TextOf and push_back can both throw on allocation, and this function is noexcept, so both run
  // inside the wrapper that turns the exception into a result code.
  return AnswerOutOfMemory([&] {
    members.push_back({id, TextOf(name)});
    return S_OK;
  });
}

HRESULT FeatureDatasetInfo::MemberAt(const std::vector<Member>& members, LONG index, LONG* id, BSTR* name) noexcept {
  if (!id || !name) return E_POINTER;
  *id = 0;
  *name = nullptr;
  // The sign test must come before the cast, since a negative index would turn into a huge size_t.
  // With 3 members, indexes 0 to 2 pass and 3 is refused.
  if (index < 0 || size_t(index) >= members.size()) return DISP_E_BADINDEX;
  const HRESULT hr = HandOutText(members[size_t(index)].name, name);
  // The ID is written only after the text was handed out, so a failed copy leaves it at 0.
  if (SUCCEEDED(hr)) *id = members[size_t(index)].id;
  return hr;
}

// Writes straight into `content` as it goes, so a failure can leave it half updated; the caller
// must pass a scratch value, as CopyFrom does.
HRESULT FeatureDatasetInfo::ReadInto(IFeatureDatasetInfo* source, Content& content) {
  LONG srid = -1;
  InterfacePtr<ISpatialReference> reference;
  BString name;
  HRESULT hr = source->DatasetID(&content.datasetId);
  if (SUCCEEDED(hr)) hr = source->SpatialReference(&srid, reference.Reset());
  if (SUCCEEDED(hr)) hr = source->Name(&name);
  if (FAILED(hr)) return hr;
  // A source without a reference answers S_FALSE, which passes the checks above; the null
  // reference then clears the one carried over in `content`.
  HoldSpatialReference(content, srid, reference.Get());
  content.name = TextOf(name);
  // One loop serves both lists through pointers to the interface's count and at methods. The count
  // is read once, and the first failing read ends the loop and becomes the result.
  const auto readMembers = [source](HRESULT (IFeatureDatasetInfo::*count)(LONG*),
                                    HRESULT (IFeatureDatasetInfo::*at)(LONG, LONG*, BSTR*),
                                    std::vector<Member>& members) {
    LONG n = 0;
    HRESULT read = (source->*count)(&n);
    for (LONG i = 0; SUCCEEDED(read) && i < n; ++i) {
      LONG id = 0;
      BString memberName;
      if (SUCCEEDED(read = (source->*at)(i, &id, &memberName))) members.push_back({id, TextOf(memberName)});
    }
    return read;
  };
  // Networks are read only if the classes succeeded. Both lists are appended to, not cleared: an
  // info with 1 class copying from one with 2 ends with 3.
  hr = readMembers(&IFeatureDatasetInfo::ClassCount, &IFeatureDatasetInfo::ClassAt, content.classes);
  return FAILED(hr) ? hr : readMembers(&IFeatureDatasetInfo::NetworkCount, &IFeatureDatasetInfo::NetworkAt,
                                       content.networks);
}

// IFeatureDatasetInfo

HRESULT FeatureDatasetInfo::DatasetID(LONG* id) { return HandOutValue(content_.datasetId, id); }

HRESULT FeatureDatasetInfo::SpatialReference(LONG* srid, ISpatialReference** reference) {
  if (!srid || !reference) return E_POINTER;
  *srid = -1;
  *reference = nullptr;
  // S_FALSE tells "no reference held" from a failure, with the out values already at -1 and null.
  if (!content_.spatialReference) return S_FALSE;
  *reference = content_.spatialReference.Get();
  (*reference)->AddRef();
  *srid = content_.srid;
  return S_OK;
}

HRESULT FeatureDatasetInfo::Name(BSTR* name) { return HandOutText(content_.name, name); }

HRESULT FeatureDatasetInfo::ClassCount(LONG* count) { return HandOutValue(LONG(content_.classes.size()), count); }

HRESULT FeatureDatasetInfo::ClassAt(LONG index, LONG* id, BSTR* name) {
  return MemberAt(content_.classes, index, id, name);
}

HRESULT FeatureDatasetInfo::NetworkCount(LONG* count) { return HandOutValue(LONG(content_.networks.size()), count); }

HRESULT FeatureDatasetInfo::NetworkAt(LONG index, LONG* id, BSTR* name) {
  return MemberAt(content_.networks, index, id, name);
}

// IFeatureDatasetInfoSetup

HRESULT FeatureDatasetInfo::SetDatasetID(LONG id) {
  content_.datasetId = id;
  return S_OK;
}

// The S_FALSE answer marks a null reference, which drops the held one and resets the SRID to -1
// whatever `srid` says.
HRESULT FeatureDatasetInfo::SetSpatialReference(LONG srid, IUnknown* reference) {
  HoldSpatialReference(content_, srid, reference);
  return reference ? S_OK : S_FALSE;
}

HRESULT FeatureDatasetInfo::SetName(BSTR name) {
  return AnswerOutOfMemory([&] {
    content_.name = TextOf(name);
    return S_OK;
  });
}

HRESULT FeatureDatasetInfo::AddClass(LONG id, BSTR name) { return AddMember(content_.classes, id, name); }

HRESULT FeatureDatasetInfo::AddNetwork(LONG id, BSTR name) { return AddMember(content_.networks, id, name); }

// IDuplicable

HRESULT FeatureDatasetInfo::Duplicate(IUnknown** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  InterfacePtr<IDuplicable> made;
  made.Attach(NewComObject<FeatureDatasetInfo>());
  if (!made) return E_OUTOFMEMORY;
  // The new info starts with empty lists, so the appending CopyFrom yields exactly this info's
  // members. On failure `made` releases the new object.
  const HRESULT hr = made->CopyFrom(static_cast<IFeatureDatasetInfo*>(this));
  if (SUCCEEDED(hr)) *copy = made.Detach();
  return hr;
}

HRESULT FeatureDatasetInfo::CopyFrom(IUnknown* source) {
  if (!source) return E_POINTER;
  InterfacePtr<IFeatureDatasetInfo> read;
  if (FAILED(read.QueryFrom(source)) || !read) return E_NOINTERFACE;
  // Without this exit, copying from itself would append the lists to themselves, turning 2 classes
  // into 4.
  if (SameObject(source, static_cast<IFeatureDatasetInfo*>(this))) return S_OK;
  return AnswerOutOfMemory([&] {
    Content updated = content_;  // written in full before it replaces the held values
    const HRESULT hr = ReadInto(read.Get(), updated);
    if (SUCCEEDED(hr)) content_ = std::move(updated);
    return hr;
  });
}

HRESULT FeatureDatasetInfo::ContentEquals(IUnknown* other, VARIANT_BOOL* equal) {
  return ReturnNotImplemented(other, equal);
}

HRESULT FeatureDatasetInfo::SameInstance(IUnknown* other, VARIANT_BOOL* same) {
  if (!other) return E_POINTER;
  return SameInstanceAnswer(this, other, same);
}
