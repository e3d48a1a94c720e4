// ObjectClassBase: the class's metadata document (kept by its workspace), its synchronisation, the
// copy check, the object about its name, and the extent taken from an envelope.
#include <iterator>
#include <new>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "datasets/metadata_sync_pass.h"
#include "geometry/envelope.h"
#include "interfaces/enumerators.h"
#include "interfaces/metadata.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "ole/object_creation.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

// The text NativeForm is written with: the name object's when it tells one, else empty.
HRESULT NativeFormOf(IUnknown* nameObject, BString& text) noexcept {
  // A name object without IDatasetQueryInfo is no failure: the text stays as the caller passed it.
  // WriteOwnMetadataItems passes a fresh one, so NativeForm is then written as an empty string
  // instead of being left out.
  auto info = InterfacePtr<IDatasetQueryInfo>::ConstructQuery(nameObject);
  if (info) return info->NativeForm(&text);
  return S_OK;
}

// The relationship brief items: one per relationship class of `objectClass` (any role), numbered from 1.
HRESULT WriteRelationshipBriefs(ObjectClassBase& objectClass, ISyncItemWriter* writer, IPropertyCollection* document) {
  InterfacePtr<IRelationshipClassEnumerator> relationshipClasses;
  HRESULT hr = objectClass.RelationshipClasses(kRelationshipRoleAny, relationshipClasses.Reset());
  if (FAILED(hr)) return hr;
  if (!relationshipClasses) return S_OK;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  // The number goes up only after an item has been written, so the items run 1, 2, 3 without gaps.
  // A failed write ends the walk at once.
  for (LONG index = 1; relationshipClasses->Next(relationshipClass.Reset()) == S_OK && relationshipClass; ++index) {
    hr = writer->WriteRelationshipBriefItem(relationshipClass.Get(), index, document);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

// IMetadataHolder.

template <class Ask>
HRESULT ObjectClassBase::AskWithTypeAndName(Ask ask) noexcept {
  // The workspace interfaces know a dataset by its type and name, so both are fetched here for
  // each call. The temporary BString lives only until `ask` returns, so `ask` must not keep the
  // BSTR. Building it may throw, which must not leave a noexcept method; hence the catch around
  // the call.
  LONG type = 0;
  if (HRESULT hr = Type(&type); FAILED(hr)) return hr;
  try {
    return ask(type, BString(name));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// There are three outcomes to tell apart: E_FAIL without a workspace, S_OK with a store, and S_OK
// with a null store when the workspace keeps no metadata. Callers therefore test the pointer as
// well as the result.
HRESULT ObjectClassBase::MetadataStore(InterfacePtr<IWorkspaceMetadataStore>& store) noexcept {
  InterfacePtr<IWorkspace> workspace = WorkspaceOfClass();
  if (!workspace) return E_FAIL;
  store = InterfacePtr<IWorkspaceMetadataStore>::ConstructQuery(workspace);
  return S_OK;
}

HRESULT ObjectClassBase::GetMetadata(IPropertyCollection** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  InterfacePtr<IWorkspaceMetadataStore> store;
  if (FAILED(MetadataStore(store))) return E_FAIL;
  // A workspace without a metadata store reads as "no document": S_OK with a null pointer.
  // PutMetadata, in contrast, fails, so that a document is not dropped unnoticed.
  if (!store) return S_OK;
  return AskWithTypeAndName([&](LONG type, BSTR datasetName) { return store->GetMetadata(type, datasetName, document); });
}

HRESULT ObjectClassBase::PutMetadata(IPropertyCollection* document) {
  if (!document) return E_POINTER;
  InterfacePtr<IWorkspaceMetadataStore> store;
  if (FAILED(MetadataStore(store))) return E_FAIL;
  if (!store) return E_NOINTERFACE;
  return AskWithTypeAndName([&](LONG type, BSTR datasetName) { return store->PutMetadata(type, datasetName, document); });
}

HRESULT ObjectClassBase::SynchronizeMetadata(LONG action, LONG interval) {
  MetadataSyncPass pass;
  HRESULT hr = BeginMetadataSyncPass(this, action, interval, pass);
  // Success codes other than S_OK also end here and go back to the caller unchanged, with nothing
  // written.
  if (hr != S_OK) return hr;
  // Borrowed from `pass`, which has to stay alive until PutMetadata is done.
  IPropertyCollection* document = pass.document.Get();
  hr = WriteOwnMetadataItems(pass.synchronizer.Get(), pass.elements.Get());
  if (SUCCEEDED(hr)) hr = WriteClassMetadataSections(pass.writer.Get(), document);
  if (SUCCEEDED(hr)) hr = pass.writer->WriteWorkspaceLocationItem(nullptr, document);
  if (SUCCEEDED(hr)) hr = pass.writer->EndSync(document);
  // Storing comes after the writer has closed the document, and the first failing step skips those
  // after it, so a half-written document is not handed to the store.
  if (SUCCEEDED(hr)) hr = PutMetadata(document);
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspaceMetadataStore> store;
  // The document is saved by now, so the store's answer to the notification is ignored and cannot
  // turn the synchronisation into a failure.
  if (SUCCEEDED(MetadataStore(store)) && store) {
    AskWithTypeAndName([&](LONG type, BSTR datasetName) {
      return store->NotifySynchronize(type, datasetName, action, interval);
    });
  }
  return S_OK;
}

HRESULT ObjectClassBase::WriteOwnMetadataItems(IMetadataSyncAgent* synchronizer, IMetadataElements* document) noexcept {
  InterfacePtr<IUnknown> nameObject;
  HRESULT hr = DatasetNameObject(nameObject.Reset());
  if (FAILED(hr)) return hr;
  static constexpr const OLECHAR* kItems[] = {u"DatasetName", u"GeoForm", u"NativeForm"};
  try {
    // Declared outside the array because `values` may point into its text, which must last through
    // the loop.
    BString nativeForm;
    hr = NativeFormOf(nameObject.Get(), nativeForm);
    if (FAILED(hr)) return hr;
    // Runs parallel to kItems, index by index: for a plain table, item 1 (GeoForm) gets "tabular
    // digital data". An item added to one array needs its value at the same place in the other.
    const OLECHAR* values[] = {name.c_str(), isFeatureClass ? u"vector digital data" : u"tabular digital data",
                               nativeForm ? static_cast<const OLECHAR*>(nativeForm) : u""};
    for (size_t i = 0; i < std::size(kItems); ++i) {
      hr = synchronizer->SynchronizeItem(document, BString(kItems[i]), Variant(values[i]));
      if (FAILED(hr)) return hr;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ObjectClassBase::WriteClassMetadataSections(ISyncItemWriter* writer, IPropertyCollection* document) noexcept {
  HRESULT hr = S_OK;
  // The geometry and feature class sections need the spatial interfaces' data, so a plain table
  // goes straight to the entity item.
  if (isFeatureClass) {
    hr = writer->WriteGeometryItems(static_cast<ISpatialExtentSource*>(this), document);
    if (SUCCEEDED(hr)) hr = writer->WriteFeatureClassItem(static_cast<IGeometryClass*>(this), 0, document);
    if (FAILED(hr)) return hr;
  }
  // The cast by way of IGeometryClass fixes which path to the IObjectClassSchema base is taken.
  hr = writer->WriteEntityItem(static_cast<IObjectClassSchema*>(static_cast<IGeometryClass*>(this)), 0, document);
  if (FAILED(hr)) return hr;
  return WriteRelationshipBriefs(*this, writer, document);
}

// IDatasetCopyCheck.

HRESULT ObjectClassBase::CanCopyDataset(VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  *can = VARIANT_TRUE;
  InterfacePtr<IWorkspace> workspace = WorkspaceOfClass();
  if (!workspace) return E_FAIL;
  auto check = InterfacePtr<IWorkspaceDatasetCheck>::ConstructQuery(workspace);
  // The answer was preset to true, so a workspace without a check of its own allows the copy.
  if (!check) return S_OK;
  return AskWithTypeAndName([&](LONG type, BSTR datasetName) { return check->Check(type, datasetName, can); });
}

// IDatasetNameQuery.

HRESULT ObjectClassBase::DatasetNameObject(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  InterfacePtr<IWorkspace> workspace = WorkspaceOfClass();
  if (!workspace) return E_FAIL;
  auto query = InterfacePtr<IWorkspaceDatasetQuery>::ConstructQuery(workspace);
  // S_OK with a null object: callers must test the pointer before using it.
  if (!query) return S_OK;
  return AskWithTypeAndName([&](LONG type, BSTR datasetName) { return query->Query(type, datasetName, object); });
}

// Main-table operations.

HRESULT ObjectClassBase::SetExtentFromEnvelope(IImportedShape* envelope) {
  if (!envelope) return E_POINTER;
  VARIANT_BOOL empty = VARIANT_FALSE;
  WKSEnvelope coordinates{};
  // Emptiness is asked first, so that coordinates are read only from an envelope that has some.
  // When neither question is answered, the extent keeps its former value.
  if (SUCCEEDED(envelope->IsEmpty(&empty)) && empty) {
    extent.SetEmpty();
  } else if (SUCCEEDED(envelope->QueryWKSEnvelope(&coordinates))) {
    extent = coordinates;
  }
  return S_OK;
}
