// SqliteWorkspace: opening and creating relationship classes (IWorkspaceTableAccess).
#include "common/stored_relationship_classes.h"
#include "sqlite/sqlite_attributed_relationship_class.h"
#include "sqlite/sqlite_workspace.h"
#include "system/text.h"

HRESULT SqliteWorkspace::OpenRelationshipClass(BSTR name, IUnknown** relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  *relationshipClass = nullptr;
  // Registered test datasets are searched before the stored classes, so one of them hides a stored
  // relationship class of the same name. Names are compared without regard to case.
  for (const auto& [type, dataset] : testDatasets_) {
    BString standInName;
    if (type == kDatasetTypeRelationshipClass && SUCCEEDED(dataset->Name(&standInName)) &&
        CompareNoCase(WideTextOf(standInName), WideTextOf(name)) == 0)
      return dataset->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(relationshipClass));
  }
  InterfacePtr<IRelationshipClassAccess> found;
  // Set by OpenStoredRelationshipClass. Only a class it marks as opened is joined to the edit
  // session below; for any other, the join is skipped.
  bool opened = false;
  HRESULT hr = OpenStoredRelationshipClass(
      this, name,
      [this](BSTR stored, IRelationshipClassAccess** made) {
        return SqliteAttributedRelationshipClass::Open(this, stored, made);
      },
      found.Reset(), &opened);
  if (SUCCEEDED(hr) && opened) hr = JoinEditSession(found.Get());
  if (FAILED(hr)) return hr;
  // `found` gives up its own reference on return, so the caller's reference is the one
  // QueryInterface adds.
  return found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(relationshipClass));
}

HRESULT SqliteWorkspace::CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination,
                                                 IPropertyCollection* settings, IUnknown** relationshipClass) {
  // The shared creation code is given this provider's Savepoint type and database, so its steps
  // run on this workspace's own connection.
  return CreateStoredRelationshipClass<Savepoint>(static_cast<IWorkspace*>(this), *database_, name, origin,
                                                  destination, settings, relationshipClass);
}
