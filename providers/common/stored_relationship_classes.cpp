// A workspace's relationship classes: opening and creation.
#include "common/stored_relationship_classes.h"

#include <utility>

#include "com/error_codes.h"
#include "common/report_failure.h"
#include "common/stored_attributed_relationship_class.h"
#include "common/stored_keyed_relationship_class.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/relationship_class_records.h"
#include "dictionary/relationship_key_fields.h"
#include "ole/hand_out.h"
#include "system/text.h"
#include "workspace/system_table_schema.h"

namespace {

// The class the cache of `workspace` holds under `name`, as IRelationshipClassAccess: S_OK; S_FALSE
// (null) when it holds none.
HRESULT FindCached(IWorkspaceObjectCache* cache, BSTR name, IRelationshipClassAccess** relationshipClass) {
  InterfacePtr<IUnknown> cached;
  // Any answer but S_OK, a failure included, counts as "not cached", so a cache that cannot answer
  // leads to the class being opened, not to an error.
  if (cache->FindCachedRelationshipClass(name, cached.Reset()) != S_OK || !cached) return S_FALSE;
  // The caller gets a reference of its own here; the one from the cache is released with the local
  // pointer. A failed query is neither S_OK nor S_FALSE, so the opening code hands it on and does
  // not open a second object.
  return cached->QueryInterface(IID_IRelationshipClassAccess, reinterpret_cast<void**>(relationshipClass));
}

}  // namespace

// Two cache look-ups come first, then the dictionary record, then the opening itself. *opened
// becomes true only for a class made by this call; a class found in the cache gives S_OK with
// *opened false, which lets the caller do first-time work once.
HRESULT OpenStoredRelationshipClass(IWorkspace* workspace, BSTR name, const OpenAttributedClass& openAttributed,
                                    IRelationshipClassAccess** relationshipClass, bool* opened) {
  if (!relationshipClass || !opened) return E_POINTER;
  *relationshipClass = nullptr;
  *opened = false;
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!cache || !tables) return E_NOINTERFACE;
  // The class is named, cached and found under the name its GDB_RelClasses row stores, which matches
  // the caller's ignoring case: every spelling of the name reaches the one open object. The cache
  // holds stored names only, so the caller's spelling is tried there first; else the row says how
  // the name is stored. A name no row matches stays as given (S_FALSE), and the record's look-up
  // below refuses it.
  HRESULT hr = FindCached(cache.Get(), name, relationshipClass);
  // S_FALSE alone means "go on"; a hit and a failed interface query both end the call here.
  if (hr != S_FALSE) return hr;
  BString stored;
  if (FAILED(hr = GetStoredQualifiedName(tables.Get(), GDB_RelClasses::kTable, name, &stored))) return hr;
  // With a class cached as "Owns", a caller asking for "OWNS" misses above and hits here. Without
  // this second try, a differing spelling would make a second object for a class already open.
  if ((hr = FindCached(cache.Get(), stored, relationshipClass)) != S_FALSE) return hr;
  LONG cardinality = kCardinalityOneToMany;
  VARIANT_BOOL attributed = VARIANT_FALSE;
  if (FAILED(hr = GetRelationshipClassCardinality(workspace, stored, &cardinality, &attributed))) return hr;
  InterfacePtr<IRelationshipClassAccess> made;
  // The record's two values choose the class: one with a relationship table of its own is made by
  // the provider's callback, the other kind by the shared keyed class. Both get the stored name,
  // never the caller's spelling.
  hr = HasOwnRelationshipTable(attributed, cardinality)
           ? openAttributed(stored, made.Reset())
           : StoredKeyedRelationshipClass::Open(workspace, stored, made.Reset());
  // Caching comes before the hand-out: if it fails, the new object is released with `made`, and
  // the caller still sees null and false.
  if (SUCCEEDED(hr)) hr = cache->AddCachedRelationshipClass(stored, made.Get());
  if (FAILED(hr)) return hr;
  *opened = true;
  *relationshipClass = made.Detach();
  return S_OK;
}

