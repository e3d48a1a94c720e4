// A workspace's relationship classes, for both providers: OpenStoredRelationshipClass answers
// IWorkspaceTableAccess::OpenRelationshipClass and CreateStoredRelationshipClass its
// CreateRelationshipClass. They reach the dictionary and the end classes through the workspace's
// interfaces; the provider gives its attributed class's opening and its savepoint. A feature
// dataset's CreateRelationshipClass (FeatureDatasetBase) makes the class through the workspace's
// and then moves it into the dataset. The workspace's thread.
#pragma once

#include <functional>

#include "common/relationship_class_settings.h"
#include "common/stored_catalog_names.h"  // kRelationshipClassCategory
#include "common/stored_object_class.h"
#include "interfaces/relationships.h"

// Opens the provider's attributed or many-to-many class stored under `storedName`, into
// *relationshipClass (StoredAttributedRelationshipClass's derived class).
using OpenAttributedClass = std::function<HRESULT(BSTR storedName, IRelationshipClassAccess** relationshipClass)>;

// The relationship class `name` of `workspace` in *relationshipClass: the one the workspace's
// relationship-class cache holds under the caller's spelling or under the name its GDB_RelClasses
// row stores (matched ignoring case: one object whatever the letter case), else a new one named and
// cached under the stored name: the attributed class (`openAttributed`) when the record is
// attributed or many to many, else a StoredKeyedRelationshipClass. *opened tells whether it was made
// now (false for the cached one). S_OK; E_POINTER; the record's look-up failure (E_FAIL for an
// unknown name); the class's construction failure; the cache's failure.
HRESULT OpenStoredRelationshipClass(IWorkspace* workspace, BSTR name, const OpenAttributedClass& openAttributed,
                                    IRelationshipClassAccess** relationshipClass, bool* opened);

// The table `name` of `workspace` when it is the relationship table of an attributed or many-to-many
// class (whose table carries the class's name): that class, opened through the workspace's
// OpenRelationshipClass, as `iid` in *table (the workspace's OpenTable, and its opens of object
// classes), so that every road to the table reaches the one object and its one edit session. S_OK;
// S_FALSE (null) when no such class has the name or the workspace keeps no system tables; E_POINTER;
// the failure of the record's look-up, of the open or of the query.
HRESULT OpenRelationshipTable(IWorkspace* workspace, BSTR name, REFIID iid, void** table);

// CreateStoredRelationshipClass's checks before anything is written: `settings` read into *values
// and the key fields checked (CheckRelationshipKeyFields). S_OK; E_INVALIDARG for a null name or
// class or a setting of the wrong kind; kRelationshipClassInvalid (reported) when a key field is
// missing.
HRESULT PrepareRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination, IPropertyCollection* settings,
                                 RelationshipClassSettings* values);
// CreateStoredRelationshipClass's work inside its transaction: the GDB_RelClasses row, the
// relationship table of an attributed or many-to-many class
// (StoredAttributedRelationshipClass::CreateRelationshipTable), the class opened through the
// workspace into *relationshipClass, the key indexes. S_OK; the first failing step's code.
HRESULT WriteRelationshipClass(IWorkspace* workspace, BSTR name, IUnknown* origin, IUnknown* destination,
                               const RelationshipClassSettings& values, IUnknown** relationshipClass);
// Files a new relationship class with its end classes, which were open before it existed: the
// origin lists it in role 2, the destination in role 3, as classes opened later list it when they
// load. Each then holds it and tells it when it goes away, so the relationship class never keeps a
// class that is gone. Runs after the commit: a class that refuses (out of memory) leaves the
// creation standing.
void FileWithEndClasses(IUnknown* made, IUnknown* origin, IUnknown* destination) noexcept;

// The relationship class `name` from `origin` to `destination` made in `workspace`
// (PrepareRelationshipClass, then WriteRelationshipClass in the workspace's transaction and a
// savepoint of the provider: `Savepoint` made of `database`, so that a failure leaves no record and
// no table, also inside a caller's transaction), filed with its end classes and handed out in
// *relationshipClass. S_OK; E_POINTER; PrepareRelationshipClass's refusals; the first failing
// step's code, nothing kept.
template <class Savepoint, class Database>
HRESULT CreateStoredRelationshipClass(IWorkspace* workspace, Database& database, BSTR name, IUnknown* origin,
                                      IUnknown* destination, IPropertyCollection* settings,
                                      IUnknown** relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  *relationshipClass = nullptr;
  RelationshipClassSettings values;
  HRESULT hr = PrepareRelationshipClass(name, origin, destination, settings, &values);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> made;
  hr = StoredObjectClass::RunDictionaryChange<Savepoint>(workspace, database, IID_IWorkspaceTableAccess, [&] {
    return WriteRelationshipClass(workspace, name, origin, destination, values, made.Reset());
  });
  if (FAILED(hr)) return hr;
  FileWithEndClasses(made.Get(), origin, destination);
  *relationshipClass = made.Detach();
  return S_OK;
}
