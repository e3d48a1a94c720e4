// SqliteWorkspace: opening and creating relationship classes (IWorkspaceTableAccess).
#include <utility>

#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/relationship_class_records.h"
#include "dictionary/relationship_key_fields.h"
#include "sqlite/relationship_class_settings.h"
#include "sqlite/sqlite_attributed_relationship_class.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_keyed_relationship_class.h"
#include "sqlite/sqlite_workspace.h"
#include "system/text.h"
#include "wendle/hand_out.h"
#include "workspace/system_table_schema.h"

HRESULT SqliteWorkspace::OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  *relationshipClass = nullptr;
  for (const auto& [type, dataset] : testDatasets_) {
    BString standInName;
    if (type == kDatasetTypeRelationshipClass && SUCCEEDED(dataset->Name(&standInName)) &&
        CompareNoCase(WideTextOf(standInName), WideTextOf(name)) == 0)
      return dataset->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(relationshipClass));
  }
  // The class is named, cached and found under the name its GDB_RelClasses row stores, which matches
  // the caller's ignoring case: every spelling of the name reaches the one open object. The cache
  // holds stored names only, so the caller's spelling is tried there first; else the row says how
  // the name is stored. A name no row matches stays as given (S_FALSE), and the record's look-up
  // below refuses it.
  InterfacePtr<IUnknown> cached;
  if (FindCachedRelationshipClass(name, cached.Reset()) == S_OK && cached)
    return cached->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(relationshipClass));
  BString stored;
  HRESULT hr = GetStoredQualifiedName(this, GDB_RelClasses::kTable, name, &stored);
  if (FAILED(hr)) return hr;
  if (FindCachedRelationshipClass(stored, cached.Reset()) == S_OK && cached)
    return cached->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(relationshipClass));
  LONG cardinality = kCardinalityOneToMany;
  VARIANT_BOOL attributed = VARIANT_FALSE;
  if (FAILED(hr = GetRelationshipClassCardinality(this, stored, &cardinality, &attributed))) return hr;
  InterfacePtr<IRelationshipClassAccess> opened;
  hr = attributed || cardinality == kCardinalityManyToMany
           ? OpenAttributedRelationshipClass(stored, opened.Reset())
           : SqliteKeyedRelationshipClass::Open(this, stored, opened.Reset());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = AddCachedRelationshipClass(stored, opened.Get())) || FAILED(hr = JoinEditSession(opened.Get())))
    return hr;
  return opened->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(relationshipClass));
}

HRESULT SqliteWorkspace::OpenAttributedRelationshipClass(BSTR name, IRelationshipClassAccess** relationshipClass) {
  return SqliteAttributedRelationshipClass::Open(this, name, relationshipClass);
}

namespace {

// Files a new relationship class with its end classes, which were open before it existed: the
// origin lists it in role 2, the destination in role 3, as classes opened later list it when they
// load. Each then holds it and tells it when it goes away, so the relationship class never keeps a
// class that is gone. Runs after the commit: a class that refuses (out of memory) leaves the creation
// standing.
void FileWithEndClasses(IUnknown* made, IUnknown* origin, IUnknown* destination) {
  auto relationshipClass = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(made);
  if (!relationshipClass) return;
  for (const auto& [end, role] :
       {std::pair{origin, kRelationshipRoleOrigin}, std::pair{destination, kRelationshipRoleDestination}})
    if (auto list = InterfacePtr<IClassRelationshipList>::ConstructQuery(end)) list->Add(role, relationshipClass.Get());
}

}  // namespace

HRESULT SqliteWorkspace::CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination,
                                                 IPropertyCollection* settings, IUnknown** relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  *relationshipClass = nullptr;
  if (!name || !origin || !destination) return E_INVALIDARG;
  RelationshipClassSettings values;
  HRESULT hr = values.Read(settings);
  if (FAILED(hr)) return hr;
  bool allFound = false;
  hr = CheckRelationshipKeyFields(origin, destination, values.originPrimaryKey, values.destPrimaryKey,
                                  values.originForeignKey, values.cardinality, values.isAttributed, &allFound);
  if (FAILED(hr)) return hr;
  if (!allFound) return ReportFailure(kRelationshipClassInvalid, IID_IWorkspaceTableAccess, WideTextOf(name));
  DictionaryTransaction transaction;
  if (FAILED(hr = transaction.Begin(static_cast<IWorkspace*>(this)))) return hr;
  hr = WriteKeyedRelationshipClass(name, origin, destination, values, relationshipClass);
  if (SUCCEEDED(hr)) hr = transaction.Commit();
  if (SUCCEEDED(hr)) NoteMadeInTransaction(CachedKind::kRelationshipClasses, name);
  if (SUCCEEDED(hr)) FileWithEndClasses(*relationshipClass, origin, destination);
  if (FAILED(hr) && *relationshipClass) {
    (*relationshipClass)->Release();
    *relationshipClass = nullptr;
  }
  return hr;
}

HRESULT SqliteWorkspace::WriteKeyedRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination,
                                                     const RelationshipClassSettings& settings,
                                                     IUnknown** relationshipClass) {
  auto originClass = InterfacePtr<IObjectClassSchema>::ConstructQuery(origin);
  auto destClass = InterfacePtr<IObjectClassSchema>::ConstructQuery(destination);
  LONG originId = -1, destId = -1, newId = -1;
  if (!originClass || !destClass) return E_INVALIDARG;
  HRESULT hr = originClass->ObjectClassID(&originId);
  if (SUCCEEDED(hr)) hr = destClass->ObjectClassID(&destId);
  if (SUCCEEDED(hr))
    hr = InsertRelationshipClassRecord(this, name, originId, destId, settings.forwardLabel, settings.backwardLabel,
                                       settings.cardinality, settings.notification, settings.isComposite,
                                       settings.isAttributed, settings.originPrimaryKey, settings.destPrimaryKey,
                                       settings.originForeignKey, settings.destForeignKey, -1, &newId);
  auto originTable = InterfacePtr<IRowTable>::ConstructQuery(origin);
  auto destTable = InterfacePtr<IRowTable>::ConstructQuery(destination);
  if (SUCCEEDED(hr) && HasOwnRelationshipTable(settings.isAttributed, settings.cardinality))
    hr = SqliteAttributedRelationshipClass::CreateRelationshipTable(
        this, name, originTable.Get(), settings.originPrimaryKey, settings.originForeignKey, destTable.Get(),
        settings.destPrimaryKey, settings.destForeignKey);
  if (SUCCEEDED(hr)) hr = OpenRelationshipClass(name, relationshipClass);
  if (FAILED(hr)) return hr;
  auto access = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(*relationshipClass);
  hr = access ? EnsureRelationshipKeyIndexes(access.Get()) : E_NOINTERFACE;
  return hr == S_OK ? S_OK : FAILED(hr) ? hr : E_FAIL;
}