HRESULT OpenRelationshipTable(IWorkspace* workspace, BSTR name, REFIID iid, void** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!tables) return E_NOINTERFACE;
  LONG datasetId = -1;
  HRESULT hr = GetRelationshipClassDatasetID(workspace, name, &datasetId);
  // Only S_OK goes on, so a success code such as S_FALSE also returns from here, with *table null.
  // The ID itself is not used further; the call serves as the test that the class is there.
  if (hr != S_OK) return hr;
  LONG cardinality = kCardinalityOneToMany;
  VARIANT_BOOL attributed = VARIANT_FALSE;
  if (FAILED(hr = GetRelationshipClassCardinality(workspace, name, &cardinality, &attributed))) return hr;
  // S_FALSE with a null *table tells the caller that the class exists but keeps no table, so
  // testing with SUCCEEDED alone is not enough before using *table.
  if (!HasOwnRelationshipTable(attributed, cardinality)) return S_FALSE;
  InterfacePtr<IUnknown> opened;
  if (FAILED(hr = tables->OpenRelationshipClass(name, opened.Reset()))) return hr;
  // The relationship class object is itself the table, so the requested interface is asked of it
  // directly.
  return opened->QueryInterface(iid, table);
}

// Reads and checks only; nothing is written to the workspace, so a refusal here leaves it
// unchanged. *values is filled before the key fields are checked.
HRESULT PrepareRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination, IPropertyCollection* settings,
                                 RelationshipClassSettings* values) {
  if (!name || !origin || !destination) return E_INVALIDARG;
  HRESULT hr = values->Read(settings);
  if (FAILED(hr)) return hr;
  bool allFound = false;
  hr = CheckRelationshipKeyFields(origin, destination, values->originPrimaryKey, values->destPrimaryKey,
                                  values->originForeignKey, values->cardinality, values->isAttributed, &allFound);
  if (FAILED(hr)) return hr;
  // The check can succeed and still find a key field missing: `hr` reports whether it could run,
  // `allFound` what it found.
  return allFound ? S_OK : ReportFailure(kRelationshipClassInvalid, IID_IWorkspaceTableAccess, WideTextOf(name));
}

// The steps depend on their order: the dictionary record, then the relationship table if the class
// has one, then opening by name, then the key indexes. The first failure skips the steps after it.
HRESULT WriteRelationshipClass(IWorkspace* workspace, BSTR name, IUnknown* origin, IUnknown* destination,
                               const RelationshipClassSettings& values, IUnknown** relationshipClass) {
  auto originClass = InterfacePtr<IObjectClassSchema>::ConstructQuery(origin);
  auto destClass = InterfacePtr<IObjectClassSchema>::ConstructQuery(destination);
  auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  LONG originId = -1, destId = -1, newId = -1;
  // All three interfaces are tested before the first write.
  if (!originClass || !destClass || !tables) return E_INVALIDARG;
  HRESULT hr = originClass->ObjectClassID(&originId);
  if (SUCCEEDED(hr)) hr = destClass->ObjectClassID(&destId);
  if (SUCCEEDED(hr))
    hr = InsertRelationshipClassRecord(workspace, name, originId, destId, values.forwardLabel, values.backwardLabel,
                                       values.cardinality, values.notification, values.isComposite,
                                       values.isAttributed, values.originPrimaryKey, values.destPrimaryKey,
                                       values.originForeignKey, values.destForeignKey, -1, &newId);
  auto originTable = InterfacePtr<IRowTable>::ConstructQuery(origin);
  auto destTable = InterfacePtr<IRowTable>::ConstructQuery(destination);
  if (SUCCEEDED(hr) && HasOwnRelationshipTable(values.isAttributed, values.cardinality))
    hr = StoredAttributedRelationshipClass::CreateRelationshipTable(
        workspace, name, originTable.Get(), values.originPrimaryKey, values.originForeignKey, destTable.Get(),
        values.destPrimaryKey, values.destForeignKey);
  // Opening goes by name alone, so it has to follow the record and the table it relies on.
  if (SUCCEEDED(hr)) hr = tables->OpenRelationshipClass(name, relationshipClass);
  if (FAILED(hr)) return hr;
  auto access = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(*relationshipClass);
  hr = access ? EnsureRelationshipKeyIndexes(access.Get()) : E_NOINTERFACE;
  // A success code other than S_OK becomes E_FAIL, so a caller that tests with FAILED does not
  // take missing indexes for success.
  return hr == S_OK ? S_OK : FAILED(hr) ? hr : E_FAIL;
}

// Filing is best effort: an end without a relationship list is passed over, and the result of Add
// is ignored. When one class is both origin and destination, its list gets the relationship class
// twice, once for each role.
void FileWithEndClasses(IUnknown* made, IUnknown* origin, IUnknown* destination) noexcept {
  auto relationshipClass = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(made);
  if (!relationshipClass) return;
  for (const auto& [end, role] :
       {std::pair{origin, kRelationshipRoleOrigin}, std::pair{destination, kRelationshipRoleDestination}})
    if (auto list = InterfacePtr<IClassRelationshipList>::ConstructQuery(end)) list->Add(role, relationshipClass.Get());
}
