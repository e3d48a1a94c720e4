// ReplicaDescription's persisted form. All integers little-endian, booleans int16 (-1 TRUE):
//
//   int16 version (5 written)  int32 geometry relation  int32 kind code  [v5+] int16 option 1
//   object filter geometry (or the null element)
//   int16 n, then n name objects (the input names; 0 without them)
//   int32 m, then m entry records (the entries not excluded, in order)
//   [v5+] int32 k, then k objects (the object list)
//
// Entry record: name object, int32 row-filter mode, [v5+] int16 dataset flag, int32 dataset ID;
// when the mode is 2: int16 row flag, int16 use-where (FALSE for an empty clause), the clause (a
// String) when use-where is TRUE, int16 use-selection (FALSE without selected IDs) and, when that is
// not FALSE, int32 s and s int32 IDs. Objects are SaveObject elements. Every count is checked
// against the bytes the stream still holds before anything is made for it.
#include <vector>

#include "com/class_ids.h"
#include "editing/replica_description.h"
#include "geometry/geometry.h"
#include "interfaces/names.h"
#include "ole/hand_out.h"
#include "schema/persisted_classes.h"
#include "wendle/persistence.h"

namespace replica_description_stream {

constexpr int16_t kVersion = 5;
constexpr BOOL kClearDirty = TRUE;
// The fewest bytes of an object element (the null element) and of an entry record.
constexpr ULONGLONG kSmallestObject = 20;
constexpr ULONGLONG kSmallestEntry = kSmallestObject + 4;
constexpr ULONGLONG kSmallestEntryV5 = kSmallestEntry + 2 + 4;

// Reads a count of type T and checks that the stream holds `smallest` bytes for each counted item:
// S_OK; STG_E_READFAULT for a negative count or one the stream cannot hold; the read failure.
template <class T>
HRESULT ReadCount(IStream* stream, ULONGLONG smallest, T* count) {
  HRESULT hr = ReadValue(stream, count);
  if (FAILED(hr)) return hr;
  if (*count < 0) return STG_E_READFAULT;
  return CheckRemaining(stream, ULONGLONG(*count) * smallest);
}

template <class I>
HRESULT ReadObject(IStream* stream, std::span<const CLSID> allowed, InterfacePtr<I>* object) {
  return LoadObject(reinterpret_cast<void**>(object->Reset()), uuidof<I>(), stream, nullptr, allowed);
}

// The IDs of a selection, walked from the start.
HRESULT SelectedIds(IObjectIdSelection* selection, std::vector<LONG>* ids) {
  InterfacePtr<IObjectIdEnumerator> walk;
  HRESULT hr = selection->IdEnumerator(walk.Reset());
  if (FAILED(hr)) return hr;
  LONG id = -1;
  while ((hr = walk->Next(&id)) == S_OK) ids->push_back(id);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT WriteFlag(IStream* stream, VARIANT_BOOL flag) { return WriteValue<int16_t>(stream, flag); }

}  // namespace replica_description_stream

namespace stream_form = replica_description_stream;

HRESULT ReplicaDescription::GetClassID(CLSID* classId) { return HandOutValue(CLSID_ReplicaDescription, classId); }
HRESULT ReplicaDescription::IsDirty() { return S_OK; }
HRESULT ReplicaDescription::GetSizeMax(ULARGE_INTEGER*) { return S_OK; }

HRESULT ReplicaDescription::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  try {
    HRESULT hr;
    if (FAILED(hr = WriteValue(stream, stream_form::kVersion)) || FAILED(hr = WriteValue(stream, geometryRelation_)) ||
        FAILED(hr = WriteValue(stream, kindCode_)) || FAILED(hr = stream_form::WriteFlag(stream, option1_)) ||
        FAILED(hr = SaveObject(filterGeometry_.Get(), stream, stream_form::kClearDirty)) ||
        FAILED(hr = SaveInputNames(stream)))
      return hr;
    LONG kept = 0;
    for (const auto& entry : entries_)
      if (!entry->excluded) ++kept;
    if (FAILED(hr = WriteValue(stream, kept))) return hr;
    for (const auto& entry : entries_)
      if (!entry->excluded && FAILED(hr = SaveEntry(stream, *entry))) return hr;
    if (FAILED(hr = WriteValue(stream, LONG(objects_.count)))) return hr;
    for (IUnknown* object : objects_)
      if (FAILED(hr = SaveObject(object, stream, stream_form::kClearDirty))) return hr;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ReplicaDescription::SaveInputNames(IStream* stream) {
  std::vector<InterfacePtr<INameMoniker>> names;
  if (inputNames_) {
    inputNames_->Reset();
    InterfacePtr<INameMoniker> name;
    while (inputNames_->Next(name.Reset()) == S_OK) names.push_back(name);
    inputNames_->Reset();
  }
  HRESULT hr = WriteValue(stream, int16_t(names.size()));
  for (size_t i = 0; SUCCEEDED(hr) && i < names.size(); ++i)
    hr = SaveObject(names[i].Get(), stream, stream_form::kClearDirty);
  return hr;
}

HRESULT ReplicaDescription::SaveEntry(IStream* stream, ReplicaDatasetEntry& entry) {
  HRESULT hr;
  if (FAILED(hr = SaveObject(entry.name.Get(), stream, stream_form::kClearDirty)) ||
      FAILED(hr = WriteValue(stream, entry.rowFilterMode)) ||
      FAILED(hr = stream_form::WriteFlag(stream, entry.datasetFlag)) ||
      FAILED(hr = WriteValue(stream, entry.datasetId)))
    return hr;
  if (entry.rowFilterMode != kRowFilterPersisted) return S_OK;
  const VARIANT_BOOL useWhere = entry.whereClause.Length() == 0 ? VARIANT_FALSE : entry.useWhereClause;
  if (FAILED(hr = stream_form::WriteFlag(stream, entry.rowFlag)) ||
      FAILED(hr = stream_form::WriteFlag(stream, useWhere)))
    return hr;
  if (useWhere == VARIANT_TRUE && FAILED(hr = entry.whereClause.Write(stream))) return hr;
  InterfacePtr<IObjectIdSelection> selection;
  if (FAILED(hr = EntrySelection(entry, &selection))) return hr;
  std::vector<LONG> ids;
  if (selection && FAILED(hr = stream_form::SelectedIds(selection.Get(), &ids))) return hr;
  const VARIANT_BOOL useSelection = ids.empty() ? VARIANT_FALSE : entry.useSelection;
  if (FAILED(hr = stream_form::WriteFlag(stream, useSelection)) || useSelection == VARIANT_FALSE) return hr;
  if (FAILED(hr = WriteValue(stream, LONG(ids.size())))) return hr;
  for (LONG id : ids)
    if (FAILED(hr = WriteValue(stream, id))) return hr;
  return S_OK;
}

HRESULT ReplicaDescription::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  try {
    entries_.clear();
    int16_t version = 0;
    HRESULT hr;
    if (FAILED(hr = ReadValue(stream, &version)) || FAILED(hr = ReadValue(stream, &geometryRelation_)) ||
        FAILED(hr = ReadValue(stream, &kindCode_)))
      return hr;
    option1_ = VARIANT_FALSE;
    if (version >= stream_form::kVersion && FAILED(hr = ReadValue<int16_t>(stream, &option1_))) return hr;
    if (FAILED(hr = stream_form::ReadObject(stream, GeometryClasses(), &filterGeometry_)) ||
        FAILED(hr = LoadInputNames(stream)))
      return hr;
    LONG count = 0;
    const ULONGLONG smallest =
        version >= stream_form::kVersion ? stream_form::kSmallestEntryV5 : stream_form::kSmallestEntry;
    if (FAILED(hr = stream_form::ReadCount(stream, smallest, &count))) return hr;
    for (LONG i = 0; i < count; ++i) entries_.push_back(std::make_unique<ReplicaDatasetEntry>());
    for (auto& entry : entries_)
      if (FAILED(hr = LoadEntry(stream, version, *entry))) return hr;
    return version >= stream_form::kVersion ? LoadObjects(stream) : S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Without input names in the stream the names held stay; otherwise they are replaced once all are
// read.
HRESULT ReplicaDescription::LoadInputNames(IStream* stream) {
  int16_t count = 0;
  HRESULT hr = stream_form::ReadCount(stream, stream_form::kSmallestObject, &count);
  if (FAILED(hr) || count == 0) return hr;
  InterfacePtr<IUnknown> made;
  if (FAILED(hr = made.CreateInstance(CLSID_NamesEnumerator, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  auto list = InterfacePtr<INameMonikerList>::ConstructQuery(made);
  auto names = InterfacePtr<IEnumNameMoniker>::ConstructQuery(made);
  if (!list || !names) return E_NOINTERFACE;
  for (int16_t i = 0; i < count; ++i) {
    InterfacePtr<INameMoniker> name;
    if (FAILED(hr = stream_form::ReadObject(stream, NameObjectClasses(), &name)) ||
        (name && FAILED(hr = list->Add(name.Get()))))
      return hr;
  }
  inputNames_ = std::move(names);
  return S_OK;
}

HRESULT ReplicaDescription::LoadEntry(IStream* stream, int16_t version, ReplicaDatasetEntry& entry) {
  HRESULT hr;
  if (FAILED(hr = stream_form::ReadObject(stream, NameObjectClasses(), &entry.name)) ||
      FAILED(hr = ReadValue(stream, &entry.rowFilterMode)))
    return hr;
  if (version >= stream_form::kVersion &&
      (FAILED(hr = ReadValue<int16_t>(stream, &entry.datasetFlag)) || FAILED(hr = ReadValue(stream, &entry.datasetId))))
    return hr;
  if (entry.rowFilterMode != kRowFilterPersisted) return S_OK;
  if (FAILED(hr = ReadValue<int16_t>(stream, &entry.rowFlag)) ||
      FAILED(hr = ReadValue<int16_t>(stream, &entry.useWhereClause)))
    return hr;
  if (entry.useWhereClause == VARIANT_TRUE && FAILED(hr = entry.whereClause.Read(stream))) return hr;
  if (FAILED(hr = ReadValue<int16_t>(stream, &entry.useSelection)) || entry.useSelection == VARIANT_FALSE) return hr;
  LONG count = 0;
  if (FAILED(hr = stream_form::ReadCount(stream, sizeof(LONG), &count))) return hr;
  InterfacePtr<IObjectIdSet> ids;
  if (FAILED(hr = ids.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  for (LONG i = 0; i < count; ++i) {
    LONG id = 0;
    if (FAILED(hr = ReadValue(stream, &id)) || FAILED(hr = ids->Add(id))) return hr;
  }
  entry.savedIds = std::move(ids);
  return S_OK;
}

// The objects read replace the list once all are read.
HRESULT ReplicaDescription::LoadObjects(IStream* stream) {
  LONG count = 0;
  HRESULT hr = stream_form::ReadCount(stream, stream_form::kSmallestObject, &count);
  if (FAILED(hr)) return hr;
  std::vector<InterfacePtr<IUnknown>> objects;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IUnknown> object;
    if (FAILED(hr = stream_form::ReadObject(stream, ReplicaDescriptionObjectClasses(), &object))) return hr;
    objects.push_back(std::move(object));
  }
  ReleaseObjects();
  try {
    for (auto& object : objects) {
      objects_.Add(object.Get());
      object.Detach();
    }
  } catch (char*) {  // the array found the heap exhausted
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
