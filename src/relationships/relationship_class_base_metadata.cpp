// RelationshipClassBase: the class's metadata document, kept by its workspace under the dataset type
// of relationship classes and the class's name, its synchronisation, and the workspace's two
// questions about the class (may it be copied, the object about its name).
#include <iterator>

#include "com/out_of_memory_guard.h"
#include "datasets/metadata_sync_pass.h"
#include "interfaces/metadata.h"
#include "relationships/relationship_class_base.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

// Answers metadata, copy and name-object questions by passing them to workspace services, keyed by
// the class's dataset type and name. AskWorkspaceAboutClass fetches the workspace, the service and
// that key, then runs the caller's lambda; withoutService is the answer when the workspace lacks
// the interface, while a failure to get the workspace, type or name becomes E_FAIL.
// SynchronizeMetadata fills a document between BeginMetadataSyncPass and EndSync and stores it
// through PutMetadata.
template <class I, class Ask>
HRESULT RelationshipClassBase::AskWorkspaceAboutClass(HRESULT withoutService, Ask&& ask) {
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset())) || !workspace) return E_FAIL;
  auto service = InterfacePtr<I>::ConstructQuery(workspace);
  if (!service) return withoutService;
  LONG type = 0;
  BString name;
  if (FAILED(Type(&type)) || FAILED(Name(&name))) return E_FAIL;
  return ask(service.Get(), type, name);
}

// ---- IMetadataHolder ----

HRESULT RelationshipClassBase::GetMetadata(IPropertyCollection** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  // A workspace without a metadata store gives S_OK and a null document, so callers must test the
  // pointer too.
  return AskWorkspaceAboutClass<IWorkspaceMetadataStore>(
      S_OK,
      [&](IWorkspaceMetadataStore* store, LONG type, BSTR name) { return store->GetMetadata(type, name, document); });
}

HRESULT RelationshipClassBase::PutMetadata(IPropertyCollection* document) {
  if (!document) return E_POINTER;
  // Unlike reading, storing without the service fails, so the caller learns that nothing was kept.
  return AskWorkspaceAboutClass<IWorkspaceMetadataStore>(
      E_NOINTERFACE,
      [&](IWorkspaceMetadataStore* store, LONG type, BSTR name) { return store->PutMetadata(type, name, document); });
}

HRESULT RelationshipClassBase::SynchronizeMetadata(LONG action, LONG interval) {
  MetadataSyncPass pass;
  HRESULT hr = BeginMetadataSyncPass(this, action, interval, pass);
  // A document that is no XmlPropertySet (no element interface), or none at all, is refused.
  if (hr == E_NOINTERFACE && !pass.elements) return E_FAIL;
  // A success code other than S_OK also ends the pass here and is returned as it is, with nothing
  // written.
  if (hr != S_OK) return hr;
  IPropertyCollection* document = pass.document.Get();
  hr = WriteOwnMetadataItems(pass.synchronizer.Get(), pass.elements.Get());
  auto* self = static_cast<IRelationshipClassAccess*>(this);
  if (SUCCEEDED(hr)) hr = pass.writer->WriteRelationshipItem(self, 0, document);
  if (SUCCEEDED(hr)) hr = WriteEndClassBriefs(pass.writer.Get(), document);
  if (SUCCEEDED(hr)) hr = pass.writer->WriteWorkspaceLocationItem(this, document);
  if (SUCCEEDED(hr)) hr = pass.writer->EndSync(document);
  // A failure in any step returns before the store, so a half-filled document is not put into the
  // workspace.
  if (FAILED(hr)) return hr;
  return PutMetadata(document);
}

HRESULT RelationshipClassBase::WriteOwnMetadataItems(IMetadataSyncAgent* synchronizer, IMetadataElements* document) {
  BString name, nativeForm;
  InterfacePtr<IUnknown> nameObject;
  HRESULT hr = Name(&name);
  if (SUCCEEDED(hr)) hr = DatasetNameObject(nameObject.Reset());
  if (FAILED(hr)) return hr;
  // The name object may be null even after S_OK, see DatasetNameObject. Without IDatasetQueryInfo,
  // nativeForm stays empty and the item is written as empty text.
  if (auto info = InterfacePtr<IDatasetQueryInfo>::ConstructQuery(nameObject); info) {
    if (FAILED(hr = info->NativeForm(&nativeForm))) return hr;
  }
  // Paired with values by index, so both arrays must keep the same order: kItems[1], GeoForm,
  // takes "tabular digital data".
  static constexpr const OLECHAR* kItems[] = {u"DatasetName", u"GeoForm", u"NativeForm"};
  // An empty BSTR may be a null pointer; this gives Variant a real string instead.
  auto text = [](BSTR held) -> const OLECHAR* { return held ? held : u""; };
  const OLECHAR* values[] = {text(name), u"tabular digital data", text(nativeForm)};
  // Each round builds a BString and a Variant, which allocate, hence the guard around the loop.
  return GuardOutOfMemory(IID_IMetadataHolder, [&] {
    HRESULT written = S_OK;
    for (size_t i = 0; i < std::size(kItems) && SUCCEEDED(written); ++i)
      written = synchronizer->SynchronizeItem(document, BString(kItems[i]), Variant(values[i]));
    return written;
  });
}

HRESULT RelationshipClassBase::WriteEndClassBriefs(ISyncItemWriter* writer, IPropertyCollection* document) {
  InterfacePtr<IObjectClassSchema> origin, destination;
  HRESULT hr = OpenOriginClass(origin.Reset());
  // The number tells the ends apart: 1 goes with the origin class, 2 with the destination class.
  if (SUCCEEDED(hr)) hr = writer->WriteEntityBriefItem(origin.Get(), 1, document);
  if (SUCCEEDED(hr)) hr = OpenDestClass(destination.Reset());
  if (SUCCEEDED(hr)) hr = writer->WriteEntityBriefItem(destination.Get(), 2, document);
  return hr;
}

// ---- IDatasetCopyCheck, IDatasetNameQuery ----

HRESULT RelationshipClassBase::CanCopyDataset(VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  *can = VARIANT_TRUE;
  // The flag is already VARIANT_TRUE before the service is asked, so it means something only when
  // the call succeeds.
  return AskWorkspaceAboutClass<IWorkspaceDatasetCheck>(
      E_NOINTERFACE, [&](IWorkspaceDatasetCheck* check, LONG type, BSTR name) { return check->Check(type, name, can); });
}

HRESULT RelationshipClassBase::DatasetNameObject(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // A missing query service counts as success with a null object, which lets WriteOwnMetadataItems
  // carry on without a native form.
  return AskWorkspaceAboutClass<IWorkspaceDatasetQuery>(
      S_OK, [&](IWorkspaceDatasetQuery* query, LONG type, BSTR name) { return query->Query(type, name, object); });
}
